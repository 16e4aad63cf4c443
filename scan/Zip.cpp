#include "scan/Zip.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>

#include "scan/LazyBlock.h"
#include "scan/ReadBuffer.h"
#include "scan/SignatureStart.h"
#include "scan/ZipMessages.h"
#include "zip/ZipFormat.h"

using namespace zipformat;

namespace {

constexpr std::uint64_t kBlockSize = 1048576;  // 1 MiB
// Windows are examined only where a whole fixed header still fits in the
// block; the next block starts 30 bytes before where this one stopped.
constexpr std::uint64_t kBlockSearchLimit = kBlockSize - kLocalHeaderSize;
constexpr std::uint64_t kBlockOverlap = kLocalHeaderSize;
// Names longer than this are taken for a false signature in the search.
constexpr std::uint16_t kLongestName = 1024;
// Single-byte steps report progress each time they reach a multiple of this.
constexpr std::uint64_t kProgressStride = 10000;
constexpr std::size_t kHeaderReadAhead = 64 * 1024;
constexpr std::uintptr_t kProgressEnd = 1000;

const char16_t kNoName[] = u"(null)";

std::uintptr_t Permille(std::uint64_t part, std::uint64_t whole) {
  const double value = static_cast<double>(part) / static_cast<double>(whole) * 1000.0;
  // A jump over an entry whose size runs past the end would otherwise report
  // more than the whole.
  if (value >= static_cast<double>(kProgressEnd)) return kProgressEnd;
  return static_cast<std::uintptr_t>(value);
}

std::int64_t AsNoticeSize(std::uint64_t size) {
  // The notice's sizes are never negative; a ZIP64 size beyond the signed
  // range is shown as the largest one.
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(size, kLargest));
}

std::u16string WidenName(const std::vector<unsigned char>& name) {
  std::u16string text;
  text.reserve(name.size());
  for (unsigned char byte : name) {
    if (byte == 0) break;
    text.push_back(static_cast<char16_t>(byte));
  }
  return text;
}

}  // namespace

// The search and header passes of one ScanFile call.
class ZipScan {
 public:
  ZipScan(Zip& zip, std::uint64_t length) : zip_(zip), length_(length) {}

  bool Running() const {
    return zip_.m_pnRunning == nullptr || zip_.m_pnRunning->load(std::memory_order_relaxed) != 0;
  }

  void SendProgress(std::uint64_t position) { SendPermille(Permille(position, length_)); }

  // A value that repeats the one sent just before would not move the page's
  // bar; leaving it out spares a cross-thread round trip per header.
  void SendPermille(std::uintptr_t value) {
    if (value == lastProgress_) return;
    lastProgress_ = value;
    platform::SendNotify(zip_.m_hWndNotify, WM_ZIP_PROGRESS, value, 0);
  }

  // Progress for every multiple of the stride that single-byte steps from
  // `from` to `to` reach; false once a stop is seen after a send.
  bool SendStrideProgress(std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t mark = (from / kProgressStride + 1) * kProgressStride; mark <= to;
         mark += kProgressStride) {
      SendProgress(mark);
      if (!Running()) return false;
    }
    return true;
  }

  // An empty entry whose header lies in the overlap of two blocks is met
  // twice; it is one candidate.
  void Collect(std::uint64_t offset) {
    if (!zip_.m_arrHeaderOffsets.empty() && zip_.m_arrHeaderOffsets.back() == offset) return;
    zip_.m_arrHeaderOffsets.push_back(offset);
  }

  // Searches the block at start; returns where the next block starts and
  // how many blocks the search moved on.
  std::uint64_t SearchBlock(LazyBlock& block, std::uint64_t start, std::int64_t* blocksDone) {
    std::uint64_t j = 0;
    std::uint64_t position = start;
    *blocksDone = 1;
    while (j < kBlockSearchLimit && !stopped_) {
      if (!Running()) {
        stopped_ = true;
        break;
      }
      std::uint64_t at = block.FindSignatureStart(static_cast<std::size_t>(j), kBlockSearchLimit);
      const bool header = at < kBlockSearchLimit &&
                          IsSignature(block.Bytes(static_cast<std::size_t>(at), kSignatureSize),
                                      kLocalHeaderSignature);
      if (!header && at < kBlockSearchLimit) ++at;
      if (!SendStrideProgress(start + j, start + at)) {
        stopped_ = true;
        position = start + at;
        break;
      }
      j = at;
      position = start + j;
      if (!header) continue;

      const unsigned char* fixed = block.Bytes(static_cast<std::size_t>(j), kLocalHeaderSize);
      const std::uint16_t nameLength = ReadLe16(fixed + kNameLengthOffset);
      const std::uint32_t compressed = ReadLe32(fixed + kCompressedSizeOffset);
      if (nameLength > kLongestName) {
        j += kLocalHeaderSize;
        position += kLocalHeaderSize;
      } else {
        Collect(start + j);
        // The ZIP64 marker is not a length: jumping by it would pass over
        // every header of the next 4 GiB.
        const std::uint64_t skipped = compressed == kZip64Marker32 ? 0 : compressed;
        const std::uint64_t reach = skipped + kLocalHeaderSize + j;
        const std::uint64_t jump = reach / kBlockSize;
        if (jump >= 1) {
          *blocksDone = static_cast<std::int64_t>(jump);
          position = start + jump * kBlockSize;
          SendProgress(position);
          break;
        }
        j += skipped + kLocalHeaderSize;
        position += skipped + kLocalHeaderSize;
      }
      SendProgress(position);
    }
    if (!Running()) stopped_ = true;
    return position >= kBlockOverlap ? position - kBlockOverlap : 0;
  }

  // Searches [from, end) window by window, passing over nothing.
  void SearchTail(ReadBuffer& reader, std::uint64_t from, std::uint64_t end) {
    std::uint64_t window = from;
    while (window + kSignatureSize <= end) {
      if (!Running()) return;
      std::size_t available = 0;
      const unsigned char* bytes = reader.At(window, kSignatureSize, &available);
      available = static_cast<std::size_t>(std::min<std::uint64_t>(available, end - window));
      if (available < kSignatureSize) return;
      const std::size_t windows = available - (kSignatureSize - 1);
      std::size_t at = FindSignatureStart(bytes, windows);
      const bool header = at < windows && IsSignature(bytes + at, kLocalHeaderSignature);
      if (!header && at < windows) ++at;
      if (!SendStrideProgress(window, window + at)) return;
      window += at;
      if (!header) continue;
      Collect(window);
      window += kSignatureSize;
      SendProgress(window);
    }
  }

  void ReportHeader(ReadBuffer& reader, std::size_t k) {
    const std::vector<std::uint64_t>& offsets = zip_.m_arrHeaderOffsets;
    const std::uint64_t offset = offsets[k];
    unsigned char fixed[kLocalHeaderSize] = {};
    std::uint64_t position = offset + reader.ReadZeroFilled(offset, fixed, sizeof fixed);
    if (!IsSignature(fixed, kLocalHeaderSignature)) return;
    const std::uint16_t version = ReadLe16(fixed + kVersionNeededOffset);
    const std::uint16_t flags = ReadLe16(fixed + kFlagsOffset);
    const std::uint32_t headerCompressed = ReadLe32(fixed + kCompressedSizeOffset);
    const std::uint32_t headerUncompressed = ReadLe32(fixed + kUncompressedSizeOffset);
    const std::uint16_t nameLength = ReadLe16(fixed + kNameLengthOffset);
    const std::uint16_t extraLength = ReadLe16(fixed + kExtraLengthOffset);
    std::uint64_t compressed = headerCompressed;
    std::uint64_t uncompressed = headerUncompressed;

    // Any flag from bit 3 upward sends the engine to the 16 bytes before the
    // next candidate.
    if (position + kDescriptorFieldsSize < length_ && flags >= 8 && k + 1 < offsets.size()) {
      const std::uint64_t next = offsets[k + 1];
      // Bytes before the start of the file do not exist; they read as zero.
      unsigned char descriptor[kDescriptorSize] = {};
      const std::size_t missing =
          next >= kDescriptorSize ? 0 : kDescriptorSize - static_cast<std::size_t>(next);
      reader.ReadZeroFilled(next - (kDescriptorSize - missing), descriptor + missing,
                            kDescriptorSize - missing);
      if (compressed == 0 && uncompressed == 0) {
        compressed = ReadLe32(descriptor + kDescriptorCompressedOffset);
        uncompressed = ReadLe32(descriptor + kDescriptorUncompressedOffset);
      }
    }

    ZipEntryNotice notice;
    if (version != kVersionZip64) {
      if (position + nameLength >= length_) return;
      std::vector<unsigned char> name(nameLength);
      reader.ReadZeroFilled(position, name.data(), name.size());
      notice.strFileName = WidenName(name);
    } else {
      if (position + nameLength < length_) {
        std::vector<unsigned char> name(nameLength);
        position += reader.ReadZeroFilled(position, name.data(), name.size());
        notice.strFileName = WidenName(name);
      } else {
        notice.strFileName = kNoName;
      }
      if (position + extraLength < length_) {
        std::vector<unsigned char> extra(extraLength);
        reader.ReadZeroFilled(position, extra.data(), extra.size());
        if (extra.size() >= kExtraBlockHeaderSize && ReadLe16(extra.data()) == kZip64ExtraId) {
          const std::size_t dataSize = ReadLe16(extra.data() + kExtraBlockDataSizeOffset);
          const std::size_t present =
              std::min({dataSize, extra.size() - kExtraBlockHeaderSize, kZip64SizesSize});
          unsigned char sizes[kZip64SizesSize] = {};
          std::memcpy(sizes, extra.data() + kExtraBlockHeaderSize, present);
          compressed = ReadLe64(sizes + kZip64CompressedOffset);
          uncompressed = ReadLe64(sizes + kZip64UncompressedOffset);
        } else {
          compressed = headerCompressed;
        }
      }
    }
    notice.nCompressedSize = AsNoticeSize(compressed);
    notice.nUncompressedSize = AsNoticeSize(uncompressed);
    zip_.m_llCurrentHeader = offset;
    platform::SendNotify(zip_.m_hWndNotify, WM_ZIP_ENTRY_FOUND,
                         reinterpret_cast<std::uintptr_t>(&notice), 0);
  }

  bool stopped() const { return stopped_; }

 private:
  Zip& zip_;
  std::uint64_t length_;
  bool stopped_ = false;
  std::uintptr_t lastProgress_ = std::numeric_limits<std::uintptr_t>::max();
};

Zip::~Zip() {
  m_file.Close();
  m_arrHeaderOffsets.clear();
}

int Zip::ScanFile(platform::PathString path) {
  m_strError.clear();
  try {
    std::string reason;
    if (!m_file.Open(path, &reason)) {
      m_strError = "cannot open " + platform::PathToUtf8(path) + ": " + reason;
      return 0;
    }
    const std::uint64_t length = m_file.Length();
    if (length == 0) {
      m_file.Close();
      m_strError = "the file is empty";
      return 0;
    }

    // A start beyond the file searches nothing; an end that is not past the
    // start or lies beyond the file means the end of the file.
    const std::uint64_t start = m_llStartOffset <= length ? m_llStartOffset : 0;
    std::uint64_t end = start;
    if (m_llStartOffset < length) {
      const bool endGiven =
          m_llEndOffset != 0 && m_llEndOffset > m_llStartOffset && m_llEndOffset <= length;
      end = endGiven ? m_llEndOffset : length;
    }
    const std::uint64_t blocks = (end - start) / kBlockSize;

    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kBlockSize]);
    if (!block) {
      m_file.Close();
      m_strError = "out of memory";
      return 0;
    }

    ZipScan scan(*this, length);
    std::uint64_t position = start;
    {
      // Its read ahead ends with it, before the buffer goes.
      LazyBlock lazy(m_file, block.get(), kBlockSize);
      for (std::uint64_t i = 0; i < blocks && scan.Running() && !scan.stopped();) {
        lazy.Start(position);
        std::int64_t blocksDone = 1;
        position = scan.SearchBlock(lazy, position, &blocksDone);
        i += static_cast<std::uint64_t>(blocksDone);
      }
    }
    block.reset();

    // The tail runs from where the blocks stopped to the end of the range,
    // which is more than the remainder of whole blocks because each block
    // moves on by less than its size.
    ReadBuffer reader(m_file, kBlockSize);
    if (!scan.stopped() && position < end) scan.SearchTail(reader, position, end);

    if (m_arrHeaderOffsets.empty()) {
      m_file.Close();
      scan.SendPermille(kProgressEnd);
      m_strError = "no local header found";
      return 0;
    }

    const std::size_t count = m_arrHeaderOffsets.size();
    ReadBuffer headers(m_file, kHeaderReadAhead);
    scan.SendPermille(0);
    for (std::size_t k = 0; k < count && scan.Running(); ++k) {
      scan.SendPermille(Permille(k, count));
      scan.ReportHeader(headers, k);
    }
    m_file.Close();
    scan.SendPermille(kProgressEnd);
    return 1;
  } catch (const platform::ReadError& error) {
    m_strError = error.what();
  } catch (const std::bad_alloc&) {
    m_strError = "out of memory";
  } catch (const std::exception& error) {
    m_strError = error.what();
  } catch (...) {
    m_strError = "unexpected error";
  }
  return 0;
}
