// The file list page's folder search and duplicate set on their own: which
// files a search finds, in which order, how it stops, and what it never
// enters; and which paths the set takes for the same.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pages/FoldedPaths.h"
#include "pages/FolderSearch.h"
#include "tests/pages/GuiHarness.h"

namespace {

using Paths = std::vector<std::wstring>;

// The search as a plain recursive walk, to compare orders with.
void WalkRecursively(const std::wstring& folder, Paths& found) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (name != L"." && name != L"..") WalkRecursively(folder + L"\\" + name, found);
    } else if (HasExtension(name, L"zip")) {
      found.push_back(folder + L"\\" + name);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

Paths Search(
    const std::wstring& folder, std::function<bool()> keepGoing = [] { return true; }) {
  Paths found;
  int count = 0;
  const int result = FolderSearch(std::move(keepGoing)).Search(folder, L"zip", found, count);
  EXPECT_EQ(result, static_cast<int>(found.size()));
  EXPECT_EQ(count, static_cast<int>(found.size()));
  return found;
}

// A.ZIP, b.Zip, c.zip.bak, zip, d, e.zip\inside.zip and two levels below.
class SearchTree : public testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* name : {L"A.ZIP", L"b.Zip", L"c.zip.bak", L"zip", L"d"}) {
      m_tree.MakeFile(name);
    }
    m_tree.MakeFolder(L"e.zip");
    m_tree.MakeFile(L"e.zip\\inside.zip");
    m_tree.MakeFolder(L"nested");
    m_tree.MakeFolder(L"nested\\deeper");
    m_tree.MakeFile(L"nested\\deeper\\low.zip");
    m_tree.MakeFile(L"nested\\mid.ZiP");
    m_tree.MakeFile(L"nested\\notes.txt");
  }
  std::wstring Root() const { return m_tree.Path().substr(0, m_tree.Path().size() - 1); }

  gui_test::ScratchFolder m_tree;
};

TEST_F(SearchTree, ListsArchivesOfAnyLetterCaseAndSearchesIntoFoldersNamedLikeOne) {
  const Paths found = Search(Root());
  const std::wstring root = Root() + L"\\";
  Paths sorted = found;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (Paths{root + L"A.ZIP", root + L"b.Zip", root + L"e.zip\\inside.zip",
                           root + L"nested\\deeper\\low.zip", root + L"nested\\mid.ZiP"}));
  Paths expected;
  WalkRecursively(Root(), expected);
  EXPECT_EQ(found, expected) << "not in the order the file system lists the tree";
}

TEST_F(SearchTree, StopAtAnyStepEndsWithWhatWasFoundBefore) {
  const Paths all = Search(Root());
  int stepsInFullRun = 0;
  Search(Root(), [&] { return ++stepsInFullRun, true; });
  for (int stopAt = 1; stopAt <= stepsInFullRun; ++stopAt) {
    int asked = 0;
    bool askedAfterStop = false;
    const Paths found = Search(Root(), [&] {
      ++asked;
      if (asked > stopAt + 8) askedAfterStop = true;  // more than the open folders
      return asked < stopAt;
    });
    ASSERT_LE(found.size(), all.size()) << stopAt;
    EXPECT_TRUE(std::equal(found.begin(), found.end(), all.begin())) << "stop at " << stopAt;
    EXPECT_FALSE(askedAfterStop) << "the search went on after a stop at " << stopAt;
  }
  EXPECT_TRUE(Search(Root(), [] { return false; }).empty());
}

TEST_F(SearchTree, NeverEntersALinkToAFolderAbove) {
  const std::wstring link = Root() + L"\\nested\\loop";
  // Wine answers the call with success but makes nothing.
  const bool made = CreateSymbolicLinkW(link.c_str(), Root().c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
  const DWORD attributes = GetFileAttributesW(link.c_str());
  if (!made || attributes == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "this system made no directory link";
  }
  ASSERT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  Paths found = Search(Root());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found.size(), 5u);
  EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
}

TEST(FolderSearchTest, FindsAnArchiveAtTheBottomOfAVeryDeepTree) {
  gui_test::ScratchFolder scratch;
  std::wstring folder = scratch.Path() + L"d";
  int depth = 0;
  for (; depth < 200 && CreateDirectoryW(folder.c_str(), nullptr); ++depth) folder += L"\\d";
  ASSERT_GE(depth, 60) << "the system made only " << depth << " nested folders";
  folder.resize(folder.size() - 2);
  const std::wstring archive = folder + L"\\bottom.zip";
  HANDLE file = CreateFileW(archive.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_EQ(Search(scratch.Path() + L"d"), Paths{archive}) << depth << " levels";
}

TEST(FolderSearchTest, ListsEachSetOfVolumesOnceByItsFirstPartThere) {
  gui_test::ScratchFolder scratch;
  // a: whole; b: its first part lost; c: beside its own .zip; d.zip.01: two
  // digits only, no volume.
  for (const wchar_t* name : {L"a.zip.001", L"a.zip.002", L"a.zip.003", L"b.zip.002", L"b.zip.003",
                              L"c.zip", L"c.zip.001", L"d.zip.01", L"e.zipx.001"}) {
    scratch.MakeFile(name);
  }
  const std::wstring root = scratch.Path().substr(0, scratch.Path().size() - 1);
  Paths found = Search(root);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (Paths{root + L"\\a.zip.001", root + L"\\b.zip.002", root + L"\\c.zip"}));
}

TEST(FolderSearchTest, AFolderThatCannotBeReadHoldsNothing) {
  gui_test::ScratchFolder scratch;
  EXPECT_TRUE(Search(scratch.Path() + L"missing").empty());
}

TEST(FolderSearchTest, ExtensionIsTheTextAfterTheLastDot) {
  struct Case {
    const wchar_t* name;
    bool matches;
  };
  const Case cases[] = {{L"a.zip", true},   {L"A.ZIP", true},     {L"b.Zip", true},
                        {L".zip", true},    {L"x.tar.zip", true}, {L"c.zip.bak", false},
                        {L"zip", false},    {L"d", false},        {L"a.zi", false},
                        {L"a.zipx", false}, {L"a.", false},       {L"a.\u017Aip", false}};
  for (const Case& c : cases) EXPECT_EQ(HasExtension(c.name, L"zip"), c.matches) << c.name;
}

TEST(FoldedPathsTest, FoldsOnlyTheLettersAToZ) {
  struct Case {
    const wchar_t* listed;
    const wchar_t* candidate;
    bool same;
  };
  const Case cases[] = {
      {L"C:\\Dir\\A.ZIP", L"c:\\dir\\a.zip", true},
      {L"C:\\x\\@[`{.zip", L"C:\\x\\@[`{.zip", true},
      {L"C:\\x\\\u00C9t\u00E9.zip", L"C:\\x\\\u00E9t\u00E9.zip", false},  // É and é differ
      {L"C:\\x\\\u0130.zip", L"C:\\x\\i.zip", false},
      {L"C:\\x\\a.zip", L"C:\\x\\a.zip ", false},
      {L"C:\\x\\a.zip", L"C:\\x\\\\a.zip", false},
  };
  for (const Case& c : cases) {
    FoldedPaths paths;
    paths.Add(c.listed);
    EXPECT_EQ(paths.Contains(c.candidate), c.same) << c.listed << L" / " << c.candidate;
    EXPECT_EQ(FoldAsciiCase(c.listed) == FoldAsciiCase(c.candidate),
              _wcsicmp(c.listed, c.candidate) == 0)
        << "differs from the C library for " << c.candidate;
  }
}

TEST(FoldedPathsTest, FollowsAddsAndRemovals) {
  FoldedPaths paths;
  paths.Add(L"C:\\a.zip");
  paths.Add(L"C:\\b.zip");
  paths.Add(L"C:\\B.ZIP");
  EXPECT_EQ(paths.Size(), 3u);
  paths.Remove(L"c:\\b.zip");
  EXPECT_TRUE(paths.Contains(L"C:\\b.Zip")) << "one of two rows alike is still listed";
  paths.Remove(L"C:\\B.zip");
  EXPECT_FALSE(paths.Contains(L"C:\\b.zip"));
  paths.Remove(L"C:\\never.zip");
  EXPECT_TRUE(paths.Contains(L"C:\\A.zip"));
  paths.Clear();
  EXPECT_FALSE(paths.Contains(L"C:\\a.zip"));
  EXPECT_EQ(paths.Size(), 0u);
}

}  // namespace
