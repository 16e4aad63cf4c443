#pragma once
// What a missing or cut part of a split set cost: a note for each such part
// naming it, the bytes of the joined set it should have held, and the
// entries whose bytes lay there (those found and not verified, and those
// only the central directory still lists).

#include "platform/ReadOnlyFile.h"
#include "recover/CentralWitness.h"
#include "recover/Recovery.h"

namespace recover {

void NoteMissingParts(const platform::ReadOnlyFile& file, const CentralWitness& witness,
                      ArchiveReport& report);

}  // namespace recover
