#include "platform/ReadOnlyFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {
namespace {

// The first part of a split set starts with the spanning signature ("PK\7\8"),
// or, from some writers, the one for a set that ended up in one part
// ("PK00"). A file that merely shares the set's naming starts otherwise.
constexpr std::uint32_t kSpanningSignature = 0x08074B50;
constexpr std::uint32_t kSpanningOnePartSignature = 0x30304B50;

bool StartsLikeASplitSet(SystemFile& first) {
  unsigned char bytes[4] = {};
  try {
    if (first.ReadAt(0, bytes, sizeof bytes) != sizeof bytes) return false;
  } catch (const ReadError&) {
    return false;
  }
  const std::uint32_t signature =
      static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
      (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return signature == kSpanningSignature || signature == kSpanningOnePartSignature;
}

// The bytes a thread read last of one opened file, kept for the small reads
// after it. Each thread has its own, so that the checking threads never wait
// for one another.
struct Window {
  std::uint64_t opening = 0;  // 0: holds nothing
  std::uint64_t start = 0;
  std::size_t size = 0;  // fewer than kWindowSize only where the stream ends
  std::vector<unsigned char> bytes;
};

Window& ThreadWindow() {
  thread_local Window window;
  return window;
}

std::atomic<std::uint64_t> lastOpening{0};

}  // namespace

ReadOnlyFile::~ReadOnlyFile() { Close(); }

void ReadOnlyFile::UseOnly(const PathString& path, std::unique_ptr<SystemFile> file) {
  parts_.clear();
  files_.clear();
  kind_ = VolumeKind::kSingle;
  VolumePart part;
  part.path = path;
  part.length = part.present = file->Length();
  length_ = part.length;
  parts_.push_back(part);
  files_.push_back(std::move(file));
}

bool ReadOnlyFile::Open(const PathString& path, std::string* error) {
  Close();
  opening_ = ++lastOpening;
  const VolumeSet set = FindVolumeSet(path);
  // The part chosen must open, so that a refusal (a folder, a pipe, no such
  // file) is said as it is for a single file.
  auto chosen = std::make_unique<SystemFile>();
  if (!chosen->Open(path, error)) return false;
  if (set.parts.size() < 2) {
    UseOnly(path, std::move(chosen));
    return true;
  }
  kind_ = set.kind;
  std::size_t chosenIndex = 0;
  for (const PathString& name : set.parts) {
    VolumePart part;
    part.path = name;
    std::unique_ptr<SystemFile> file;
    if (name == path) {
      chosenIndex = files_.size();
      file = std::move(chosen);
    } else {
      file = std::make_unique<SystemFile>();
      std::string why;
      if (!file->Open(name, &why)) part.missing = why.empty() ? "it cannot be opened" : why;
    }
    part.present = file->IsOpen() ? file->Length() : 0;
    parts_.push_back(part);
    files_.push_back(std::move(file));
  }
  // Files named like the parts of a set that are none: the path alone.
  if (kind_ == VolumeKind::kSplit && files_.front()->IsOpen() &&
      !StartsLikeASplitSet(*files_.front())) {
    UseOnly(path, std::move(files_[chosenIndex]));
    return true;
  }
  // Every part but the last is as long as the set's part size; the longest
  // of them is that size, and a shorter one was cut.
  std::uint64_t partSize = 0;
  for (std::size_t i = 0; i + 1 < parts_.size(); ++i) {
    partSize = std::max(partSize, parts_[i].present);
  }
  // A set whose last part is lost ends with the last part present.
  while (parts_.size() > 1 && !files_.back()->IsOpen()) {
    parts_.pop_back();
    files_.pop_back();
  }
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    VolumePart& part = parts_[i];
    part.start = length_;
    part.length = i + 1 < parts_.size() ? std::max(partSize, part.present) : part.present;
    length_ += part.length;
  }
  return true;
}

bool ReadOnlyFile::IsOpen() const { return !files_.empty(); }

void ReadOnlyFile::Close() {
  opening_ = 0;
  files_.clear();
  parts_.clear();
  kind_ = VolumeKind::kSingle;
  length_ = 0;
}

std::size_t ReadOnlyFile::ReadPart(std::size_t index, std::uint64_t offset, unsigned char* buffer,
                                   std::size_t size) {
  const VolumePart& part = parts_[index];
  std::size_t done = 0;
  if (offset < part.present) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, part.present - offset));
    done = files_[index]->ReadAt(offset, buffer, want);
    // A part that became shorter while it was read ends the stream there.
    if (done < want) return done;
  }
  const std::size_t zeros = static_cast<std::size_t>(
      std::min<std::uint64_t>(size - done, part.length - std::max(offset, part.present)));
  std::memset(buffer + done, 0, zeros);
  return done + zeros;
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  if (files_.empty()) throw ReadError(offset, "read error: the archive is not open");
  if (size == 0) return 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  Window& window = ThreadWindow();
  std::size_t done = 0;
  if (window.opening == opening_ && offset >= window.start && offset - window.start < window.size) {
    const std::size_t at = static_cast<std::size_t>(offset - window.start);
    done = std::min(size, window.size - at);
    std::memcpy(bytes, window.bytes.data() + at, done);
    if (done == size || window.size < kWindowSize) return done;
  }
  const std::uint64_t from = offset + done;
  const std::size_t rest = size - done;
  if (rest >= kWindowSize || from >= length_) return done + ReadDirect(from, bytes + done, rest);
  // Up to the end of the stream at most: a read past it would cost a call of
  // its own to learn that nothing is there.
  const std::size_t fill =
      static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, length_ - from));
  window.bytes.resize(kWindowSize);
  window.opening = 0;
  window.size = ReadDirect(from, window.bytes.data(), fill);
  window.start = from;
  window.opening = opening_;
  const std::size_t taken = std::min(rest, window.size);
  std::memcpy(bytes + done, window.bytes.data(), taken);
  return done + taken;
}

std::size_t ReadOnlyFile::ReadThrough(std::uint64_t offset, void* buffer, std::size_t size) {
  if (files_.empty()) throw ReadError(offset, "read error: the archive is not open");
  if (size == 0 || offset >= length_) return 0;
  return ReadDirect(offset, static_cast<unsigned char*>(buffer), size);
}

std::size_t ReadOnlyFile::ReadDirect(std::uint64_t offset, unsigned char* bytes, std::size_t size) {
  if (parts_.size() == 1) return files_[0]->ReadAt(offset, bytes, size);
  std::size_t done = 0;
  auto part = std::upper_bound(parts_.begin(), parts_.end(), offset,
                               [](std::uint64_t at, const VolumePart& p) { return at < p.start; });
  if (part == parts_.begin()) return 0;
  std::size_t index = static_cast<std::size_t>(part - parts_.begin()) - 1;
  while (done < size && index < parts_.size()) {
    const VolumePart& p = parts_[index];
    const std::uint64_t at = offset + done;
    if (at >= p.start + p.length) {
      ++index;
      continue;
    }
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - done, p.start + p.length - at));
    const std::size_t got = ReadPart(index, at - p.start, bytes + done, want);
    done += got;
    if (got < want) break;
  }
  return done;
}

std::vector<MissingBytes> FindMissingBytes(const ReadOnlyFile& file) {
  std::vector<MissingBytes> missing;
  const std::vector<VolumePart>& parts = file.parts();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].present < parts[i].length) {
      missing.push_back({i, parts[i].start + parts[i].present, parts[i].start + parts[i].length});
    }
  }
  return missing;
}

}  // namespace platform
