#pragma once
// Standard Mode's engine: searches the archive for local header signatures in
// 1 MiB blocks, then revisits every candidate and reports each entry to
// m_hWndNotify with WM_ZIP_ENTRY_FOUND and its progress with WM_ZIP_PROGRESS.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Notify.h"
#include "platform/Path.h"
#include "platform/ReadOnlyFile.h"

class Zip {
 public:
  Zip() = default;
  ~Zip();
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;

  // 1 when the header pass ran (also when stopped), 0 on failure; see
  // LastError() for why.
  int ScanFile(platform::PathString path);

  // Why the last ScanFile returned 0, as a plain sentence: "cannot open
  // <path>: <reason>", "the file is empty", "no local header found" (also
  // when stopped before the first one), "read error at offset N: <reason>"
  // or "out of memory". Empty after a result of 1.
  const std::string& LastError() const { return m_strError; }
  // Offset of the local header being reported; valid during a
  // WM_ZIP_ENTRY_FOUND send.
  std::uint64_t CurrentHeaderOffset() const { return m_llCurrentHeader; }

  platform::ReadOnlyFile m_file;
  std::vector<std::uint64_t> m_arrHeaderOffsets;
  platform::NotifyTarget m_hWndNotify{};
  std::uint64_t m_llStartOffset = 0;
  std::uint64_t m_llEndOffset = 0;
  // The application's busy flag; the scan goes on while it is non-zero. Null
  // means never stopped.
  const std::atomic<std::int32_t>* m_pnRunning = nullptr;

 private:
  friend class ZipScan;

  std::string m_strError;
  std::uint64_t m_llCurrentHeader = 0;
};
