#include "cli/HeaderOffsets.h"

#include <exception>

#include "cli/ScanReceiver.h"
#include "scan/SignatureScan.h"
#include "scan/Zip.h"
#include "scan/ZipMessages.h"

namespace cli {

HeaderOffsets FindEntryHeaders(const platform::PathString& path, ScanMode mode,
                               const std::atomic<std::int32_t>* running,
                               const ProgressCallback& progress) {
  HeaderOffsets result;
  try {
    if (mode == ScanMode::kStandard) {
      Zip zip;
      ScanReceiver receiver([&](std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
        if (message == WM_ZIP_ENTRY_FOUND) {
          result.offsets.push_back(zip.CurrentHeaderOffset());
        } else if (message == WM_ZIP_PROGRESS) {
          if (progress) progress(static_cast<int>(wParam));
        } else {
          return std::intptr_t{0};
        }
        return std::intptr_t{1};
      });
      zip.m_hWndNotify = receiver.Target();
      zip.m_pnRunning = running;
      result.ok = zip.ScanFile(path) != 0;
      if (!result.ok) result.error = zip.LastError();
    } else {
      std::vector<RecoveredEntry> records;
      SignatureScanOptions options;
      options.running = running;
      options.headerOffsets = &result.offsets;
      options.error = &result.error;
      result.ok = FindLocalHeaders(path, records, options);
    }
  } catch (const std::exception& e) {
    result.ok = false;
    result.error = e.what();
  }
  if (!result.ok && result.error.empty()) result.error = "the scan failed";
  return result;
}

}  // namespace cli
