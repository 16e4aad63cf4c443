#include <gtest/gtest.h>

#include "platform/Path.h"

namespace {

// Written with '/' and turned into the system's own spelling.
platform::PathString P(const std::string& text) {
#ifdef _WIN32
  platform::PathString path(text.begin(), text.end());
  for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
  return path;
#else
  return text;
#endif
}

TEST(PathTest, BaseNameFolderAndJoinAgree) {
  struct Case {
    const char* path;
    const char* base;
    const char* folder;
  };
  const Case cases[] = {
      {"a.zip", "a.zip", "."},         {"/a.zip", "a.zip", "/"}, {"d/a.zip", "a.zip", "d"},
      {"/d/e/a.zip", "a.zip", "/d/e"}, {"d/", "", "d"},          {"", "", "."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::BaseName(P(c.path)), P(c.base)) << c.path;
    EXPECT_EQ(platform::BaseNameUtf8(P(c.path)), c.base) << c.path;
    EXPECT_EQ(platform::FolderOf(P(c.path)), P(c.folder)) << c.path;
  }
  EXPECT_EQ(platform::JoinPath(P("d"), P("a.zip")), P("d/a.zip"));
  EXPECT_EQ(platform::JoinPath(P("d/"), P("a.zip")), P("d/a.zip"));
  EXPECT_EQ(platform::JoinPath(P("/"), P("a.zip")), P("/a.zip"));
  EXPECT_EQ(platform::JoinPath(P(""), P("a.zip")), P("a.zip"));
}

#ifdef _WIN32
TEST(PathTest, WindowsTakesBothSeparatorsAndKeepsTheDriveRoot) {
  EXPECT_EQ(platform::BaseName(L"C:\\d/a.zip"), L"a.zip");
  EXPECT_EQ(platform::FolderOf(L"C:\\d/a.zip"), L"C:\\d");
  EXPECT_EQ(platform::FolderOf(L"C:\\a.zip"), L"C:\\");
  EXPECT_EQ(platform::JoinPath(L"C:\\", L"a.zip"), L"C:\\a.zip");
  EXPECT_EQ(platform::JoinPath(L"C:/d/", L"a.zip"), L"C:/d/a.zip");
}
#else
TEST(PathTest, PosixBackslashIsPartOfTheName) {
  EXPECT_EQ(platform::BaseName("d/a\\b.zip"), "a\\b.zip");
  EXPECT_EQ(platform::FolderOf("a\\b.zip"), ".");
}
#endif

}  // namespace
