#pragma once
// The two messages by which the block scan reports to the page that runs it.

#include <cstdint>
#include <string>

constexpr std::uint32_t kWmUser = 0x0400;
constexpr std::uint32_t WM_ZIP_ENTRY_FOUND = kWmUser + 3;  // wParam: ZipEntryNotice*
constexpr std::uint32_t WM_ZIP_PROGRESS = kWmUser + 151;   // wParam: 0..1000

// Lives on the sender's stack for the duration of one synchronous send; the
// receiver copies what it keeps.
struct ZipEntryNotice {
  std::u16string strFileName;
  std::int64_t nCompressedSize = 0;
  std::int64_t nUncompressedSize = 0;
};
