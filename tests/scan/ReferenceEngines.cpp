/*
 * Implements the signature scan and the block scan a second time, over an in-memory buffer,
 * returning the same kinds of results as the engine runs. MemFile gives both scans an unbuffered
 * read position over the bytes. ReferenceFindLocalHeaders slides a four-byte window one byte at a
 * time, reads each local header it finds, and jumps past that entry's data. ReferenceZip first
 * collects header offsets from 1 MiB blocks and then a byte-wise tail, and afterwards revisits
 * each offset to build entry messages, recording progress in thousandths as it goes.
 */
#include "ReferenceEngines.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "scan/ZipMessages.h"

namespace {

// An unbuffered file object over bytes: one position, reads that stop at the
// end, seeks that may pass it.
class MemFile {
 public:
  // Holds a reference, so the bytes must outlive the MemFile.
  explicit MemFile(const Bytes& bytes) : bytes_(bytes) {}
  std::uint64_t Length() const { return bytes_.size(); }
  std::uint64_t Position() const { return position_; }
  void Seek(std::uint64_t position) { position_ = position; }
  void SeekBack(std::uint64_t distance) { position_ -= distance; }
  void SeekForward(std::uint64_t distance) { position_ += distance; }
  // Copies what exists; the caller's buffer keeps its other bytes.
  std::size_t Read(void* buffer, std::size_t size) {
    // A position at or past the end reads nothing, which is how a seek beyond the end shows up.
    if (size == 0 || position_ >= bytes_.size()) return 0;
    const std::uint64_t left = bytes_.size() - position_;
    const std::size_t count = left < size ? static_cast<std::size_t>(left) : size;
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  const Bytes& bytes_;
  std::uint64_t position_ = 0;
};

std::uint32_t Le(const std::uint8_t* b, int size) {
  std::uint32_t value = 0;
  // Assembles size bytes little-endian, so the last byte is the highest: bytes 34 12 with size 2
  // give 0x1234.
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | b[i];
  return value;
}

std::uint64_t Le64(const std::uint8_t* b) {
  return Le(b, 4) | (static_cast<std::uint64_t>(Le(b + 4, 4)) << 32);
}

// Every field is zeroed before it is read, so what the file does not deliver
// is zero.
std::uint32_t ReadField(MemFile& file, int size) {
  std::uint8_t bytes[4] = {0, 0, 0, 0};
  file.Read(bytes, static_cast<std::size_t>(size));
  return Le(bytes, size);
}

// Compares against the four signature bytes of a ZIP local file header.
bool IsLocal(const std::uint8_t* w) {
  return w[0] == 0x50 && w[1] == 0x4B && w[2] == 0x03 && w[3] == 0x04;
}
// Compares against the four signature bytes of a ZIP data descriptor.
bool IsDescriptor(const std::uint8_t* w) {
  return w[0] == 0x50 && w[1] == 0x4B && w[2] == 0x07 && w[3] == 0x08;
}

// Moves the window one byte on: it steps back three bytes from the end of the last read, then
// reads four. At position 0 it reads bytes 0 to 3 without stepping back. Near the end, the bytes
// not read stay zero, so no signature can match past the end.
void MoveWindow(MemFile& file, std::uint8_t* window) {
  if (file.Position() >= 4) file.SeekBack(3);
  std::memset(window, 0, 4);
  file.Read(window, 4);
}

}  // namespace

ReferenceSignatureResult ReferenceFindLocalHeaders(const Bytes& bytes) {
  ReferenceSignatureResult result;
  MemFile file(bytes);
  const std::uint64_t length = file.Length();
  file.Seek(0);
  std::uint8_t window[4];
  while (file.Position() < length) {
    MoveWindow(file, window);
    if (!IsLocal(window)) continue;
    // The window just read ends at the current position, so the signature began four bytes back.
    const std::uint64_t headerOffset = file.Position() - 4;
    RecoveredEntry entry;
    ReadField(file, 2);  // version needed
    ReadField(file, 2);  // flags
    const std::uint32_t method = ReadField(file, 2);
    const std::uint32_t time = ReadField(file, 2);
    const std::uint32_t date = ReadField(file, 2);
    ReadField(file, 4);  // CRC-32
    std::uint32_t compressed = ReadField(file, 4);
    std::uint32_t uncompressed = ReadField(file, 4);
    const std::uint32_t nameLength = ReadField(file, 2);
    const std::uint32_t extraLength = ReadField(file, 2);
    // The name is read whole; a short read leaves zeros, which end the name below.
    std::vector<std::uint8_t> name(nameLength, 0);
    file.Read(name.data(), name.size());

    // A deflated entry with both sizes zero searches forward for a descriptor signature, giving up
    // at the next local header. It then returns to just after the name.
    if (compressed == 0 && uncompressed == 0 && method == 8) {
      const std::uint64_t remembered = file.Position();
      while (file.Position() < length) {
        MoveWindow(file, window);
        if (IsLocal(window)) break;
        if (IsDescriptor(window)) {
          // Skips the CRC-32 that follows the descriptor signature, then reads the two sizes.
          ReadField(file, 4);
          compressed = ReadField(file, 4);
          uncompressed = ReadField(file, 4);
          break;
        }
      }
      file.Seek(remembered);
    }

    entry.wDosDate = static_cast<std::uint16_t>(date);
    entry.wDosTime = static_cast<std::uint16_t>(time);
    entry.dwCompressedSize = compressed;
    entry.dwUncompressedSize = uncompressed;
    // Stops at kLongestFileName units or at the first zero byte, widening each byte and turning /
    // into \.
    for (std::size_t i = 0; i < name.size() && i < kLongestFileName && name[i] != 0; ++i) {
      entry.szFileName.push_back(name[i] == '/' ? u'\\' : static_cast<char16_t>(name[i]));
    }

    // An entry whose sizes stay both zero is not reported, and the window resumes just after its
    // name, so headers inside its data are still found.
    if (compressed != 0 || uncompressed != 0) {
      if (extraLength != 0) file.SeekForward(extraLength);
      entry.ullDataOffset = file.Position();
      result.entries.push_back(entry);
      result.headerOffsets.push_back(headerOffset);
      if (compressed == 0xFFFFFFFF) {
        // The ZIP64 marker: seek by the ZIP64 block's compressed size, or
        // not at all when the extra field holds none.
        std::vector<std::uint8_t> extra(extraLength, 0);
        // Rereads the extra field from just before the data.
        file.Seek(entry.ullDataOffset - extraLength);
        const std::size_t got = file.Read(extra.data(), extra.size());
        file.Seek(entry.ullDataOffset);
        std::size_t at = 0;
        // Walks the id/size blocks; a block running past what was read ends the walk.
        while (at + 4 <= got) {
          const std::uint32_t id = extra[at] | (extra[at + 1] << 8);
          const std::size_t size = extra[at + 2] | (extra[at + 3] << 8);
          if (at + 4 + size > got) break;
          if (id == 1) {
            // When the uncompressed size is also marked, the ZIP64 block holds it first, so the
            // compressed size sits 8 bytes in.
            const std::size_t skip = uncompressed == 0xFFFFFFFF ? 8 : 0;
            if (size >= skip + 8) {
              const std::uint64_t value = Le64(&extra[at + 4 + skip]);
              // A size that reaches the end moves the position there, which ends the scan; min
              // keeps the subtraction from wrapping. With length 100, position 60 and value 40,
              // the position goes to 100.
              if (value >= length - std::min(length, file.Position())) {
                file.Seek(length);
              } else {
                file.SeekForward(value);
              }
            }
            break;
          }
          at += 4 + size;
        }
      } else if (compressed != 0) {
        // Jumps over the data, so signatures inside it are not reported.
        file.SeekForward(compressed);
      }
    }
  }
  return result;
}

namespace {

constexpr std::uint64_t kMiB = 1048576;

class ReferenceZip {
 public:
  ReferenceZip(const Bytes& bytes, long stopAfter) : file_(bytes), stopAfter_(stopAfter) {}

  // Counts every recorded message, progress included. With stopAfter 3, the scan stops once three
  // messages of any kind exist.
  bool Running() const { return stopAfter_ < 0 || static_cast<long>(messages.size()) < stopAfter_; }

  void Progress(std::uint64_t part, std::uint64_t whole) {
    // Progress is in thousandths of the whole: part 512 of 1024 gives 500, and anything at or
    // above the whole gives 1000.
    std::uintptr_t value = static_cast<std::uintptr_t>(static_cast<double>(part) /
                                                       static_cast<double>(whole) * 1000.0);
    if (static_cast<double>(part) / static_cast<double>(whole) * 1000.0 >= 1000.0) value = 1000;
    // The real engine leaves out a value that repeats the one sent just
    // before, which cannot move the page's bar; the record is kept alike.
    if (value == lastProgress_) return;
    lastProgress_ = value;
    RecordedMessage message;
    message.message = WM_ZIP_PROGRESS;
    message.progress = value;
    messages.push_back(message);
  }

  void Collect(std::uint64_t offset) {
    // Skips an offset equal to the last one, as when the next block starts back at a header the
    // previous block already collected.
    if (!offsets.empty() && offsets.back() == offset) return;
    offsets.push_back(offset);
  }

  int Scan(std::uint64_t startOffset, std::uint64_t endOffset) {
    const std::uint64_t length = file_.Length();
    if (length == 0) return 0;
    // A start past the end falls back to 0.
    const std::uint64_t start = startOffset <= length ? startOffset : 0;
    std::int64_t range = 0;
    // An end that is 0, at or before the start, or past the file means scanning to the file's end.
    // With a 3 MiB file and offsets 0 and 0, range is 3 MiB.
    if (endOffset != 0 && endOffset > startOffset && endOffset <= length) {
      range = static_cast<std::int64_t>(endOffset - startOffset);
    } else {
      range = static_cast<std::int64_t>(length) - static_cast<std::int64_t>(startOffset);
    }
    file_.Seek(start);
    // Counts whole mebibytes only; the remainder is left to the tail scan.
    const std::int64_t blocks = range / static_cast<std::int64_t>(kMiB);

    std::vector<std::uint8_t> block(kMiB);
    std::uint64_t pos = file_.Position();
    for (std::int64_t i = 0; i < blocks && Running();) {
      const std::uint64_t blockStart = file_.Position();
      pos = blockStart;
      // Zeroing first keeps a short final read from leaving earlier bytes that could match a
      // signature.
      std::fill(block.begin(), block.end(), 0);
      file_.Read(block.data(), kMiB);
      bool left = false;
      // j stops 30 bytes before the block end (1048576 - 30), so the header fields read at j stay
      // inside the block.
      for (std::uint64_t j = 0; j < 1048546 && !left;) {
        if (!Running()) {
          left = true;
          break;
        }
        if (IsLocal(&block[j])) {
          const std::uint32_t nameLength = Le(&block[j + 26], 2);
          const std::uint32_t compressed = Le(&block[j + 18], 4);
          // A name longer than 1024 bytes is not taken as a header; the scan moves past the fixed
          // 30 bytes without collecting.
          if (nameLength > 1024) {
            pos += 30;
            j += 30;
          } else if (compressed == 0xFFFFFFFF) {
            // The ZIP64 marker is no length to jump by.
            Collect(blockStart + j);
            pos += 30;
            j += 30;
          } else {
            Collect(blockStart + j);
            // q counts the block boundaries the jump past this entry crosses. With j 1048000 and
            // compressed 1000, q = 1049030 / 1048576 = 1, so i is unchanged here, and the ++i
            // below moves on to the next block. With q 3, two more blocks are skipped.
            const std::uint64_t q = (static_cast<std::uint64_t>(compressed) + 30 + j) / kMiB;
            if (q >= 1) {
              i += static_cast<std::int64_t>(q) - 1;
              pos = blockStart + q * kMiB;
              left = true;
            } else {
              pos += static_cast<std::uint64_t>(compressed) + 30;
              j += static_cast<std::uint64_t>(compressed) + 30;
            }
          }
          Progress(pos, length);
        } else {
          ++pos;
          ++j;
          if (pos % 10000 == 0) Progress(pos, length);
        }
      }
      // Rewinds 30 bytes, so a header straddling the block boundary is seen whole in the next
      // block.
      pos = pos >= 30 ? pos - 30 : 0;
      file_.Seek(pos);
      ++i;
    }

    // The tail runs from where the blocks stopped to the end of the range.
    const std::uint64_t tailStart = file_.Position();
    // A range of 0 or less leaves no tail.
    const std::uint64_t rangeEnd = range > 0 ? start + static_cast<std::uint64_t>(range) : start;
    if (rangeEnd > tailStart) {
      std::vector<std::uint8_t> tail(rangeEnd - tailStart);
      const std::size_t got = file_.Read(tail.data(), tail.size());
      pos = tailStart;
      // The tail only collects offsets; it reads no sizes and steps four bytes past each
      // signature.
      for (std::size_t j = 0; j + 4 <= got && Running();) {
        if (IsLocal(&tail[j])) {
          Collect(tailStart + j);
          j += 4;
          pos += 4;
          Progress(pos, length);
        } else {
          ++j;
          ++pos;
          if (pos % 10000 == 0) Progress(pos, length);
        }
      }
    }

    // With no headers, the scan records a final 1000 and returns 0.
    if (offsets.empty()) {
      Progress(1, 1);
      return 0;
    }

    // Progress restarts from 0 for the pass over collected headers, measured in headers instead of
    // bytes.
    Progress(0, 1);
    const std::size_t n = offsets.size();
    for (std::size_t k = 0; k < n && Running(); ++k) {
      Progress(k, n);
      file_.Seek(offsets[k]);
      std::uint8_t fixed[30] = {};
      file_.Read(fixed, 30);
      if (!IsLocal(fixed)) continue;
      const std::uint32_t version = Le(fixed + 4, 2);
      const std::uint32_t flags = Le(fixed + 6, 2);
      const std::uint32_t headerCompressed = Le(fixed + 18, 4);
      std::uint64_t compressed = headerCompressed;
      std::uint64_t uncompressed = Le(fixed + 22, 4);
      const std::uint32_t nameLength = Le(fixed + 26, 2);
      const std::uint32_t extraLength = Le(fixed + 28, 2);
      const std::uint64_t afterFixed = file_.Position();

      // Looks for sizes in the 16 bytes just before the next collected header. This needs a flags
      // value of 8 or more, a next header, and the fixed part ending more than 12 bytes before the
      // file's end. The sizes sit at offsets 8 and 12 of those bytes.
      if (afterFixed + 12 < length && flags >= 8 && k + 1 < n) {
        std::uint8_t descriptor[16] = {};
        const std::uint64_t next = offsets[k + 1];
        if (next >= 16) {
          file_.Seek(next - 16);
          file_.Read(descriptor, 16);
        } else {
          // When the next header is within the first 16 bytes, the bytes before it are
          // right-aligned in the buffer and the front stays zero.
          file_.Seek(0);
          file_.Read(descriptor + (16 - next), static_cast<std::size_t>(next));
        }
        // Only sizes that are both zero in the header are replaced.
        if (compressed == 0 && uncompressed == 0) {
          compressed = Le(descriptor + 8, 4);
          uncompressed = Le(descriptor + 12, 4);
        }
        file_.Seek(afterFixed);
      }

      RecordedMessage entry;
      entry.message = WM_ZIP_ENTRY_FOUND;
      entry.headerOffset = offsets[k];
      // Entries with a version other than 45 are reported only when their name ends before the
      // file does; otherwise they are dropped.
      if (version != 45) {
        if (file_.Position() + nameLength < length) {
          std::vector<std::uint8_t> name(nameLength, 0);
          file_.Read(name.data(), name.size());
          for (std::uint8_t byte : name) {
            if (byte == 0) break;
            entry.name.push_back(byte);
          }
          entry.compressed = static_cast<std::int64_t>(compressed);
          entry.uncompressed = static_cast<std::int64_t>(uncompressed);
          messages.push_back(entry);
        }
        continue;
      }
      // Entries with version 45 are reported even without a readable name.
      bool named = false;
      if (file_.Position() + nameLength < length) {
        std::vector<std::uint8_t> name(nameLength, 0);
        file_.Read(name.data(), name.size());
        for (std::uint8_t byte : name) {
          if (byte == 0) break;
          entry.name.push_back(byte);
        }
        named = true;
      }
      if (file_.Position() + extraLength < length) {
        std::vector<std::uint8_t> extra(extraLength, 0);
        file_.Read(extra.data(), extra.size());
        // Only an extra field that begins with a block of id 1 supplies sizes: up to 16 bytes,
        // uncompressed first, with missing bytes read as zero. Otherwise, compressed goes back to
        // the header's value.
        if (extra.size() >= 4 && Le(extra.data(), 2) == 1) {
          std::uint8_t sizes[16] = {};
          std::size_t count = Le(extra.data() + 2, 2);
          if (count > extra.size() - 4) count = extra.size() - 4;
          if (count > 16) count = 16;
          std::memcpy(sizes, extra.data() + 4, count);
          compressed = Le64(sizes + 8);
          uncompressed = Le64(sizes);
        } else {
          compressed = headerCompressed;
        }
      }
      // A name that could not be read is reported as (null).
      if (!named) entry.name = u"(null)";
      // Clamps to the largest int64, so the signed message fields never go negative;
      // 0xFFFFFFFFFFFFFFFF becomes 0x7FFFFFFFFFFFFFFF.
      const std::uint64_t largest = 0x7FFFFFFFFFFFFFFFull;
      entry.compressed = static_cast<std::int64_t>(compressed > largest ? largest : compressed);
      entry.uncompressed =
          static_cast<std::int64_t>(uncompressed > largest ? largest : uncompressed);
      messages.push_back(entry);
    }
    // The closing 1000 is dropped only when the last value recorded was already 1000.
    Progress(1, 1);
    return 1;
  }

  std::vector<std::uint64_t> offsets;
  std::vector<RecordedMessage> messages;

 private:
  MemFile file_;
  long stopAfter_;
  // Progress values never exceed 1000, so starting at the largest value ensures the first one is
  // always recorded.
  std::uintptr_t lastProgress_ = std::numeric_limits<std::uintptr_t>::max();
};

}  // namespace

ReferenceZipResult ReferenceZipScan(const Bytes& bytes, std::uint64_t startOffset,
                                    std::uint64_t endOffset, long stopAfter) {
  // A fresh ReferenceZip per call, so offsets, messages and the last progress value never carry
  // over between runs.
  ReferenceZip zip(bytes, stopAfter);
  ReferenceZipResult result;
  result.result = zip.Scan(startOffset, endOffset);
  result.headerOffsets = zip.offsets;
  result.messages = zip.messages;
  return result;
}
