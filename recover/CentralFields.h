#pragma once
// Where a local header's name, sizes, method or CRC-32 are damaged, the
// central record pointing at that header may still say what they were. Its
// values are only a reading to try: the entry takes them when its data
// verifies with them and did not with its own, so a lying directory cannot
// change what the local data proves.

#include <string>
#include <vector>

#include "platform/ReadOnlyFile.h"
#include "recover/CentralWitness.h"
#include "recover/LocalHeader.h"

namespace recover {

// The header read with the fields of each record that points at it and
// differs from it. A record's name length replaces the declared one only
// where the record's name is what lies in the header there.
std::vector<LocalHeader> CentralReadings(platform::ReadOnlyFile& file, const LocalHeader& local,
                                         const CentralWitness& witness);

// True when the raw name holds a control byte (a zeroed or flipped byte
// gives one) and so cannot be the name the entry was stored under.
bool NameLooksDamaged(const std::string& name);

// The name of the record pointing at the header that has the CRC-32 the
// data proved and a name of the same length, where the local name looks
// damaged and the record's does not; empty when there is none.
std::string CentralNameFor(const LocalHeader& local, std::uint32_t provedCrc,
                           const CentralWitness& witness);

}  // namespace recover
