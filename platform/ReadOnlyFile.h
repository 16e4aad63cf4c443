#pragma once
// An archive opened for reading only, as one stream of bytes: a single file,
// or every part of a split set or of numbered volumes joined in order (see
// VolumeSet.h), so that the engines read a set as they read one file. A part
// that is missing, or shorter than its set's part size, reads as zeros over
// the bytes it should have held, so that every later part stays where the
// archive's own offsets put it. Offsets are 64-bit in every build.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "platform/SystemFile.h"
#include "platform/VolumeSet.h"

namespace platform {

struct VolumePart {
  PathString path;
  std::uint64_t start = 0;    // where the part begins in the joined stream
  std::uint64_t length = 0;   // bytes it takes in the stream
  std::uint64_t present = 0;  // of those, bytes the file holds (the rest read as zeros)
  std::string missing;        // why it could not be opened, when it could not
};

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens path, or the whole set it is a part of. False with the reason in
  // *error when the path itself cannot be opened or is not a regular file (a
  // folder, pipe, device or socket): refused at once, without waiting for a
  // pipe's writer. Other parts that cannot be opened are missing parts.
  bool Open(const PathString& path, std::string* error);
  bool IsOpen() const;
  void Close();

  std::uint64_t Length() const { return length_; }

  // Reads up to size bytes at offset; returns how many were read (fewer only
  // at the end of the stream). Throws ReadError when the system fails.
  // A small read takes a whole window of bytes from there into the calling
  // thread's window, from which the small reads after it near it are
  // answered: a header, the data of a small entry and the descriptor after
  // it then cost one system call, not one each.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size);

  // Reads as ReadAt does, but from the files themselves, leaving the
  // thread's window as it is: for a reader that keeps a window of its own,
  // whose small reads after each jump would otherwise bring a whole window
  // of bytes it never looks at.
  std::size_t ReadThrough(std::uint64_t offset, void* buffer, std::size_t size);

  // The bytes a thread's window holds; reads smaller than this fill it.
  static constexpr std::size_t kWindowSize = 16 * 1024;

  VolumeKind kind() const { return kind_; }
  // The parts in stream order; one for a single file.
  const std::vector<VolumePart>& parts() const { return parts_; }

 private:
  // Reads file alone, as path.
  void UseOnly(const PathString& path, std::unique_ptr<SystemFile> file);
  std::size_t ReadPart(std::size_t index, std::uint64_t offset, unsigned char* buffer,
                       std::size_t size);
  // Reads from the files themselves, past any window.
  std::size_t ReadDirect(std::uint64_t offset, unsigned char* buffer, std::size_t size);

  VolumeKind kind_ = VolumeKind::kSingle;
  std::vector<VolumePart> parts_;
  std::vector<std::unique_ptr<SystemFile>> files_;  // one per part; closed when missing
  std::uint64_t length_ = 0;
  // Tells this opening's bytes in a thread's window from another file's, or
  // from an earlier opening at the same address.
  std::uint64_t opening_ = 0;
};

// The bytes of the joined stream that no file holds, as the part they
// belong to: a missing part, or the end of one cut short.
struct MissingBytes {
  std::size_t part = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
std::vector<MissingBytes> FindMissingBytes(const ReadOnlyFile& file);

}  // namespace platform
