// Feeds arbitrary files to the block scan and checks its messages and result.
// An input that starts with 0xFF is placed just before the end of the first
// 1 MiB block, so that the block search and its overlap are exercised and not
// only the tail search.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzFile.h"
#include "scan/Zip.h"
#include "scan/ZipMessages.h"

namespace {

constexpr std::uint8_t kPaddedMarker = 0xFF;
constexpr std::uint64_t kPaddedPrefix = 1048576 - 40;
constexpr unsigned char kLocalHeaderSignature[4] = {0x50, 0x4B, 0x03, 0x04};

// The file as the engine sees it: `prefix` zero bytes, then the payload.
struct FileView {
  std::uint64_t prefix;
  const std::uint8_t* payload;
  std::size_t payloadSize;

  std::uint64_t size() const { return prefix + payloadSize; }
  bool SignatureAt(std::uint64_t offset) const {
    return offset >= prefix && offset - prefix + 4 <= payloadSize &&
           std::memcmp(payload + (offset - prefix), kLocalHeaderSignature, 4) == 0;
  }
};

// Checks each message as it arrives, while the engine's state is that of the
// entry being reported.
class Receiver : public platform::NotifyReceiver {
 public:
  Receiver(const Zip& zip, const FileView& file) : zip_(zip), file_(file) {}

  std::intptr_t OnNotify(std::uint32_t message, std::uintptr_t wParam, std::intptr_t) override {
    if (message == WM_ZIP_PROGRESS) {
      fuzz::Check(wParam <= 1000, "progress stays within 0 to 1000");
      lastProgress_ = static_cast<int>(wParam);
    } else if (message == WM_ZIP_ENTRY_FOUND) {
      const auto* notice = reinterpret_cast<const ZipEntryNotice*>(wParam);
      fuzz::Check(notice->nCompressedSize >= 0 && notice->nUncompressedSize >= 0,
                  "sizes are never negative");
      for (char16_t c : notice->strFileName) {
        fuzz::Check(c != 0 && c <= 0xFF, "name units are widened non-zero bytes");
      }
      fuzz::Check(file_.SignatureAt(zip_.CurrentHeaderOffset()),
                  "every entry is reported at a local header signature");
      ++entries_;
    } else {
      fuzz::Fail("only the two scan messages are sent");
    }
    ++messages_;
    return 1;
  }

  int lastProgress_ = -1;
  int entries_ = 0;
  int messages_ = 0;

 private:
  const Zip& zip_;
  const FileView& file_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::FuzzFile file;
  const bool padded = size > 0 && data[0] == kPaddedMarker;
  const FileView view =
      padded ? FileView{kPaddedPrefix, data + 1, size - 1} : FileView{0, data, size};
  file.Write(view.payload, view.payloadSize, view.prefix);

  Zip zip;
  Receiver receiver(zip, view);
  zip.m_hWndNotify = &receiver;
  const int result = zip.ScanFile(file.Path());

  if (view.size() == 0) {
    fuzz::Check(result == 0 && receiver.messages_ == 0, "an empty file fails with no message");
  } else if (result == 0) {
    fuzz::Check(receiver.entries_ == 0, "a failed scan of a readable file reported no entry");
    fuzz::Check(receiver.lastProgress_ == 1000, "a scan without candidates ends at 1000");
    fuzz::Check(!zip.LastError().empty(), "a failure says why");
  } else {
    fuzz::Check(result == 1, "the result is 0 or 1");
    fuzz::Check(receiver.lastProgress_ == 1000, "a finished scan ends at 1000");
  }
  return 0;
}
