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
  const std::wstring text = SummaryText(job, summary);
  EXPECT_NE(text.find(L"Repaired 3 of 3 archive(s)."), std::wstring::npos);
  EXPECT_NE(text.find(L"The output is in the folder of each archive."), std::wstring::npos);
  EXPECT_NE(text.find(L"noise.zip: "), std::wstring::npos);
  EXPECT_NE(text.find(L"missing.zip: "), std::wstring::npos);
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
