#include "fuzz/RecoveryFuzz.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "fuzz/FuzzFile.h"
#include "recover/Recovery.h"

namespace fs = std::filesystem;

namespace fuzz {
namespace {

bool Inside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_normal().lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

class Scratch {
 public:
  Scratch() {
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
    std::string pattern = (base / "qzr-fuzz-out-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot create the scratch folder");
    root_ = pattern;
    destination_ = root_ / "dest";
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const { return root_; }
  const fs::path& destination() const { return destination_; }
  void Empty() {
    std::error_code error;
    fs::remove_all(destination_, error);
    fs::create_directory(destination_, error);
    if (error) Fail("cannot empty the scratch folder");
  }

 private:
  fs::path root_;
  fs::path destination_;
};

}  // namespace

void RunRecovery(const std::uint8_t* data, std::size_t size, RecoveryOutput output) {
  static FuzzFile file;
  static Scratch scratch;
  file.Write(data, size);
  scratch.Empty();
  const fs::path& destination = scratch.destination();
  // No header offsets from a scan: the stage's own whole-file search finds them.
  const recover::ArchiveReport report =
      output == RecoveryOutput::kRepair
          ? recover::RepairArchive(file.Path(), {}, destination.native())
          : recover::ExtractArchive(file.Path(), {}, destination.native());

  std::size_t unlisted = 0;
  for (const auto& group : report.groups) unlisted += group.second.unlisted;
  Check(report.verified + report.damaged + report.notCheckable + report.skipped ==
            report.entries.size() + unlisted,
        "every entry is counted once");
  Check(report.entries.size() + unlisted + report.ignored == report.candidatesFound,
        "every candidate is an entry or counted as not one");
  std::uint64_t claimedUntil = 0;
  for (const recover::ByteSpan& span : report.unclaimed) {
    Check(span.length > 0 && span.offset >= claimedUntil && span.offset + span.length <= size,
          "unclaimed spans are separate, in order and inside the archive");
    claimedUntil = span.offset + span.length + 1;
  }
  Check(report.entriesRecovered <= report.verified + report.notCheckable,
        "only verified or unchecked entries count as recovered");
  Check(!report.summary.empty() && fs::is_regular_file(report.summary), "the summary is written");
  std::set<fs::path> saved;
  for (const recover::EntryReport& entry : report.entries) {
    if (!entry.savedAs.empty()) {
      Check(Inside(entry.savedAs, destination), "every file lies inside the destination");
      Check(fs::exists(fs::symlink_status(entry.savedAs)), "every file reported exists");
      saved.insert(fs::path(entry.savedAs).lexically_normal());
    }
  }
  std::size_t besideDestination = 0;
  for (const auto& item : fs::directory_iterator(scratch.root())) {
    (void)item;
    ++besideDestination;
  }
  Check(besideDestination == 1, "nothing is written beside the destination");
  for (const auto& item : fs::recursive_directory_iterator(destination)) {
    Check(!item.is_symlink(), "no link is made");
    // An entry may itself be named like a temporary file; only one the report
    // does not name is left over.
    Check(!item.is_regular_file() || item.path().filename().string().compare(0, 5, ".qzr-") != 0 ||
              saved.count(item.path().lexically_normal()) != 0,
          "no temporary file is left");
  }
}

}  // namespace fuzz
