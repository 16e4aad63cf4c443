#pragma once
// Writes a new archive from checked entries: each entry's compressed data
// copied byte for byte behind a clean local header, then a fresh central
// directory and end record, with ZIP64 records where a size, an offset or
// the entry count needs them.

#include <cstdint>
#include <vector>

#include "platform/ReadOnlyFile.h"
#include "recover/CentralWitness.h"
#include "recover/DataStream.h"
#include "recover/EntryCheck.h"
#include "recover/OutputFile.h"
#include "recover/StoredCopy.h"

namespace recover {

class ArchiveWriter {
 public:
  explicit ArchiveWriter(OutputFile& out) : out_(out) {}

  // Appends entry, copying its data from source. Returns false when the stop
  // flag ended the copy (the output is then no longer a valid prefix and must
  // be discarded). Throws WriteError. What the source's central directory said
  // of the entry, where known, goes into its central record. Where checked
  // holds the entry's data as its check read it, those bytes are written and
  // the source is not read again.
  bool Add(const CheckedEntry& entry, platform::ReadOnlyFile& source, const StreamControl& control,
           const EntryMetadata& metadata = {}, const StoredCopy* checked = nullptr);
  // A stored entry's data written as its check reads it, so that it is read
  // once: BeginStream writes the header the entry has if it verifies as
  // listed declares it, StreamOutput takes the check's bytes after it, and
  // EndStream completes the entry when its check verified those bytes (true)
  // or drops all of it (false), as DropStream does, for the entry to be
  // added or saved otherwise. Throws WriteError.
  void BeginStream(const LocalHeader& listed);
  EntryOutput StreamOutput();
  bool EndStream(const CheckedEntry& entry, std::uint64_t dataOffset, const StreamControl& control,
                 const EntryMetadata& metadata = {});
  void DropStream();
  // The end record's comment.
  void SetArchiveComment(const std::string& comment) { archiveComment_ = comment; }
  // Writes the central directory and the end records. Throws WriteError.
  void Finish();

  std::size_t Count() const { return central_.size(); }

 private:
  struct CentralRecord {
    std::uint16_t versionNeeded;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint16_t dosTime;
    std::uint16_t dosDate;
    std::uint32_t crc;
    std::uint64_t compressedSize;
    std::uint64_t uncompressedSize;
    std::uint64_t localOffset;
    std::string name;
    std::string extra;  // blocks repeated in the central header
    EntryMetadata metadata;
  };

  // The entry's central record, with the local header that goes before its
  // data in header, placed where the output stands.
  CentralRecord Describe(const CheckedEntry& entry, const EntryMetadata& metadata,
                         std::vector<std::uint8_t>& header) const;
  void Keep(CentralRecord record);
  // The entry's data from what its check read, or read from the source;
  // false when the stop flag ended the copy.
  bool WriteChecked(const StoredCopy& checked, std::uint64_t length, const StreamControl& control);
  bool CopyFromSource(std::uint64_t offset, std::uint64_t length, platform::ReadOnlyFile& source,
                      const StreamControl& control);

  OutputFile& out_;
  std::vector<CentralRecord> central_;
  std::vector<std::uint8_t> copyBlock_;
  bool namesLookLikeZip64Records_ = false;
  std::string archiveComment_;
  std::uint64_t streamStart_ = 0;  // where the streamed entry's header begins
  std::size_t streamHeader_ = 0;   // and its length
};

}  // namespace recover
