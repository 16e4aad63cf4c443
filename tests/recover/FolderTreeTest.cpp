// The folders made for entries are opened once for a run, within a bound on
// how many stay open, and the files written through them land where their
// names say whichever folders had to be opened again.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "RecoverFixtures.h"
#include "recover/FolderTree.h"
#include "recover/OutputFile.h"
#include "recover/OutputSeams.h"

namespace fs = std::filesystem;

namespace {

// Writes text as parts' file through the tree.
void WriteThrough(recover::FolderTree& tree, const std::vector<std::string>& parts,
                  const std::string& text) {
  recover::OutputFile file;
  const recover::FolderHandle& folder = tree.Resolve(parts, parts.size() - 1);
  file.Create(folder);
  file.Write(text.data(), text.size());
  file.Commit([&](unsigned) { return parts.back(); });
}

struct OpeningsCounted {
  explicit OpeningsCounted(std::map<std::string, int>& counts) {
    recover::seams::folderOpened = [&counts](const platform::PathString& folder) {
      ++counts[fs::path(folder).filename().u8string()];
    };
  }
  ~OpeningsCounted() { recover::seams::folderOpened = nullptr; }
};

TEST(FolderTree, FoldersAreOpenedOnceAndAgainOnlyPastTheBound) {
  // Entries cycling through three folders, as an archive written in that
  // order asks: with room for all three nothing is opened twice; with room
  // for two the least recently used is closed and opened again from its
  // parent, and every file still lands in its own folder.
  const std::vector<std::vector<std::string>> paths = {{"a", "x", "1.txt"}, {"b", "2.txt"},
                                                       {"a", "y", "3.txt"}, {"a", "x", "4.txt"},
                                                       {"b", "5.txt"},      {"a", "y", "6.txt"}};
  struct Case {
    std::size_t mostHeld;
    std::map<std::string, int> openings;
  };
  for (const Case& c : {Case{8, {{"a", 1}, {"b", 1}, {"x", 1}, {"y", 1}}},
                        Case{2, {{"a", 4}, {"b", 2}, {"x", 2}, {"y", 2}}}}) {
    SCOPED_TRACE(c.mostHeld);
    TempDir dir;
    recover::FolderHandle root;
    std::string error;
    ASSERT_TRUE(root.OpenNamed(dir.path().native(), &error)) << error;
    std::map<std::string, int> openings;
    {
      OpeningsCounted counted(openings);
      recover::FolderTree tree(std::move(root), c.mostHeld);
      for (std::size_t i = 0; i < paths.size(); ++i) {
        WriteThrough(tree, paths[i], std::to_string(i + 1));
      }
    }
    EXPECT_EQ(openings, c.openings);
    EXPECT_EQ(Tree(dir.path()), (std::map<std::string, std::string>{{"a", "<folder>"},
                                                                    {"a/x", "<folder>"},
                                                                    {"a/y", "<folder>"},
                                                                    {"b", "<folder>"},
                                                                    {"a/x/1.txt", "1"},
                                                                    {"a/x/4.txt", "4"},
                                                                    {"a/y/3.txt", "3"},
                                                                    {"a/y/6.txt", "6"},
                                                                    {"b/2.txt", "2"},
                                                                    {"b/5.txt", "5"}}));
  }
}

TEST(FolderTree, FoldersMadeForAnEntryNotWrittenAreRemovedAndForgotten) {
  TempDir dir;
  recover::FolderHandle root;
  std::string error;
  ASSERT_TRUE(root.OpenNamed(dir.path().native(), &error)) << error;
  recover::FolderTree tree(std::move(root));
  WriteThrough(tree, {"a", "1.txt"}, "1");
  const std::size_t mark = tree.Mark();
  tree.Resolve({"a", "b", "c", "2.txt"}, 3);
  EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/c"));
  tree.RemoveSince(mark);
  EXPECT_FALSE(fs::exists(dir.path() / "a/b"));
  // Made again, not taken from what was held.
  WriteThrough(tree, {"a", "b", "c", "3.txt"}, "3");
  tree.LetGo();
  WriteThrough(tree, {"a", "4.txt"}, "4");
  EXPECT_EQ(Tree(dir.path()), (std::map<std::string, std::string>{{"a", "<folder>"},
                                                                  {"a/b", "<folder>"},
                                                                  {"a/b/c", "<folder>"},
                                                                  {"a/1.txt", "1"},
                                                                  {"a/4.txt", "4"},
                                                                  {"a/b/c/3.txt", "3"}}));
}

}  // namespace
