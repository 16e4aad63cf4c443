/*
 * Wraps the two scan engines so a test can run either one over a byte buffer or a path and get
 * back plain result structs. Byte-based runs write the buffer to a TempFile that lives only for
 * the call and scan its path. The block scan is driven through a MessageRecorder that serves as
 * the notify target and shares the running flag, so it captures every message and can stop the
 * scan. The helpers below then filter the captured messages by kind.
 */
#include "EngineRun.h"

#include <atomic>

#include "scan/SignatureScan.h"
#include "scan/Zip.h"
#include "scan/ZipMessages.h"

SignatureRun RunSignatureScanOnPath(const platform::PathString& path) {
  SignatureRun run;
  SignatureScanOptions options;
  // The engine writes straight into the run's fields through these pointers, so the filled run is
  // what gets returned.
  options.headerOffsets = &run.headerOffsets;
  options.error = &run.error;
  run.ok = FindLocalHeaders(path, run.entries, options);
  return run;
}

SignatureRun RunSignatureScan(const Bytes& bytes) {
  TempFile file(bytes);
  return RunSignatureScanOnPath(file.path());
}

SignatureRun RunSignatureScanHandedOver(const Bytes& bytes, bool* vectorEmpty) {
  TempFile file(bytes);
  SignatureRun run;
  SignatureScanOptions options;
  options.headerOffsets = &run.headerOffsets;
  options.error = &run.error;
  options.entryFound = [&](const RecoveredEntry& entry) { run.entries.push_back(entry); };
  // Starts with one default element, so an empty vector afterwards shows that the engine emptied
  // the vector it was given while entries went to the callback.
  std::vector<RecoveredEntry> given(1);
  run.ok = FindLocalHeaders(file.path(), given, options);
  *vectorEmpty = given.empty();
  return run;
}

ZipRun RunZipScanOnPath(const platform::PathString& path, const ZipRunOptions& options) {
  ZipRun run;
  // The flag starts at 0, meaning stop at once, when the run is asked to start stopped or to stop
  // after zero messages. Otherwise it starts at 1; with the default stopAfter of -1 it is never
  // cleared.
  std::atomic<std::int32_t> running{options.stoppedFromStart || options.stopAfter == 0 ? 0 : 1};
  MessageRecorder recorder;
  Zip zip;
  // Captures zip by reference, so the recorder reads the engine's current header offset at the
  // moment an entry message arrives.
  recorder.headerOffset = [&zip] { return zip.CurrentHeaderOffset(); };
  recorder.running = &running;
  recorder.stopAfter = options.stopAfter;
  zip.m_hWndNotify = recorder.target();
  zip.m_llStartOffset = options.start;
  zip.m_llEndOffset = options.end;
  zip.m_pnRunning = &running;
  run.result = zip.ScanFile(path);
  run.headerOffsets = zip.m_arrHeaderOffsets;
  run.messages = recorder.messages;
  run.error = zip.LastError();
  return run;
}

ZipRun RunZipScan(const Bytes& bytes, const ZipRunOptions& options) {
  TempFile file(bytes);
  return RunZipScanOnPath(file.path(), options);
}

std::vector<RecordedMessage> EntriesOf(const std::vector<RecordedMessage>& messages) {
  std::vector<RecordedMessage> entries;
  for (const RecordedMessage& message : messages) {
    if (message.message == WM_ZIP_ENTRY_FOUND) entries.push_back(message);
  }
  return entries;
}

std::vector<std::uintptr_t> ProgressOf(const std::vector<RecordedMessage>& messages) {
  std::vector<std::uintptr_t> values;
  for (const RecordedMessage& message : messages) {
    if (message.message == WM_ZIP_PROGRESS) values.push_back(message.progress);
  }
  return values;
}

std::u16string U16(const std::string& text) {
  std::u16string wide;
  // Widens each byte to one UTF-16 unit without decoding, so only single-byte text maps
  // faithfully; byte 0xE9 becomes unit 0x00E9.
  for (unsigned char byte : text) wide.push_back(byte);
  return wide;
}
