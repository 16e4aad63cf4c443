// Feeds arbitrary files to the signature scan and checks what it promises
// about every entry it lists.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzFile.h"
#include "scan/SignatureScan.h"

namespace {

constexpr unsigned char kLocalHeaderSignature[4] = {0x50, 0x4B, 0x03, 0x04};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::FuzzFile file;
  file.Write(data, size);

  std::vector<RecoveredEntry> entries;
  DateTimeTexts dates;
  std::vector<std::uint64_t> headerOffsets;
  std::string error;
  SignatureScanOptions options;
  options.headerOffsets = &headerOffsets;
  options.error = &error;
  fuzz::Check(FindLocalHeaders(file.Path(), entries, options),
              "a readable file is scanned to its end");
  fuzz::Check(headerOffsets.size() == entries.size(), "one header offset per entry");

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RecoveredEntry& entry = entries[i];
    const std::uint64_t offset = headerOffsets[i];
    fuzz::Check(offset + 4 <= size && std::memcmp(data + offset, kLocalHeaderSignature, 4) == 0,
                "every entry starts at a local header signature");
    fuzz::Check(i == 0 || headerOffsets[i - 1] < offset, "entries are in file order");
    fuzz::Check(entry.dwCompressedSize != 0 || entry.dwUncompressedSize != 0,
                "an entry with both sizes 0 is not listed");
    fuzz::Check(entry.szFileName.size() <= kLongestFileName, "the name is cut to the longest");
    for (char16_t c : entry.szFileName) {
      fuzz::Check(c != 0 && c <= 0xFF && c != u'/',
                  "name units are widened non-zero bytes with \"/\" replaced");
    }
    const std::u16string& date = dates.Of(entry);
    fuzz::Check(date.empty() || date.back() == u' ', "a date-time text ends with a blank");
  }
  return 0;
}
