// Folders another program changes under the output: links where folders of
// ours are expected, before the run or between two of its steps, made at a
// chosen moment through the output stage's test seams.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "RecoverFixtures.h"
#include "recover/OutputSeams.h"
#include "recover/Recovery.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

using Listing = std::map<std::string, std::string>;

const char* const kOutsideOwn = "outside's own";

// Every name below root, links not followed: relative path -> content,
// "<folder>", "<link>", or "<report>" for the summary, whose text is tested
// elsewhere.
Listing ListBelow(const fs::path& root) {
  Listing listing;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    // Lexically: fs::relative would resolve the links.
    const std::string rel = item.path().lexically_relative(root).generic_u8string();
    if (item.is_symlink()) {
      listing[rel] = "<link>";
    } else if (item.is_directory()) {
      listing[rel] = "<folder>";
    } else if (rel.find("_extract-report") != std::string::npos) {
      listing[rel] = "<report>";
    } else {
      const Bytes b = ReadBytes(item.path());
      listing[rel] = std::string(b.begin(), b.end());
    }
  }
  return listing;
}

// A link at link to target (a folder when folder). libstdc++ makes no links
// on Windows: there the system call itself, which needs no privilege in
// developer mode.
void MakeLink(const fs::path& target, const fs::path& link, bool folder = true) {
#ifdef _WIN32
  const DWORD flags =
      (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  DWORD code = 0;
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) code = GetLastError();
  // Wine answers success and makes nothing.
  if (code == 0 && GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
    code = ERROR_NOT_SUPPORTED;
  }
  if (code != 0) {
    throw fs::filesystem_error("cannot make a link", link, target,
                               std::error_code(static_cast<int>(code), std::system_category()));
  }
#else
  if (folder) {
    fs::create_directory_symlink(target, link);
  } else {
    fs::create_symlink(target, link);
  }
#endif
}

// Clears the seams whatever the test's outcome.
struct SeamsCleared {
  ~SeamsCleared() {
    recover::seams::folderOpened = nullptr;
    recover::seams::beforePublish = nullptr;
#ifndef _WIN32
    recover::seams::onlyLastFallback = false;
#endif
  }
};

class HostileFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root() / "dest");
    fs::create_directories(root() / "outside");
    WriteBytes(root() / "outside" / "keep.txt", TextBytes(kOutsideOwn));
    WriteBytes(archive(), bytes_);
  }
  const fs::path& root() const { return dir_.path(); }
  fs::path archive() const { return root() / "archive.zip"; }
  // The root's listing without the archive itself.
  Listing Layout() const {
    Listing listing = ListBelow(root());
    listing.erase("archive.zip");
    return listing;
  }
  // Links are what these tests set up; Wine cannot make Windows links.
  bool LinksWork() {
    try {
      MakeLink(root() / "outside", root() / "probe");
    } catch (const fs::filesystem_error& e) {
      linksMissing_ = "no link to a folder can be made here: " + e.code().message();
      return false;
    }
    fs::remove(root() / "probe");
    return true;
  }
  recover::ArchiveReport Extract(const std::string& destination) {
    return recover::ExtractArchive(archive().native(), SignatureOffsets(bytes_),
                                   (root() / destination).native());
  }
  // Where the report says each entry went, relative to the root; empty for
  // one not written.
  std::vector<std::string> SavedAs(const recover::ArchiveReport& report) const {
    std::vector<std::string> saved;
    for (const recover::EntryReport& entry : report.entries) {
      saved.push_back(entry.savedAs.empty()
                          ? std::string()
                          : fs::path(entry.savedAs).lexically_relative(root()).generic_u8string());
    }
    return saved;
  }

  TempDir dir_;
  SeamsCleared seams_;
  std::string linksMissing_;
  const Bytes bytes_ = Archive({Entry("a.txt", "a"), Entry("sub/b.txt", "b"),
                                Entry("sub/c.txt", "c"), Entry("sub/deeper/d.txt", "d")});
};

// What another program does to the root: before the run, or when the
// folder at a path (relative to the root) is opened for the nth time.
struct Interference {
  std::function<void(const fs::path& root)> beforeRun;
  std::string folder = {};
  int opening = 1;
  std::function<void(const fs::path& root)> onOpened = {};
};

struct HostileCase {
  const char* what;
  const char* destination;  // as named, relative to the root
  Interference interference;
  Listing layout;                    // the root afterwards, links not followed
  std::vector<std::string> savedAs;  // per entry, relative to the root
  std::vector<std::size_t> refused;  // entries reported as not written
};

// The output folder's content when every entry went where it was meant to.
Listing Entries(const std::string& folder) {
  return {{folder, "<folder>"},
          {folder + "/a.txt", "a"},
          {folder + "/sub", "<folder>"},
          {folder + "/sub/b.txt", "b"},
          {folder + "/sub/c.txt", "c"},
          {folder + "/sub/deeper", "<folder>"},
          {folder + "/sub/deeper/d.txt", "d"}};
}

Listing Merged(std::initializer_list<Listing> parts) {
  Listing all;
  for (const Listing& part : parts) all.insert(part.begin(), part.end());
  return all;
}

const Listing kUntouched = {
    {"dest", "<folder>"}, {"outside", "<folder>"}, {"outside/keep.txt", kOutsideOwn}};

void Link(const fs::path& root, const std::string& at) { MakeLink(root / "outside", root / at); }

std::vector<HostileCase> HostileCases() {
  std::vector<HostileCase> cases = {
      {"the destination named is a link to a folder: the user's choice, followed",
       "linked",
       {[](const fs::path& root) {
         fs::create_directories(root / "real");
         MakeLink(root / "real", root / "linked");
       }},
       Merged({kUntouched,
               Entries("real/archive"),
               {{"linked", "<link>"},
                {"real", "<folder>"},
                {"real/archive_extract-report.txt", "<report>"}}}),
       {"linked/archive/a.txt", "linked/archive/sub/b.txt", "linked/archive/sub/c.txt",
        "linked/archive/sub/deeper/d.txt"},
       {}},
      {"links named like the output folder and the summary, made before the run",
       "dest",
       {[](const fs::path& root) {
         Link(root, "dest/archive");
         MakeLink(root / "outside" / "report.txt", root / "dest" / "archive_extract-report.txt",
                  false);
       }},
       Merged({kUntouched,
               Entries("dest/archive (2)"),
               {{"dest/archive", "<link>"},
                {"dest/archive_extract-report.txt", "<link>"},
                {"dest/archive_extract-report (2).txt", "<report>"}}}),
       {"dest/archive (2)/a.txt", "dest/archive (2)/sub/b.txt", "dest/archive (2)/sub/c.txt",
        "dest/archive (2)/sub/deeper/d.txt"},
       {}},
      {"a file and a link where a needed folder would go",
       "dest",
       {nullptr, "dest/archive", 1,
        [](const fs::path& root) {
          WriteBytes(root / "dest/archive/sub", TextBytes("not a folder"));
          Link(root, "dest/archive/sub (2)");
        }},
       Merged({kUntouched,
               {{"dest/archive", "<folder>"},
                {"dest/archive/a.txt", "a"},
                {"dest/archive/sub", "not a folder"},
                {"dest/archive/sub (2)", "<link>"},
                {"dest/archive/sub (3)", "<folder>"},
                {"dest/archive/sub (3)/b.txt", "b"},
                {"dest/archive/sub (3)/c.txt", "c"},
                {"dest/archive/sub (3)/deeper", "<folder>"},
                {"dest/archive/sub (3)/deeper/d.txt", "d"},
                {"dest/archive_extract-report.txt", "<report>"}}}),
       {"dest/archive/a.txt", "dest/archive/sub (3)/b.txt", "dest/archive/sub (3)/c.txt",
        "dest/archive/sub (3)/deeper/d.txt"},
       {}},
#ifndef _WIN32
      // Windows holds these folders: the race cannot happen there (below).
      {"the output folder moved away and a link put in its place once it is open",
       "dest",
       {nullptr, "dest/archive", 1,
        [](const fs::path& root) {
          fs::rename(root / "dest/archive", root / "dest/moved");
          Link(root, "dest/archive");
        }},
       Merged({kUntouched,
               Entries("dest/moved"),
               {{"dest/archive", "<link>"}, {"dest/archive_extract-report.txt", "<report>"}}}),
       // Named as they were made; the folder then moved with them.
       {"dest/archive/a.txt", "dest/archive/sub/b.txt", "dest/archive/sub/c.txt",
        "dest/archive/sub/deeper/d.txt"},
       {}},
      {"an inner folder moved away and a link put in its place while the run goes on",
       "dest",
       {nullptr, "dest/archive/sub/deeper", 1,
        [](const fs::path& root) {
          fs::rename(root / "dest/archive/sub", root / "dest/archive/sub.moved");
          Link(root, "dest/archive/sub");
        }},
       // The folders made stay open for the run: what goes into them after
       // the swap goes where they went, never through the link.
       Merged({kUntouched,
               {{"dest/archive", "<folder>"},
                {"dest/archive/a.txt", "a"},
                {"dest/archive/sub", "<link>"},
                {"dest/archive/sub.moved", "<folder>"},
                {"dest/archive/sub.moved/b.txt", "b"},
                {"dest/archive/sub.moved/c.txt", "c"},
                {"dest/archive/sub.moved/deeper", "<folder>"},
                {"dest/archive/sub.moved/deeper/d.txt", "d"},
                {"dest/archive_extract-report.txt", "<report>"}}}),
       {"dest/archive/a.txt", "dest/archive/sub/b.txt", "dest/archive/sub/c.txt",
        "dest/archive/sub/deeper/d.txt"},
       {}},
      {"a new folder removed and a link put in its place before its file is made",
       "dest",
       {nullptr, "dest/archive/sub", 1,
        [](const fs::path& root) {
          fs::remove(root / "dest/archive/sub");
          Link(root, "dest/archive/sub");
        }},
       Merged({kUntouched,
               {{"dest/archive", "<folder>"},
                {"dest/archive/a.txt", "a"},
                {"dest/archive/sub", "<link>"},
                {"dest/archive/sub (2)", "<folder>"},
                {"dest/archive/sub (2)/c.txt", "c"},
                {"dest/archive/sub (2)/deeper", "<folder>"},
                {"dest/archive/sub (2)/deeper/d.txt", "d"},
                {"dest/archive_extract-report.txt", "<report>"}}}),
       {"dest/archive/a.txt", "", "dest/archive/sub (2)/c.txt",
        "dest/archive/sub (2)/deeper/d.txt"},
       {1}},
#endif
  };
  return cases;
}

TEST_F(HostileFolder, NothingIsWrittenThroughALinkAndTheReportSaysWhereEachEntryWent) {
  if (!LinksWork()) GTEST_SKIP() << linksMissing_;

  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root() / "dest");
    fs::create_directories(root() / "dest");
    for (const auto& item : fs::directory_iterator(root())) {
      const std::string name = item.path().filename().string();
      if (name != "dest" && name != "outside" && name != "archive.zip") fs::remove_all(item);
    }
    const Interference& act = c.interference;
    if (act.beforeRun) act.beforeRun(root());
    int openings = 0;
    recover::seams::folderOpened = [&](const platform::PathString& folder) {
      if (act.onOpened && fs::path(folder) == root() / act.folder && ++openings == act.opening) {
        act.onOpened(root());
      }
    };
    const recover::ArchiveReport report = Extract(c.destination);
    recover::seams::folderOpened = nullptr;

    ASSERT_TRUE(report.error.empty()) << report.error;
    EXPECT_EQ(Layout(), c.layout);
    EXPECT_EQ(SavedAs(report), c.savedAs);
    ASSERT_EQ(report.entries.size(), 4u);
    for (std::size_t i = 0; i < report.entries.size(); ++i) {
      const bool refused = std::find(c.refused.begin(), c.refused.end(), i) != c.refused.end();
      EXPECT_EQ(report.entries[i].state,
                refused ? recover::EntryState::kSkipped : recover::EntryState::kVerified)
          << report.entries[i].name << ": " << report.entries[i].reason;
      if (refused) {
        EXPECT_EQ(report.entries[i].reason.rfind("the file system refused its path: ", 0), 0u)
            << report.entries[i].reason;
      }
    }
  }
}

TEST_F(HostileFolder, TheRepairsPartialFolderFollowsNoLinkEither) {
  if (!LinksWork()) GTEST_SKIP() << linksMissing_;
  Bytes bytes = Archive({Entry("sub/x.txt", "damaged")});
  bytes[14] ^= 0xFF;  // its CRC-32: the data goes to the partial folder
  WriteBytes(archive(), bytes);
  recover::seams::folderOpened = [&](const platform::PathString& folder) {
    if (fs::path(folder) == root() / "dest/archive_partial")
      Link(root(), "dest/archive_partial/sub");
  };
  const recover::ArchiveReport report =
      recover::RepairArchive(archive().native(), {0}, (root() / "dest").native());
  ASSERT_TRUE(report.error.empty()) << report.error;
  ASSERT_EQ(report.damaged, 1u);
  EXPECT_EQ(SavedAs(report), std::vector<std::string>{"dest/archive_partial/sub (2)/x.txt"});
  Listing layout = Layout();
  EXPECT_EQ(layout.erase("dest/archive_repair-report.txt"), 1u);
  EXPECT_EQ(layout, Merged({kUntouched,
                            {{"dest/archive_partial", "<folder>"},
                             {"dest/archive_partial/sub", "<link>"},
                             {"dest/archive_partial/sub (2)", "<folder>"},
                             {"dest/archive_partial/sub (2)/x.txt", "damaged"}}}));
}

#ifdef _WIN32
// Every folder on the way to a file being written is held: nobody can move
// it away or remove it to put a link in its place.
TEST_F(HostileFolder, AFolderHeldForItsChildrenCannotBeMovedOrRemoved) {
  std::vector<std::string> refusals;
  recover::seams::folderOpened = [&](const platform::PathString& opened) {
    const fs::path folder(opened);
    if (folder != root() / "dest/archive/sub/deeper") return;
    // The folder just made (still empty) and every one above it.
    for (const fs::path& held :
         {folder, folder.parent_path(), folder.parent_path().parent_path(), root() / "dest"}) {
      const std::wstring moved = held.native() + L".moved";
      if (MoveFileExW(held.c_str(), moved.c_str(), 0)) continue;
      if (RemoveDirectoryW(held.c_str())) continue;
      refusals.push_back(fs::relative(held, root()).generic_u8string());
    }
  };
  const recover::ArchiveReport report = Extract("dest");
  ASSERT_TRUE(report.AllVerified()) << report.error;
  EXPECT_EQ(refusals, (std::vector<std::string>{"dest/archive/sub/deeper", "dest/archive/sub",
                                                "dest/archive", "dest"}));
  EXPECT_EQ(Layout(), Merged({kUntouched,
                              Entries("dest/archive"),
                              {{"dest/archive_extract-report.txt", "<report>"}}}));
}
#endif

#ifndef _WIN32
// A finished file takes its name without replacing anything: a small one is
// made under it exclusively, one through a temporary file is renamed without
// replacing, and where neither an atomic no-replace rename nor hard links
// exist, takes the name by first holding it as an empty file of its own.
// Names taken before the run, a link among them, and one taken by another
// run between the check and the publishing all stay as they were.
TEST_F(HostileFolder, PublishingReplacesNothingAndLosesNothing) {
  for (bool lastFallback : {false, true}) {
    SCOPED_TRACE(lastFallback ? "the last fallback" : "made under its name");
    fs::remove_all(root() / "dest");
    fs::create_directories(root() / "dest");
    const Bytes bytes = Archive({Entry("x.txt", "one"), Entry("x.txt", "two"),
                                 Entry("x.txt", "three"), Entry("y.txt", "y")});
    WriteBytes(archive(), bytes);
    WriteBytes(root() / "dest/archive_extract-report.txt", TextBytes("old report"));
    recover::seams::onlyLastFallback = lastFallback;
    recover::seams::folderOpened = [&](const platform::PathString& folder) {
      if (fs::path(folder) != root() / "dest/archive") return;
      WriteBytes(root() / "dest/archive/x.txt", TextBytes("theirs"));
      MakeLink(root() / "outside/target.txt", root() / "dest/archive/x (2).txt", false);
    };
    bool tookOne = false;
    recover::seams::beforePublish = [&](const platform::PathString& file) {
      if (tookOne || fs::path(file) != root() / "dest/archive/x (4).txt") return;
      tookOne = true;
      WriteBytes(file, TextBytes("another run's"));
    };
    const recover::ArchiveReport report = recover::ExtractArchive(
        archive().native(), SignatureOffsets(bytes), (root() / "dest").native());

    ASSERT_TRUE(report.AllVerified()) << report.error;
    EXPECT_TRUE(tookOne);
    EXPECT_EQ(SavedAs(report),
              (std::vector<std::string>{"dest/archive/x (3).txt", "dest/archive/x (5).txt",
                                        "dest/archive/x (6).txt", "dest/archive/y.txt"}));
    EXPECT_EQ(fs::path(report.summary), root() / "dest/archive_extract-report (2).txt");
    Listing layout = Layout();
    EXPECT_EQ(layout.erase("dest/archive_extract-report (2).txt"), 1u);
    EXPECT_EQ(layout, Merged({kUntouched,
                              {{"dest/archive", "<folder>"},
                               {"dest/archive/x.txt", "theirs"},
                               {"dest/archive/x (2).txt", "<link>"},
                               {"dest/archive/x (3).txt", "one"},
                               {"dest/archive/x (4).txt", "another run's"},
                               {"dest/archive/x (5).txt", "two"},
                               {"dest/archive/x (6).txt", "three"},
                               {"dest/archive/y.txt", "y"},
                               {"dest/archive_extract-report.txt", "<report>"}}}));
    EXPECT_EQ(ReadBytes(root() / "dest/archive_extract-report.txt"), TextBytes("old report"));
  }
}
#endif

}  // namespace
