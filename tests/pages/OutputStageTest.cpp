// The output stage behind the output page, run without a page: several
// archives into one folder or beside each, the observer's reports.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pages/OutputStage.h"
#include "tests/pages/GuiHarness.h"
#include "tests/recover/RecoverFixtures.h"

namespace fs = std::filesystem;

namespace {

Bytes TwoEntries(const std::string& text) {
  Bytes archive = EntryBytes({"first.txt", TextBytes(text), 8});
  const Bytes second = EntryBytes({"second.txt", TextBytes(text + text), 0});
  archive.insert(archive.end(), second.begin(), second.end());
  return archive;
}

TEST(OutputStageTest, ArchivesOfOneNameInOneFolderNeverReplaceEachOther) {
  gui_test::ScratchFolder sources, out;
  const std::wstring a = sources.MakeFolder(L"a") + L"\\same.zip";
  const std::wstring b = sources.MakeFolder(L"b") + L"\\same.zip";
  WriteBytes(a, TwoEntries("from a"));
  WriteBytes(b, TwoEntries("from b"));
  for (ScanMode mode : {ScanMode::kStandard, ScanMode::kAdvanced}) {
    const OutputJob job{{a, b}, mode, out.Path()};
    std::vector<std::size_t> started;
    std::vector<std::wstring> names;
    OutputObserver observer;
    observer.archiveStarted = [&](std::size_t index, std::size_t count, const std::wstring&) {
      EXPECT_EQ(count, 2u);
      started.push_back(index);
    };
    observer.entryStarted = [&](const std::wstring& name) { names.push_back(name); };
    const OutputSummary summary = RunOutputStage(job, nullptr, observer);
    EXPECT_EQ(started, (std::vector<std::size_t>{0, 1}));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), L"first.txt");
    ASSERT_EQ(summary.reports.size(), 2u);
    EXPECT_EQ(summary.verified, 4u);
    EXPECT_FALSE(summary.stopped);
    EXPECT_NE(summary.reports[0].output, summary.reports[1].output);
  }
  const std::map<std::string, std::string> tree = Tree(out.Path());
  EXPECT_EQ(tree.at("same/first.txt"), "from a");
  EXPECT_EQ(tree.at("same (2)/first.txt"), "from b");
  EXPECT_EQ(tree.count("same_repaired.zip"), 1u);
  EXPECT_EQ(tree.count("same_repaired (2).zip"), 1u);
}

TEST(OutputStageTest, OwnFoldersAndArchivesThatCannotBeHandledAreNamed) {
  gui_test::ScratchFolder sources;
  const std::wstring good = sources.MakeFolder(L"good") + L"\\ok.zip";
  WriteBytes(good, TwoEntries("fine"));
  const std::wstring noise = sources.MakeFile(L"noise.zip", std::string(4096, '\xAA'));
  const std::wstring missing = sources.Path() + L"missing.zip";
  const OutputJob job{{good, noise, missing}, ScanMode::kStandard, L""};
  const OutputSummary summary = RunOutputStage(job, nullptr, {});
  ASSERT_EQ(summary.reports.size(), 3u);
  EXPECT_TRUE(fs::exists(fs::path(sources.Path()) / "good" / "ok_repaired.zip"));
  EXPECT_FALSE(summary.reports[1].error.empty());
  EXPECT_FALSE(summary.reports[2].error.empty());
  EXPECT_EQ(summary.archivesDone, 1u);
  EXPECT_EQ(summary.archivesFailed, 2u);
  const std::wstring text = SummaryText(job, summary);
  EXPECT_NE(text.find(L"Repaired 1 of 3 archive(s); 2 failed:\nnoise.zip: "), std::wstring::npos)
      << text;
  EXPECT_NE(text.find(L"\nmissing.zip: "), std::wstring::npos);
  const std::wstring goodFolder = sources.Path() + L"good";
  EXPECT_NE(text.find(L"The output is beside the archive, in " + goodFolder + L"\n"),
            std::wstring::npos)
      << text;
  EXPECT_EQ(OutputFolder(job, summary), goodFolder);
}

TEST(OutputStageTest, AFolderNamedLikeAnArchiveFailsAndNothingIsOffered) {
  gui_test::ScratchFolder sources, out;
  const std::wstring folder = sources.MakeFolder(L"folder.zip");
  for (ScanMode mode : {ScanMode::kStandard, ScanMode::kAdvanced}) {
    const OutputJob job{{folder}, mode, out.Path()};
    const OutputSummary summary = RunOutputStage(job, nullptr, {});
    const std::wstring text = SummaryText(job, summary);
    const std::wstring verb = mode == ScanMode::kStandard ? L"Repaired" : L"Extracted";
    EXPECT_EQ(text.rfind(verb + L" 0 of 1 archive(s); 1 failed:\nfolder.zip: ", 0), 0u) << text;
    EXPECT_EQ(text.find(L"Entries"), std::wstring::npos) << text;
    EXPECT_EQ(text.find(L"The output is"), std::wstring::npos) << text;
    EXPECT_EQ(OutputFolder(job, summary), L"");
  }
}

// The end message from the figures alone: what it says of the entries and
// of the folders beside the archives.
TEST(OutputStageTest, TheEndMessageSaysWhatHappened) {
  auto done = [](const std::wstring& archive, std::size_t verified, std::size_t listed) {
    recover::ArchiveReport r;
    r.archive = archive;
    r.output = archive + L".out";
    r.verified = verified;
    r.entriesListed = listed;
    return r;
  };
  struct Case {
    const char* what;
    std::vector<recover::ArchiveReport> reports;
    std::wstring destination;
    std::vector<std::wstring> said;
    std::vector<std::wstring> unsaid;
  };
  const std::vector<Case> cases = {
      {"the recovery stage found one entry more than the scan listed",
       {done(L"C:\\in\\a.zip", 5, 4)},
       L"D:\\out",
       {L"Extracted 1 of 1 archive(s).\n", L"\n5 entries: 4 the scan listed and 1 more it found.\n",
        L"Entries verified: 5\n", L"The output is in D:\\out\n"},
       {L"failed"}},
      {"as many entries as listed",
       {done(L"C:\\in\\a.zip", 1, 1)},
       L"",
       {L"\n1 entry.\n", L"The output is beside the archive, in C:\\in\n"},
       {L"more it found"}},
      {"five folders: three named, two counted; one folder named once",
       {done(L"C:\\1\\a.zip", 1, 1), done(L"C:\\2\\a.zip", 1, 1), done(L"c:\\2\\b.zip", 1, 1),
        done(L"C:\\3\\a.zip", 1, 1), done(L"C:\\4\\a.zip", 1, 1), done(L"C:\\5\\a.zip", 1, 1)},
       L"",
       {L"Extracted 6 of 6 archive(s).\n",
        L"The output is beside each archive, in:\nC:\\1\nC:\\2\nC:\\3\nand 2 more folders\n"},
       {L"C:\\4", L"c:\\2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OutputJob job;
    job.mode = ScanMode::kAdvanced;
    job.destination = c.destination;
    OutputSummary summary;
    for (const recover::ArchiveReport& r : c.reports) {
      job.archives.push_back(r.archive);
      summary.reports.push_back(r);
      summary.verified += r.verified;
      summary.entriesListed += r.entriesListed;
      ++summary.archivesDone;
    }
    const std::wstring text = SummaryText(job, summary);
    for (const std::wstring& s : c.said) EXPECT_NE(text.find(s), std::wstring::npos) << text;
    for (const std::wstring& s : c.unsaid) EXPECT_EQ(text.find(s), std::wstring::npos) << text;
  }
}

TEST(OutputStageTest, AClearedFlagEndsTheRunBeforeTheNextArchive) {
  gui_test::ScratchFolder sources, out;
  const std::wstring archive = sources.Path() + L"one.zip";
  WriteBytes(archive, TwoEntries("x"));
  std::atomic<std::int32_t> running{1};
  OutputObserver observer;
  observer.archiveStarted = [&](std::size_t, std::size_t, const std::wstring&) { running = 0; };
  const OutputSummary summary =
      RunOutputStage({{archive, archive}, ScanMode::kAdvanced, out.Path()}, &running, observer);
  EXPECT_TRUE(summary.stopped);
  EXPECT_EQ(summary.reports.size(), 1u);
  EXPECT_NE(
      SummaryText({{archive, archive}, ScanMode::kAdvanced, out.Path()}, summary).find(L"stopped"),
      std::wstring::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(out.Path()), fs::directory_iterator()), 0);
}

}  // namespace
