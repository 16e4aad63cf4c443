#pragma once
// The output stage for one archive: a repaired archive (Standard Mode) or the
// entries extracted into a folder (Advanced Mode), from the local headers a
// scan engine found, with a plain-text summary written beside the output.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Path.h"
#include "recover/EntryCheck.h"
#include "recover/UnclaimedSpans.h"

namespace recover {

struct EntryReport {
  std::string name;           // as decoded, UTF-8; cut at kKeptNameBytes once listed
  std::size_t nameBytes = 0;  // the decoded name's whole length
  EntryState state = EntryState::kSkipped;
  std::string reason;              // why it is not verified
  std::uint64_t size = 0;          // uncompressed size, measured or declared
  std::uint64_t bytesSaved = 0;    // damaged: bytes of its partial file known good
  platform::PathString savedAs;    // the file or folder written for it, if any
  std::uint64_t headerOffset = 0;  // where its local header starts in the archive
  // Damaged deflate data picked up again after the damage.
  std::optional<SalvageReport> salvage;
  std::uint64_t dataEnd = 0;  // end of the archive bytes its data came from
};

// Entries of one state and reason that produced nothing: the first few are
// listed, the others only counted.
struct EntryGroup {
  std::size_t listed = 0;
  std::size_t unlisted = 0;
  std::uint64_t firstUnlisted = 0;  // header offsets of the first and last not listed
  std::uint64_t lastUnlisted = 0;
};

struct ArchiveReport {
  platform::PathString archive;
  platform::PathString output;   // the repaired archive or the extraction folder
  platform::PathString partial;  // repair: the folder of damaged entries' data
  platform::PathString summary;  // the plain-text summary
  std::size_t verified = 0;
  std::size_t damaged = 0;
  std::size_t notCheckable = 0;
  std::size_t skipped = 0;
  // Candidate headers that are not entries (inside the data of an entry
  // already recovered, for one), in all and by reason.
  std::size_t ignored = 0;
  std::map<std::string, std::size_t> ignoredWhy;
  // Local header signatures found in the whole archive, with those the scan
  // reported: every one is an entry, skipped, or ignored.
  std::size_t candidatesFound = 0;
  std::size_t entriesListed = 0;     // distinct headers the chosen scan reported
  std::size_t entriesRecovered = 0;  // written whole: verified, or copied unchecked
  std::uint64_t bytesSaved = 0;      // over all damaged entries
  bool stopped = false;
  std::string error;  // what ended this archive's output early, if anything
  // Sentences on what the archive's form cost or changed: a missing part of a
  // set, metadata that could not be applied.
  std::vector<std::string> notes;
  // Parts of a split set that are missing or cut short: what they held is lost.
  std::size_t partsMissing = 0;
  std::vector<EntryReport> entries;
  // By state and reason, of the entries that produced nothing.
  std::map<std::pair<EntryState, std::string>, EntryGroup> groups;
  // The spans of the archive no entry or other record claims, in file order.
  std::vector<ByteSpan> unclaimed;

  // True when an unclaimed span is long enough to have held an entry.
  bool MayHaveLostEntries() const {
    for (const ByteSpan& span : unclaimed) {
      if (MayHaveHeldEntry(span)) return true;
    }
    return false;
  }
  bool AllVerified() const {
    return error.empty() && !stopped && damaged == 0 && notCheckable == 0 && skipped == 0 &&
           partsMissing == 0 && !MayHaveLostEntries();
  }
};

struct RecoveryProgress {
  std::size_t entryIndex = 0;  // of the header being worked on
  std::size_t entryCount = 0;
  std::uint64_t bytesDone = 0;   // position reached in the archive
  std::uint64_t bytesTotal = 0;  // the archive's length
  // The name of the entry being worked on, as decoded (UTF-8); empty until
  // its header has been read.
  std::string entryName;
};

struct RecoveryOptions {
  // Work stops between blocks once this reads 0; null means never.
  const std::atomic<std::int32_t>* running = nullptr;
  // Called at the start of every entry and about once per MiB read.
  std::function<void(const RecoveryProgress&)> onProgress;
};

// headerOffsets: the local headers the scan engine reported, in any order.
// The whole archive is searched for further headers as well, so that no
// length a scan jumped by hides an entry. The destination folder must exist.
// Never writes to the archive.
ArchiveReport RepairArchive(const platform::PathString& archive,
                            std::vector<std::uint64_t> headerOffsets,
                            const platform::PathString& destination,
                            const RecoveryOptions& options = {});
ArchiveReport ExtractArchive(const platform::PathString& archive,
                             std::vector<std::uint64_t> headerOffsets,
                             const platform::PathString& destination,
                             const RecoveryOptions& options = {});

const char* StateName(EntryState state);

}  // namespace recover
