#pragma once
// What a missing or cut part of a split set cost: a note for each such part
// naming it, the bytes of the joined set it should have held, and the
// entries whose bytes lay there (those found and not verified, and those
// only the central directory still lists).

#include <string>
#include <vector>

#include "platform/ReadOnlyFile.h"
#include "recover/CentralWitness.h"
#include "recover/Recovery.h"

namespace recover {

// One sentence per missing or cut part of the set the file reads: which
// part, and the bytes of the joined set it should have held.
std::vector<std::string> MissingPartTexts(const platform::ReadOnlyFile& file);

void NoteMissingParts(const platform::ReadOnlyFile& file, const CentralWitness& witness,
                      ArchiveReport& report);

}  // namespace recover
