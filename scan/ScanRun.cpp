#include "scan/ScanRun.h"

#include <exception>
#include <memory>
#include <new>

#include "platform/LocalReceiver.h"
#include "scan/SignatureScan.h"
#include "scan/Zip.h"

namespace {

constexpr char kUnexplainedFailure[] = "the scan failed";

bool ObservesBlockScan(const ScanRequest& request) {
  return request.blockEntry || request.blockProgress || request.blockCandidates ||
         request.headerOffsets;
}

ScanOutcome RunBlockScan(const platform::PathString& path, const ScanRequest& request) {
  Zip zip;
  zip.m_llStartOffset = request.startOffset;
  zip.m_llEndOffset = request.endOffset;
  zip.m_pnRunning = request.running;
  std::unique_ptr<platform::LocalReceiver> receiver;
  bool counted = false;
  if (ObservesBlockScan(request)) {
    receiver = std::make_unique<platform::LocalReceiver>(
        [&](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
          if (message == WM_ZIP_ENTRY_FOUND) {
            if (!counted && request.blockCandidates) {
              request.blockCandidates(zip.m_arrHeaderOffsets.size());
            }
            counted = true;
            if (request.headerOffsets) request.headerOffsets->push_back(zip.CurrentHeaderOffset());
            if (request.blockEntry) {
              request.blockEntry(*reinterpret_cast<const ZipEntryNotice*>(wParam));
            }
          } else if (message == WM_ZIP_PROGRESS) {
            const auto position = static_cast<std::intptr_t>(wParam);
            if (position > 0 && request.blockProgress) {
              request.blockProgress(static_cast<int>(position));
            }
          } else {
            return std::intptr_t{0};
          }
          if (!request.notify) return std::intptr_t{1};
          return platform::SendNotify(request.notify, message, wParam, lParam);
        });
    zip.m_hWndNotify = receiver->Target();
  } else {
    zip.m_hWndNotify = request.notify;
  }
  ScanOutcome outcome;
  outcome.ok = zip.ScanFile(path) != 0;
  if (!outcome.ok) outcome.error = zip.LastError();
  return outcome;
}

ScanOutcome RunSignatureScan(const platform::PathString& path, const ScanRequest& request) {
  std::vector<RecoveredEntry> unused;
  SignatureScanOptions options;
  options.running = request.running;
  options.headerOffsets = request.headerOffsets;
  options.entryFound = request.entryFound;
  options.makeRoom = request.entryRoom;
  ScanOutcome outcome;
  options.error = &outcome.error;
  outcome.ok = FindLocalHeaders(path, request.entries ? *request.entries : unused, options);
  return outcome;
}

}  // namespace

std::optional<ScanMode> ScanModeFromNumber(std::int32_t number) {
  if (number == 1) return ScanMode::kStandard;
  if (number == 2) return ScanMode::kAdvanced;
  return std::nullopt;
}

ScanOutcome RunScan(const platform::PathString& path, ScanMode mode, const ScanRequest& request) {
  ScanOutcome outcome;
  try {
    outcome =
        mode == ScanMode::kStandard ? RunBlockScan(path, request) : RunSignatureScan(path, request);
  } catch (const std::bad_alloc&) {
    outcome = {false, "out of memory"};
  } catch (const std::exception& error) {
    outcome = {false, error.what()};
  }
  if (!outcome.ok && outcome.error.empty()) outcome.error = kUnexplainedFailure;
  return outcome;
}
