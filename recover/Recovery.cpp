#include "recover/Recovery.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/LineEnds.h"
#include "platform/ReadOnlyFile.h"
#include "recover/ArchiveWriter.h"
#include "recover/CentralWitness.h"
#include "recover/DamagedSignature.h"
#include "recover/DecodeAhead.h"
#include "recover/EntryName.h"
#include "recover/Evidence.h"
#include "recover/ExtractedMetadata.h"
#include "recover/FolderTree.h"
#include "recover/LocalHeader.h"
#include "recover/NestedArchive.h"
#include "recover/OutputFile.h"
#include "recover/OverlappingHeader.h"
#include "recover/ReportBounds.h"
#include "recover/Summary.h"
#include "recover/VolumeReport.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;
namespace {

// The archive's file name without a ".zip" extension in any letter case.
std::string ArchiveStem(const platform::PathString& archive) {
  // A set is named after its .zip, whichever part was chosen.
  std::string name = platform::BaseNameUtf8(platform::FindVolumeSet(archive).name);
  if (name.size() > 4) {
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (extension == ".zip") name.resize(name.size() - 4);
  }
  const std::vector<std::string> safe = SafeRelativePath(name);
  if (safe.empty()) return "archive";
  // Room for the longest name made from it, "_extract-report (4294967295).txt",
  // within the 255 units every system allows.
  constexpr std::size_t kMaxStemBytes = 200;
  std::string stem = safe.back();
  if (stem.size() > kMaxStemBytes) {
    std::size_t end = kMaxStemBytes;
    while (end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80) --end;
    stem.resize(end);
    while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
  }
  return stem.empty() ? "archive" : stem;
}

// Gives committed files their names: "x", "x (2)"... A name already given
// is never tried again, so an archive whose entries all have one name costs
// one try per entry, not one per earlier entry. Only a name found taken is
// remembered: most names are given once, and remembering each would cost a
// path and a table entry per file.
class FreeNames {
 public:
  platform::PathString Commit(OutputFile& file, const FolderHandle& folder,
                              const std::string& name) {
    platform::PathString path;
    unsigned next = 0;
    if (!next_.empty()) {
      path = folder.PathOf(name);
      const auto known = next_.find(path);
      if (known != next_.end()) next = known->second;
    }
    unsigned tried = next;
    const platform::PathString taken = file.Commit([&](unsigned attempt) {
      tried = next + attempt;
      return NumberedName(name, tried + 1);
    });
    if (tried > 0) {
      if (path.empty()) path = folder.PathOf(name);
      next_[path] = tried + 1;
    }
    return taken;
  }

 private:
  std::unordered_map<platform::PathString, unsigned> next_;  // folder/name -> choices used
};

// A name ending in a slash, or an entry without data whose central record
// marks it a folder: its name then holds the files under it, not an empty file.
bool IsFolderEntry(const LocalHeader& h, const CentralWitness& witness) {
  if (h.name.empty() || h.uncompressedSize != 0) return false;
  if (h.name.back() == '/' || h.name.back() == '\\') return true;
  if (h.compressedSize != 0) return false;
  const CentralRecord* record = witness.Match(h.headerOffset, h.name, h.crc);
  return record != nullptr && record->uncompressedSize == 0 &&
         MarksFolder(record->madeBy, record->externalAttributes);
}

// written: whether the entry's data went into the output whole.
void Count(ArchiveReport& report, EntryReport entry, bool written) {
  switch (entry.state) {
    case EntryState::kVerified:
      ++report.verified;
      break;
    case EntryState::kDamaged:
      ++report.damaged;
      report.bytesSaved += entry.bytesSaved;
      break;
    case EntryState::kNotCheckable:
      ++report.notCheckable;
      break;
    case EntryState::kSkipped:
      ++report.skipped;
      break;
  }
  if (written) ++report.entriesRecovered;
  ListEntry(report, std::move(entry), written);
}

// The source ranges whose bytes an output already holds, so that no data is
// written twice however many headers point into it.
class WrittenRanges {
 public:
  bool Contains(std::uint64_t offset) const {
    auto after = ranges_.upper_bound(offset);
    if (after == ranges_.begin()) return false;
    return offset < std::prev(after)->second;
  }
  bool Overlaps(std::uint64_t start, std::uint64_t end) const {
    if (start >= end) return Contains(start);
    auto after = ranges_.lower_bound(end);
    if (after == ranges_.begin()) return false;
    return std::prev(after)->second > start;
  }
  void Add(std::uint64_t start, std::uint64_t end) {
    if (start < end) ranges_[start] = std::max(ranges_[start], end);
  }

 private:
  std::map<std::uint64_t, std::uint64_t> ranges_;  // start -> end
};

// What the report says of a damaged entry whose data was written: the bytes
// known good are the ones saved. The rest of the file is kept for the user,
// but where nothing shows where the damage begins, none of it is called saved.
void NoteSaved(const CheckedEntry& checked, EntryReport& entry) {
  entry.bytesSaved = checked.bytesKnown;
  entry.salvage = checked.salvage;
  if (!checked.salvage && checked.bytesKnown < checked.bytesRecovered) {
    entry.reason +=
        checked.bytesKnown == 0
            ? "; where the damage begins is not known, so no byte written is counted as saved"
            : "; of the bytes written, only the first " + std::to_string(checked.bytesKnown) +
                  " are known good";
  }
}

// Stored data longer than a check keeps for the copy is written to the
// repaired archive as the check reads it, so that it is read once.
bool StreamsStoredData(const LocalHeader& header) {
  return header.method == kMethodStored && !(header.flags & kFlagEncrypted) &&
         header.compressedSize > StoredCopy::kBound;
}

const char* const kInsideWritten = "its data lies within data already recovered for another entry";
const char* const kInsideEntry = "inside the data of an entry recovered";
const char* const kOverlappingChance =
    "its header runs over other headers and its data gives back less than the header takes";

// The walk shared by both outputs: every candidate header in file order (the
// scan's and those the whole-file search found), minus those lying inside
// data already verified, with progress and stop.
class EntryWalk {
 public:
  EntryWalk(platform::ReadOnlyFile& file, std::vector<std::uint64_t>& listed,
            const RecoveryOptions& options)
      : file_(file), options_(options), budget_(SearchBudgetFor(file.Length())) {
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    listed_ = listed.size();
    control_.running = options.running;
    control_.onBytesRead = [this](std::uint64_t bytes) {
      position_ = std::min(position_ + bytes, file_.Length());
      Report();
    };
    signatures_ = FindSignatures(file, control_);
    witness_ = CentralWitness::Gather(file, signatures_);
    offsets_.reserve(signatures_.headers.size() + listed.size());
    std::merge(signatures_.headers.begin(), signatures_.headers.end(), listed.begin(), listed.end(),
               std::back_inserter(offsets_));
    const std::size_t scanned = offsets_.size();
    offsets_.insert(offsets_.end(), witness_.vouched().begin(), witness_.vouched().end());
    std::inplace_merge(offsets_.begin(), offsets_.begin() + scanned, offsets_.end());
    offsets_.erase(std::unique(offsets_.begin(), offsets_.end()), offsets_.end());
    evidence_.signatures = &signatures_;
    evidence_.witness = &witness_;
    evidence_.budget = &budget_;
    nestedArchives_ = FindNestedArchives(file, signatures_);
  }

  bool Stopped() const { return options_.running && options_.running->load() == 0; }
  const StreamControl& control() const { return control_; }
  const Evidence& evidence() const { return evidence_; }
  const CentralWitness& witness() const { return witness_; }
  const std::vector<std::uint64_t>& offsets() const { return offsets_; }
  std::size_t index() const { return index_; }
  // Whether the entry being visited is none of the candidate headers: one
  // whose damaged header left only the archive stored in it, or a header
  // whose signature is damaged where the entry before it ends.
  bool OffList() const { return offList_.has_value(); }
  // Checks that entry as CheckEntry checks a candidate's.
  CheckedEntry CheckOffList(const EntryOutput& output) {
    if (offList_->nested) return CheckNestedEntry(file_, *offList_->nested, output, control_);
    return CheckEntry(file_, offList_->header, evidence_, output, control_);
  }
  WrittenRanges& written() { return written_; }
  // The bytes the entry's header, data and descriptor take, as far as its
  // check settled them.
  void Claim(const CheckedEntry& checked) {
    claims_.Claim(offList_ ? offList_->claimFrom : offsets_[index_],
                  std::max({checked.header.dataOffset, checked.dataEnd, checked.extentEnd}));
  }
  // Progress while the current entry is being checked elsewhere.
  void ReportWithinEntry(std::uint64_t bytes) {
    position_ = std::min(offsets_[index_] + bytes, file_.Length());
    Report();
  }

  // Calls visit(header) or fail(offset, reason) for each candidate; visit
  // returns the end of the entry when evidence confirms it, else 0.
  template <typename Visit, typename Fail>
  void Run(ArchiveReport& report, Visit visit, Fail fail) {
    report.entriesListed = listed_;
    report.candidatesFound = offsets_.size();
    if (Stopped()) {
      report.stopped = true;
      return;
    }
    std::uint64_t coveredUntil = 0;
    if (!VisitDamagedSignatures(0, coveredUntil, report, visit, true)) return;
    for (index_ = 0; index_ < offsets_.size(); ++index_) {
      if (Stopped()) {
        report.stopped = true;
        return;
      }
      const std::uint64_t offset = offsets_[index_];
      position_ = std::min(offset, file_.Length());
      entryName_.clear();
      Report();
      if (offset >= coveredUntil) {
        // The first header of an archive that no entry holds: the entry that
        // held it lost its header, and the archive is that entry's data.
        if (const NestedArchive* archive = NestedArchiveAt(nestedArchives_, offset, coveredUntil)) {
          OffListEntry entry;
          entry.nested = ReadNestedEntry(file_, *archive, witness_, control_);
          entry.header = entry.nested->header;
          // A damaged header before the archive stays unclaimed.
          entry.claimFrom = archive->start;
          const std::uint64_t end = VisitOffList(std::move(entry), report, visit);
          if (report.stopped) return;
          coveredUntil = std::max(coveredUntil, end);
          if (!VisitDamagedSignatures(end, coveredUntil, report, visit)) return;
        }
      }
      if (offset < coveredUntil) {
        ++report.ignored;
        ++report.ignoredWhy[kInsideEntry];
        continue;
      }
      LocalHeader header;
      std::string why;
      if (!ReadEntryHeader(file_, offset, evidence_, header, &why)) {
        claims_.Claim(offset, std::min(offset + kLocalHeaderSize, file_.Length()));
        fail(offset, why);
        continue;
      }
      if (written_.Contains(header.dataOffset)) {
        claims_.Claim(offset, header.dataOffset);
        fail(offset, kInsideWritten);
        continue;
      }
      if (options_.onProgress) {
        // Only so much of a name is ever shown: a longer one is not decoded whole.
        entryName_ =
            header.name.size() > kShownNameBytes
                ? DecodeEntryName(header.name.substr(0, kShownNameBytes), header.flags & kFlagUtf8)
                : DecodeEntryName(header.name, header.flags & kFlagUtf8, header.extra);
        Report();
      }
      const std::uint64_t end = visit(header);
      if (report.stopped) return;
      coveredUntil = std::max(coveredUntil, end);
      if (!VisitDamagedSignatures(end, coveredUntil, report, visit)) return;
    }
    report.unclaimed = claims_.Unclaimed(file_, options_.running);
    if (Stopped()) report.stopped = true;
  }

 private:
  struct OffListEntry {
    LocalHeader header;
    std::optional<NestedEntry> nested;
    std::uint64_t claimFrom = 0;
  };

  template <typename Visit>
  std::uint64_t VisitOffList(OffListEntry entry, ArchiveReport& report, Visit& visit) {
    offList_ = std::move(entry);
    ++report.candidatesFound;
    const std::uint64_t end = visit(offList_->header);
    offList_.reset();
    return end;
  }

  // Where an entry's end is confirmed (0: none is) or the file starts, and
  // neither a candidate header nor a record follows, the next header may
  // have lost its signature: each one found there is visited in turn. False
  // when the run stopped.
  template <typename Visit>
  bool VisitDamagedSignatures(std::uint64_t end, std::uint64_t& coveredUntil, ArchiveReport& report,
                              Visit& visit, bool fileStart = false) {
    if (end == 0 && !fileStart) return true;
    while (end < file_.Length() && !std::binary_search(offsets_.begin(), offsets_.end(), end) &&
           !IsBoundary(file_, evidence_, end)) {
      if (Stopped()) break;
      const std::optional<LocalHeader> header =
          HeaderWithDamagedSignature(file_, end, evidence_, control_);
      if (!header) break;
      OffListEntry entry;
      entry.header = *header;
      entry.claimFrom = end;
      end = VisitOffList(std::move(entry), report, visit);
      if (report.stopped) return false;
      coveredUntil = std::max(coveredUntil, end);
    }
    return true;
  }

  void Report() {
    if (!options_.onProgress) return;
    RecoveryProgress p;
    p.entryIndex = index_;
    p.entryCount = offsets_.size();
    p.bytesDone = position_;
    p.bytesTotal = file_.Length();
    p.entryName = entryName_;
    options_.onProgress(p);
  }

  platform::ReadOnlyFile& file_;
  const RecoveryOptions& options_;
  SignatureOffsets signatures_;
  CentralWitness witness_;
  SearchBudget budget_;
  Evidence evidence_;
  std::vector<std::uint64_t> offsets_;
  std::vector<NestedArchive> nestedArchives_;
  std::optional<OffListEntry> offList_;
  std::size_t listed_ = 0;
  WrittenRanges written_;
  ByteClaims claims_;
  StreamControl control_;
  std::size_t index_ = 0;
  std::uint64_t position_ = 0;
  std::string entryName_;
};

// Inner folders first, so that stamping one does not change the time of
// the folder it is in after that was stamped. A time that cannot be set
// costs the time, never the folder.
void StampFolders(FolderTree& tree,
                  std::vector<std::pair<std::vector<std::string>, ExtractedMetadata>>& folders,
                  ArchiveReport& report) {
  std::stable_sort(folders.begin(), folders.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [parts, metadata] : folders) {
    std::int64_t when = 0;
    if (parts.empty() || !FolderTime(metadata, when)) continue;
    if (!tree.StampFolder(parts, when, metadata.hasMode, metadata.mode)) {
      std::string path;
      for (const std::string& part : parts) path += part + "/";
      report.notes.push_back("the time or mode of the folder " + path + " could not be set");
    }
  }
}

EntryReport Unreadable(std::uint64_t offset, const std::string& why) {
  EntryReport entry;
  entry.headerOffset = offset;
  entry.name = "(header at offset " + std::to_string(offset) + ")";
  entry.state = EntryState::kSkipped;
  entry.reason = why;
  return entry;
}

// Writes the report's summary beside the output; a failure there is noted
// in the report rather than ending anything.
void WriteSummary(ArchiveReport& report, const FolderHandle& destination, const std::string& stem,
                  OutputKind kind) {
  try {
    OutputFile file;
    file.Create(destination);
    const std::string text = platform::SystemLineEnds(FormatSummary(report, kind));
    file.Write(text.data(), text.size());
    const std::string name =
        stem + (kind == OutputKind::kRepair ? "_repair-report.txt" : "_extract-report.txt");
    report.summary = file.Commit([&](unsigned n) { return NumberedName(name, n + 1); });
  } catch (const WriteError& e) {
    if (report.error.empty())
      report.error = std::string("the summary was not written: ") + e.what();
  }
}

// Opens the archive and the destination, which is held open for the run: all
// output is made relative to it.
bool OpenSource(const platform::PathString& archive, const platform::PathString& destination,
                platform::ReadOnlyFile& file, FolderHandle& folder, ArchiveReport& report) {
  report.archive = archive;
  std::string error;
  if (!file.Open(archive, &error)) {
    report.error = "cannot open the archive: " + error;
    return false;
  }
  if (!folder.OpenNamed(destination, &error)) {
    report.error =
        "cannot open the destination folder " + platform::PathToUtf8(destination) + ": " + error;
    return false;
  }
  return true;
}

// The frame both outputs share: opens the archive and the destination, runs
// work(file, destination, stem, report), turns a refused write or a failed read into the report's
// error and writes the summary whatever happened.
template <typename Work>
ArchiveReport RunRecovery(const platform::PathString& archive,
                          const platform::PathString& destination, OutputKind kind, Work work) {
  ArchiveReport report;
  platform::ReadOnlyFile file;
  FolderHandle folder;
  if (!OpenSource(archive, destination, file, folder, report)) return report;
  const std::string stem = ArchiveStem(archive);
  try {
    work(file, folder, stem, report);
  } catch (const WriteError& e) {
    report.error = e.what();
  } catch (const platform::ReadError& e) {
    report.error = std::string("cannot read the archive: ") + e.what();
  }
  WriteSummary(report, folder, stem, kind);
  return report;
}

}  // namespace

ArchiveReport RepairArchive(const platform::PathString& archive,
                            std::vector<std::uint64_t> headerOffsets,
                            const platform::PathString& destination,
                            const RecoveryOptions& options) {
  return RunRecovery(
      archive, destination, OutputKind::kRepair,
      [&](platform::ReadOnlyFile& file, const FolderHandle& destinationFolder,
          const std::string& stem, ArchiveReport& report) {
        OutputFile out;
        out.Create(destinationFolder);
        ArchiveWriter writer(out);
        std::unique_ptr<FolderTree> partialTree;
        std::string partialName;
        FreeNames partialNames;
        EntryWalk walk(file, headerOffsets, options);
        // The entries are copied as they are: a check hands nothing on but
        // the stored data it read, which the copy writes instead of reading.
        // Stored data too long to keep is written behind its header as it is
        // read.
        DecodeAhead ahead(file, walk.offsets(), walk.evidence(), options.running, StreamsStoredData,
                          true);
        // Saving a damaged entry's data checks it a second time. That pass
        // searches with a budget of its own: paid from the first pass's, the
        // first damaged entries would pay twice and leave later ones none, as
        // extract, which checks once, would not.
        SearchBudget saveBudget(SearchBudgetFor(file.Length()));
        Evidence saveEvidence = walk.evidence();
        saveEvidence.budget = &saveBudget;

        // Damaged data goes to the partial folder, made when first needed.
        auto savePartial = [&](const LocalHeader& header, EntryReport& entry) {
          if (!partialTree) {
            FolderHandle partial =
                MakeFreeFolder(destinationFolder, stem + "_partial", &partialName);
            report.partial = partial.path();
            partialTree = std::make_unique<FolderTree>(std::move(partial));
          }
          std::vector<std::string> parts = SafeRelativePath(entry.name);
          if (parts.empty()) parts.push_back("unnamed");
          OutputFile data;
          const std::size_t mark = partialTree->Mark();
          try {
            const FolderHandle& inside = partialTree->Resolve(parts, parts.size() - 1);
            data.Create(inside);
            EntryOutput output;
            output.write = [&](const std::uint8_t* p, std::size_t n) { data.Write(p, n); };
            output.restart = [&] {
              data.Discard();
              data.Create(inside);
            };
            output.keep = [&](std::uint64_t length) { return data.KeepFirst(length); };
            const CheckedEntry again =
                walk.OffList() ? walk.CheckOffList(output)
                               : CheckEntry(file, header, saveEvidence, output, walk.control());
            if (again.stopped) report.stopped = true;
            if (again.stopped || again.bytesRecovered == 0) {
              data.Discard();
              partialTree->RemoveSince(mark);
              return;
            }
            entry.savedAs = partialNames.Commit(data, inside, parts.back());
            NoteSaved(again, entry);
          } catch (const PathError& e) {
            data.Discard();
            partialTree->RemoveSince(mark);
            partialTree->LetGo();
            entry.reason += std::string("; its data was not saved: ") + e.what();
          }
        };

        walk.Run(
            report,
            [&](const LocalHeader& header) -> std::uint64_t {
              StoredCopy read;
              const bool streamed = !walk.OffList() && StreamsStoredData(header);
              if (streamed) writer.BeginStream(header);
              const CheckedEntry checked =
                  walk.OffList()
                      ? walk.CheckOffList({})
                      : ahead.Take(
                            walk.index(), header, streamed ? writer.StreamOutput() : EntryOutput{},
                            walk.control(),
                            [&](std::uint64_t bytes) { walk.ReportWithinEntry(bytes); }, &read);
              if (checked.stopped) {
                report.stopped = true;
                return 0;
              }
              walk.Claim(checked);
              // The header as the data proved it: its name may be another.
              const LocalHeader& proved = checked.header;
              EntryReport entry;
              entry.headerOffset = header.headerOffset;
              entry.name = DecodeEntryName(proved.name, proved.flags & kFlagUtf8, proved.extra);
              entry.state = checked.state;
              entry.reason = checked.reason;
              entry.size = checked.state == EntryState::kDamaged ? header.uncompressedSize
                                                                 : checked.uncompressedSize;
              if (checked.state != EntryState::kSkipped &&
                  walk.written().Overlaps(proved.dataOffset, checked.dataEnd)) {
                entry.state = EntryState::kSkipped;
                entry.reason = kInsideWritten;
                if (streamed) writer.DropStream();
                Count(report, std::move(entry), false);
                return 0;
              }
              if (IsOverlappingChance(checked, walk.evidence())) {
                entry.state = EntryState::kSkipped;
                entry.reason = kOverlappingChance;
                if (streamed) writer.DropStream();
                Count(report, std::move(entry), false);
                return 0;
              }
              bool written = false;
              const auto metadata = [&] {
                return walk.witness().MetadataFor(header.headerOffset, proved.name, checked.crc);
              };
              if (streamed &&
                  writer.EndStream(checked, header.dataOffset, walk.control(), metadata())) {
                written = true;
              } else if (checked.state == EntryState::kVerified ||
                         checked.state == EntryState::kNotCheckable) {
                if (!writer.Add(checked, file, walk.control(), metadata(), &read)) {
                  report.stopped = true;
                  return 0;
                }
                written = true;
              } else if (checked.state == EntryState::kDamaged) {
                savePartial(checked.header, entry);
                if (report.stopped) return 0;
              }
              if (checked.state != EntryState::kSkipped) {
                walk.written().Add(proved.dataOffset, checked.dataEnd);
              }
              entry.dataEnd = checked.dataEnd;
              Count(report, std::move(entry), written);
              return checked.extentEnd;
            },
            [&](std::uint64_t offset, const std::string& why) {
              Count(report, Unreadable(offset, why), false);
            });

        // A partial folder whose every entry was refused holds nothing; it is
        // closed first, as Windows removes no folder that is held open.
        if (partialTree) {
          partialTree.reset();
          destinationFolder.RemoveEmptyFolder(partialName);
          if (!destinationFolder.Has(partialName)) report.partial.clear();
        }
        NoteMissingParts(file, walk.witness(), report);
        if (report.stopped) {
          out.Discard();
        } else if (writer.Count() > 0) {
          if (walk.witness().hasArchiveComment()) {
            writer.SetArchiveComment(walk.witness().archiveComment());
          }
          writer.Finish();
          report.output =
              out.Commit([&](unsigned n) { return NumberedName(stem + "_repaired.zip", n + 1); });
        }
      });
}

ArchiveReport ExtractArchive(const platform::PathString& archive,
                             std::vector<std::uint64_t> headerOffsets,
                             const platform::PathString& destination,
                             const RecoveryOptions& options) {
  return RunRecovery(
      archive, destination, OutputKind::kExtract,
      [&](platform::ReadOnlyFile& file, const FolderHandle& destinationFolder,
          const std::string& stem, ArchiveReport& report) {
        FolderHandle output = MakeFreeFolder(destinationFolder, stem);
        report.output = output.path();
        FolderTree tree(std::move(output));
        FreeNames names;
        EntryWalk walk(file, headerOffsets, options);
        DecodeAhead ahead(
            file, walk.offsets(), walk.evidence(), options.running,
            [&walk](const LocalHeader& h) { return !IsFolderEntry(h, walk.witness()); });
        // Folder entries get their times once everything inside is written.
        std::vector<std::pair<std::vector<std::string>, ExtractedMetadata>> folderStamps;
        walk.Run(
            report,
            [&](const LocalHeader& listed) -> std::uint64_t {
              LocalHeader header = listed;
              EntryReport entry;
              entry.headerOffset = header.headerOffset;
              std::vector<std::string> parts;
              bool folderEntry = false;
              const FolderHandle* folder = nullptr;
              OutputFile data;
              EntryOutput output;
              CheckedEntry checked;
              std::size_t mark = tree.Mark();
              // Why the file system refused the entry's path: then it is
              // still checked, so that its extent is known, and skipped.
              std::string refused;
              std::string linkTarget;  // the data's start, for a link entry
              // Drops the entry's unfinished file and the folders made for it.
              const auto unwrite = [&] {
                data.Discard();
                tree.RemoveSince(mark);
              };
              // A file's folders are made on its first byte, the file no
              // sooner: most candidates in a damaged archive write none, and
              // making and removing a file for each costs more than its check.
              bool opened = false;
              // The name is decoded once, when a path or the report needs it:
              // the report lists only so many entries that wrote nothing.
              bool named = false;
              const auto name = [&]() -> const std::string& {
                if (!named) {
                  entry.name = DecodeEntryName(header.name, header.flags & kFlagUtf8, header.extra);
                  named = true;
                }
                return entry.name;
              };
              const auto count = [&](bool written) {
                if (IsListed(report, entry, written)) name();
                // Each caller returns right after: the entry is done with.
                Count(report, std::move(entry), written);
              };
              const auto refuse = [&](const PathError& e) {
                refused = e.what();
                data.Discard();
                opened = false;
                tree.RemoveSince(mark);
                tree.LetGo();
              };
              // The file is made when its bytes outgrow memory, or at its
              // commit: a small one is then made whole under its name.
              const auto open = [&] {
                if (opened || !refused.empty()) return opened;
                try {
                  parts = SafeRelativePath(name());
                  if (parts.empty()) parts.push_back("unnamed");
                  folder = &tree.Resolve(parts, parts.size() - 1);
                  data.Defer(*folder);
                  opened = true;
                } catch (const PathError& e) {
                  refuse(e);
                }
                return opened;
              };
              // Where the data proves the header's name or extra field length
              // wrong, or a central record gives back a damaged name, the
              // entry is written again under the name proved.
              for (int attempt = 0; attempt < 2; ++attempt) {
                mark = tree.Mark();
                refused.clear();
                opened = false;
                named = false;
                entry.name.clear();
                folderEntry = IsFolderEntry(header, walk.witness());
                output = EntryOutput{};
                if (folderEntry) {
                  parts = SafeRelativePath(name());
                  try {
                    folder = &tree.Resolve(parts, parts.size());
                  } catch (const PathError& e) {
                    refused = e.what();
                    tree.RemoveSince(mark);
                  }
                }
                linkTarget.clear();
                if (!folderEntry) {
                  // After a refused path the data is still checked, unwritten.
                  output.write = [&](const std::uint8_t* p, std::size_t n) {
                    if (!open()) return;
                    try {
                      data.Write(p, n);
                    } catch (const PathError& e) {
                      refuse(e);
                      return;
                    }
                    KeepLinkTarget(linkTarget, p, n);
                  };
                  output.restart = [&] {
                    data.Discard();
                    opened = false;
                    linkTarget.clear();
                  };
                  output.keep = [&](std::uint64_t length) {
                    // A refused path writes nothing at all: nothing to drop.
                    if (!opened) return length == 0 || !refused.empty();
                    if (!data.KeepFirst(length)) return false;
                    if (linkTarget.size() > length) linkTarget.resize(length);
                    return true;
                  };
                }
                if (walk.OffList()) {
                  checked = walk.CheckOffList(output);
                } else if (attempt == 0) {
                  checked = ahead.Take(walk.index(), header, output, walk.control(),
                                       [&](std::uint64_t bytes) { walk.ReportWithinEntry(bytes); });
                } else {
                  checked = CheckEntry(file, header, walk.evidence(), output, walk.control());
                }
                if (checked.stopped || attempt == 1 ||
                    (checked.header.dataOffset == header.dataOffset &&
                     checked.header.name == header.name)) {
                  break;
                }
                unwrite();
                header = checked.header;
              }
              if (checked.stopped) {
                report.stopped = true;
                unwrite();
                return 0;
              }
              walk.Claim(checked);
              entry.state = checked.state;
              entry.reason = checked.reason;
              entry.size = checked.state == EntryState::kVerified ? checked.uncompressedSize
                                                                  : header.uncompressedSize;
              const bool hasData =
                  checked.state == EntryState::kVerified ||
                  (checked.state == EntryState::kDamaged && checked.bytesRecovered > 0);
              if (hasData && walk.written().Overlaps(header.dataOffset, checked.dataEnd)) {
                entry.state = EntryState::kSkipped;
                entry.reason = kInsideWritten;
                unwrite();
                count(false);
                return 0;
              }
              if (IsOverlappingChance(checked, walk.evidence())) {
                entry.state = EntryState::kSkipped;
                entry.reason = kOverlappingChance;
                unwrite();
                count(false);
                return 0;
              }
              const ExtractedMetadata metadata = MetadataToExtract(
                  header,
                  walk.witness().MetadataFor(header.headerOffset, header.name, checked.crc));
              if (refused.empty()) {
                try {
                  if (folderEntry) {
                    entry.savedAs = folder->path();
                    folderStamps.emplace_back(parts, metadata);
                  } else if (checked.state == EntryState::kVerified && open()) {
                    ApplyToFile(metadata, data);
                    if (metadata.symbolicLink && FolderHandle::MakesLinks() &&
                        linkTarget.size() == checked.uncompressedSize &&
                        LinkStaysInside(linkTarget)) {
                      data.Discard();
                      entry.savedAs = MakeFreeLink(*folder, parts.back(), linkTarget);
                    } else {
                      entry.savedAs = names.Commit(data, *folder, parts.back());
                      if (metadata.symbolicLink) {
                        report.notes.push_back(LinkWrittenAsFile(name()));
                      }
                    }
                  } else if (checked.state == EntryState::kDamaged && checked.bytesRecovered > 0 &&
                             open()) {
                    NoteSaved(checked, entry);
                    entry.savedAs = names.Commit(data, *folder, parts.back() + ".partial");
                  } else {
                    if (checked.state == EntryState::kNotCheckable) {
                      // Its data is whole: a repair keeps it for a tool that
                      // has the password.
                      entry.reason += (checked.header.flags & kFlagEncrypted)
                                          ? ", not extracted; a repaired archive keeps it whole"
                                          : ", not extracted";
                    }
                    unwrite();
                  }
                } catch (const PathError& e) {
                  refused = e.what();
                  unwrite();
                  tree.LetGo();
                }
              }
              if (!refused.empty()) {
                entry.state = EntryState::kSkipped;
                entry.reason = "the file system refused its path: " + refused;
                entry.bytesSaved = 0;
                entry.savedAs.clear();
              }
              if (hasData) walk.written().Add(header.dataOffset, checked.dataEnd);
              entry.dataEnd = checked.dataEnd;
              count(entry.state == EntryState::kVerified);
              return checked.extentEnd;
            },
            [&](std::uint64_t offset, const std::string& why) {
              Count(report, Unreadable(offset, why), false);
            });
        StampFolders(tree, folderStamps, report);
        NoteMissingParts(file, walk.witness(), report);
      });
}

}  // namespace recover
