#pragma once
// The central directory as a second witness. Its records and end records are
// found wherever they lie (the whole-file signature search already saw them),
// intact or cut, and a record speaks for a local entry only when it points at
// that entry's header (allowing for data prepended to the archive, and for the
// parts of a split set) and names it with the same bytes and CRC-32. A record
// that matches no local entry proves nothing: the local data stays the first
// witness, and a lying directory changes nothing it proves.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ReadOnlyFile.h"
#include "recover/Evidence.h"
#include "recover/LocalHeader.h"

namespace recover {

// What only the central directory says about an entry.
struct EntryMetadata {
  bool known = false;  // a matching central record supplied the fields below
  std::uint16_t madeBy = 0;
  std::uint16_t internalAttributes = 0;
  std::uint32_t externalAttributes = 0;
  std::string centralExtra;  // the record's extra field without its ZIP64 blocks
  std::string comment;
};

struct CentralRecord {
  std::uint64_t headerOffset = 0;  // where the local header is, in the joined stream
  std::uint16_t madeBy = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;  // with the ZIP64 values where the record has them
  std::uint64_t uncompressedSize = 0;
  std::uint16_t internalAttributes = 0;
  std::uint32_t externalAttributes = 0;
  std::string name;
  std::string extra;  // without ZIP64 blocks; empty when cut
  std::string comment;
};

class CentralWitness {
 public:
  // Reads the records at the central header and end record signatures the
  // search found. Throws platform::ReadError when a read fails.
  static CentralWitness Gather(platform::ReadOnlyFile& file, const SignatureOffsets& signatures);

  // Headers a record points at where no local header signature is (one
  // damaged), holding the record's name: worth checking as entries.
  const std::vector<std::uint64_t>& vouched() const { return vouched_; }
  bool Vouches(std::uint64_t offset) const;

  // The record for the entry whose header is at headerOffset, with this raw
  // name and CRC-32; null when none matches.
  const CentralRecord* Match(std::uint64_t headerOffset, const std::string& name,
                             std::uint32_t crc) const;
  // Every record that points at the header at headerOffset, whatever it
  // names: claims to be checked against the data, never proof by themselves.
  std::vector<const CentralRecord*> RecordsAt(std::uint64_t headerOffset) const;
  // The record for a header that defers its CRC-32 to a descriptor, matched
  // by offset and name alone; null when none matches.
  const CentralRecord* MatchByName(std::uint64_t headerOffset, const std::string& name) const;
  EntryMetadata MetadataFor(std::uint64_t headerOffset, const std::string& name,
                            std::uint32_t crc) const;

  // Records whose local header lies in [start, end): entries lost with a
  // missing part of a set.
  std::vector<const CentralRecord*> RecordsWithin(std::uint64_t start, std::uint64_t end) const;

  // The archive comment of the end record that fits the records found.
  const std::string& archiveComment() const { return archiveComment_; }
  bool hasArchiveComment() const { return hasArchiveComment_; }

 private:
  std::vector<CentralRecord> records_;
  std::unordered_multimap<std::uint64_t, std::size_t> byOffset_;  // header offset -> record
  std::vector<std::uint64_t> vouched_;                            // ascending
  std::string archiveComment_;
  bool hasArchiveComment_ = false;
};

// Reads the header at offset as ReadLocalHeader does, or, where the witness
// vouches for it, whatever its signature says.
bool ReadEntryHeader(platform::ReadOnlyFile& file, std::uint64_t offset, const Evidence& evidence,
                     LocalHeader& header, std::string* error);

}  // namespace recover
