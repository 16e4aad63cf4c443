#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecoverFixtures.h"
#include "recover/EntryName.h"

namespace {

using recover::DecodeEntryName;
using recover::NumberedName;
using recover::SafeRelativePath;

TEST(DecodeEntryName, FollowsTheUtf8FlagAndCodePage437) {
  struct Case {
    std::string raw;
    bool utf8;
    std::string expected;
  };
  const Case cases[] = {
      {"plain/name.txt", false, "plain/name.txt"},
      {"caf\x82.txt", false, "caf\xC3\xA9.txt"},            // 0x82 is e-acute in 437
      {"\x81\x9A\xE1", false, "\xC3\xBC\xC3\x9C\xC3\x9F"},  // u-umlaut, U-umlaut, sharp s
      {"\xFF", false, "\xC2\xA0"},                          // no-break space
      {"caf\xC3\xA9.txt", true, "caf\xC3\xA9.txt"},
      {"caf\xC3\xA9.txt", false, "caf\xE2\x94\x9C\xE2\x8C\x90.txt"},  // the same bytes as 437
      {"bad\xC3(", true, "bad\xEF\xBF\xBD("},                         // a cut sequence
      {"\xC0\xAF", true, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong "/" stays no slash
      {"\xED\xA0\x80", true, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeEntryName(c.raw, c.utf8), c.expected) << c.raw;
  }
}

TEST(DecodeEntryName, TakesAUnicodePathBlockThatBelongsToTheName) {
  const std::string raw = "caf\x82.txt";  // the local code page's bytes
  const std::string unicode = "caf\xC3\xA9 \xE4\xB8\x96.txt";
  const auto block = [&](std::uint32_t nameCrc) {
    std::string b = "\x75\x70";
    const std::size_t size = 1 + 4 + unicode.size();
    b += static_cast<char>(size);
    b += static_cast<char>(size >> 8);
    b += '\x01';
    for (int i = 0; i < 4; ++i) b += static_cast<char>(nameCrc >> (8 * i));
    return b + unicode;
  };
  const std::uint32_t crc = Crc32(Bytes(raw.begin(), raw.end()));
  const std::string other("\x0A\x00\x02\x00zz", 6);  // another block before it
  EXPECT_EQ(DecodeEntryName(raw, false, other + block(crc)), unicode);
  // A block written for another name (the name was changed later) is ignored.
  EXPECT_EQ(DecodeEntryName(raw, false, block(crc ^ 1)), "caf\xC3\xA9.txt");
  // A block cut short is ignored.
  EXPECT_EQ(DecodeEntryName(raw, false, block(crc).substr(0, 7)), "caf\xC3\xA9.txt");
}

TEST(SafeRelativePath, KeepsEveryHostileNameInsideTheDestination) {
  using Parts = std::vector<std::string>;
  struct Case {
    std::string name;
    Parts expected;
  };
  const Case cases[] = {
      {"dir/sub/file.txt", {"dir", "sub", "file.txt"}},
      {"dir\\sub\\file.txt", {"dir", "sub", "file.txt"}},
      {"../../x", {"x"}},
      {"a/../../b", {"a", "b"}},
      {"/etc/passwd", {"etc", "passwd"}},
      {"C:\\Windows\\x", {"Windows", "x"}},
      {"c:x", {"c_x"}},
      {"\\\\server\\share\\f", {"server", "share", "f"}},
      {"././/a", {"a"}},
      {"CON", {"_CON"}},
      {"dir/nul.txt", {"dir", "_nul.txt"}},
      {"com1", {"_com1"}},
      {"LPT9.log", {"_LPT9.log"}},
      {"CONSOLE", {"CONSOLE"}},
      {"a<b>c:d\"e|f?g*h", {"a_b_c_d_e_f_g_h"}},
      {"tab\there\x01", {"tab_here_"}},
      {"trailing. . ", {"trailing"}},
      {"...", {}},
      {"../", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SafeRelativePath(c.name), c.expected) << c.name;
  }
}

TEST(SafeRelativePath, CutsOverlongPartsKeepingTheExtensionAndWholeCharacters) {
  std::string longName;
  for (int i = 0; i < 200; ++i) longName += "\xC3\xA9";  // 400 bytes
  const auto parts = SafeRelativePath("d/" + longName + ".txt");
  ASSERT_EQ(parts.size(), 2u);
  const std::string& cut = parts[1];
  EXPECT_LE(cut.size(), 240u);
  EXPECT_EQ(cut.substr(cut.size() - 4), ".txt");
  // Only whole two-byte characters before the extension.
  EXPECT_EQ((cut.size() - 4) % 2, 0u);
  EXPECT_EQ(recover::DecodeEntryName(cut, true), cut);
}

TEST(EscapeControls, NoNameForgesALineOrDrivesTheTerminal) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain caf\xC3\xA9.txt", "plain caf\xC3\xA9.txt"},
      {"a\nverified: fake.txt", "a\\x0averified: fake.txt"},
      {"\x1b[31mred\r\x7F", "\\x1b[31mred\\x0d\\x7f"},
      {"c1 \xC2\x9B"
       "2J",
       "c1 \\u009b2J"},
      {"\xC2\xA0 kept", "\xC2\xA0 kept"},
      // A name that spells an escape is told apart from one.
      {"dir\\x0a", "dir\\\\x0a"},
      {"C:\\Windows\\a", "C:\\Windows\\a"},
      {"bad\xFF", "bad\xFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recover::EscapeControls(c.in), c.out) << c.in;
  }
}

TEST(NumberedName, NumbersBeforeTheExtension) {
  EXPECT_EQ(NumberedName("a.txt", 1), "a.txt");
  EXPECT_EQ(NumberedName("a.txt", 2), "a (2).txt");
  EXPECT_EQ(NumberedName("archive.tar.gz", 3), "archive.tar (3).gz");
  EXPECT_EQ(NumberedName("README", 2), "README (2)");
  EXPECT_EQ(NumberedName(".hidden", 2), ".hidden (2)");
}

}  // namespace
