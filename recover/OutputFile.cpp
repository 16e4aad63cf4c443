// The parts of OutputFile that do not depend on the system: buffering, the
// time to stamp and giving up on a file.

#include "recover/OutputFile.h"

#include <algorithm>

#include "recover/OutputSeams.h"

namespace recover {
namespace {

// The buffer of the last file a thread finished, kept for its next file: a
// buffer freed and taken again comes back from the system as new pages,
// which cost more to fill than the bytes written into them.
std::vector<std::uint8_t>& SpareBuffer() {
  thread_local std::vector<std::uint8_t> spare;
  return spare;
}

}  // namespace

OutputFile::~OutputFile() {
  Discard();
  std::vector<std::uint8_t>& spare = SpareBuffer();
  if (buffer_.capacity() > spare.capacity()) spare.swap(buffer_);
}

void OutputFile::Create(const FolderHandle& folder) {
  folder_ = &folder;
  deferred_ = false;
  CreateTemporary();
  StartEmpty();
}

void OutputFile::Defer(const FolderHandle& folder) {
  folder_ = &folder;
  deferred_ = true;
#ifndef _WIN32
  // The publishing fallbacks are tried on temporary files only.
  if (seams::onlyLastFallback) {
    Create(folder);
    return;
  }
#endif
  StartEmpty();
}

void OutputFile::StartEmpty() {
  // The buffer grows with what is written, so that a small file costs little.
  if (buffer_.capacity() == 0) buffer_.swap(SpareBuffer());
  buffer_.clear();
  written_ = 0;
  hasTime_ = false;
  hasUnixTime_ = false;
  hasMode_ = false;
  dosAttributes_ = 0;
}

void OutputFile::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (deferred_) {
    if (size <= kBufferSize - buffer_.size()) {
      buffer_.insert(buffer_.end(), bytes, bytes + size);
      written_ += size;
      return;
    }
    CreateTemporary();
    deferred_ = false;
  }
  // Large pieces go to the file as they are: copying them into the buffer
  // first would cost a pass over every byte and save no system call.
  if (size >= kDirectWriteFrom) {
    Flush();
    WriteOut(bytes, size);
    written_ += size;
    return;
  }
  while (size > 0) {
    const std::size_t take = std::min(size, kBufferSize - buffer_.size());
    buffer_.insert(buffer_.end(), bytes, bytes + take);
    bytes += take;
    size -= take;
    written_ += take;
    if (buffer_.size() == kBufferSize) Flush();
  }
}

bool OutputFile::KeepFirst(std::uint64_t length) {
  if (length > written_) return false;
  const std::uint64_t inFile = written_ - buffer_.size();
  if (length >= inFile) {
    buffer_.resize(static_cast<std::size_t>(length - inFile));
  } else {
    buffer_.clear();
    CutTo(length);
  }
  written_ = length;
  return true;
}

void OutputFile::Overwrite(std::uint64_t offset, const void* data, std::size_t size) {
  if (offset > written_ || size > written_ - offset) {
    throw WriteError("bytes not yet written cannot be written over");
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::uint64_t inFile = written_ - buffer_.size();
  // Bytes still in the buffer are changed there, so that a deferred file
  // stays unmade.
  if (offset >= inFile) {
    std::copy(bytes, bytes + size, buffer_.begin() + static_cast<std::ptrdiff_t>(offset - inFile));
    return;
  }
  Flush();
  WriteAt(offset, bytes, size);
}

void OutputFile::Flush() {
  WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void OutputFile::SetDosTime(std::uint16_t dosDate, std::uint16_t dosTime) {
  hasTime_ = true;
  dosDate_ = dosDate;
  dosTime_ = dosTime;
}

void OutputFile::SetUnixTime(std::int64_t seconds) {
  hasUnixTime_ = true;
  unixTime_ = seconds;
}

void OutputFile::SetPermissions(std::uint32_t mode) {
  hasMode_ = true;
  mode_ = mode & 0777;
}

void OutputFile::SetDosAttributes(std::uint32_t attributes) { dosAttributes_ = attributes; }

bool OutputFile::Publish(const std::string& name) {
  if (seams::beforePublish) seams::beforePublish(folder_->PathOf(name));
  return deferred_ ? CreateWhole(name) : RenameNoReplace(name);
}

void OutputFile::Fail(const std::string& what) {
  Discard();
  throw WriteError(what);
}

}  // namespace recover
