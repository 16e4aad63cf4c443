#pragma once
// Archives stored whole in an entry whose local header is damaged. Such an
// archive's own end record says where it begins: its central directory's
// offsets count from there, not from the start of the file. Its local headers
// are then the stored entry's data, never entries of the outer archive, and
// the stored entry's bytes are the archive from that start to the end of its
// end record.

#include <cstdint>
#include <vector>

#include "platform/ReadOnlyFile.h"
#include "recover/CentralWitness.h"
#include "recover/EntryCheck.h"
#include "recover/Evidence.h"

namespace recover {

struct NestedArchive {
  std::uint64_t start = 0;  // its first byte in the file
  std::uint64_t end = 0;    // just past its end record and comment
};

// The archives found inside another, in file order: an end record whose
// directory lies where it says, whose offsets count from a start with room
// for an outer header before it and a local header where its first record
// points, with the outer archive going on after it. An archive that merely
// follows another one (its end record before it) or a prefix (nothing after
// it) is not one.
std::vector<NestedArchive> FindNestedArchives(platform::ReadOnlyFile& file,
                                              const SignatureOffsets& signatures);

// The archive holding offset that begins at or after from; null when none.
const NestedArchive* NestedArchiveAt(const std::vector<NestedArchive>& archives,
                                     std::uint64_t offset, std::uint64_t from);

// The stored entry whose data is a nested archive, as far as evidence gives
// it: the name, CRC-32 and header offset of a central record of a stored
// entry whose header lay before the archive and whose CRC-32 is the one of
// the archive's bytes; without one, no name and the archive's start.
struct NestedEntry {
  LocalHeader header;  // stored; its data the archive's bytes
  bool recordMatches = false;
};

NestedEntry ReadNestedEntry(platform::ReadOnlyFile& file, const NestedArchive& archive,
                            const CentralWitness& witness, const StreamControl& control);

// Writes the archive's bytes to output: verified where the central record or
// a data descriptor after them repeats their CRC-32, else damaged. The end
// record bounds the entry either way.
CheckedEntry CheckNestedEntry(platform::ReadOnlyFile& file, const NestedEntry& nested,
                              const EntryOutput& output, const StreamControl& control);

}  // namespace recover
