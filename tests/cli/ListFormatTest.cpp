// The output pieces of `ziprepair list`, checked in-process so that the
// Windows builds check them too.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/Json.h"
#include "cli/ListFormat.h"
#include "cli/Utf8.h"

namespace cli {
namespace {

platform::PathString Native(const std::string& ascii) {
  return platform::PathString(ascii.begin(), ascii.end());
}

TEST(JsonStringTest, EscapesWhatJsonRequiresAndKeepsTheRest) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", R"("")"},
      {"a/b.txt", R"("a/b.txt")"},
      {R"(dir\sub\"q".txt)", R"("dir\\sub\\\"q\".txt")"},
      {std::string("\x01\x1f\b\f\n\r\t", 7), R"("\u0001\u001f\b\f\n\r\t")"},
      {"caf\xC3\xA9\x7F", "\"caf\xC3\xA9\\u007f\""},
      {"c1 \xC2\x85 \xC2\x9B", R"("c1 \u0085 \u009b")"},
      // Never invalid UTF-8, whatever came in.
      {"bad\xFF\xC3(", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD(\""},
      {"real \xEF\xBF\xBD", "\"real \xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.in), c.out) << c.in;
  }
}

TEST(JsonStringTest, PathsThatAreNotUtf8MapBackToTheirBytesOrUnits) {
#ifdef _WIN32
  const std::wstring path = L"C:\\d\\\xD800x\xD83D\xDE00";
  EXPECT_EQ(JsonPath(path), R"("C:\\d\\\ud800x)"
                            "\xF0\x9F\x98\x80\"");
#else
  EXPECT_EQ(JsonPath("/tmp/caf\xE9/\xC3\xA9\n"), R"("/tmp/caf\udce9/)"
                                                 "\xC3\xA9"
                                                 R"(\n")");
  EXPECT_EQ(JsonPath("\xFF\xC3("), R"("\udcff\udcc3(")");
#endif
}

TEST(Utf8Test, WidenedNameBytesBecomeTheirCodePoints) {
  EXPECT_EQ(Utf16ToUtf8(u"caf\u00E9 \u00FF\u0080"), "caf\xC3\xA9 \xC3\xBF\xC2\x80");
  EXPECT_EQ(Utf16ToUtf8(u"\u20AC\U0001F600"), "\xE2\x82\xAC\xF0\x9F\x98\x80");
  // Lone surrogates cannot be written as UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

TEST(Utf8Test, MalformedBytesBecomeReplacementCharacters) {
  const struct {
    std::string in;
    std::size_t count;
  } cases[] = {
      {"abc", 3},          {"caf\xC3\xA9", 4},
      {"\xE9t\xE9", 3},     // Latin-1 bytes: each stands alone
      {"\xC0\xAF", 2},      // overlong "/"
      {"\xED\xA0\x80", 3},  // encoded surrogate
      {"\xF0\x9F\x98", 3},  // cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodePointCount(c.in), c.count) << c.in;
  }
#ifndef _WIN32
  EXPECT_EQ(PathToUtf8("\xE9.zip"), "\xEF\xBF\xBD.zip");
#endif
}

TEST(ParseArgsTest, AcceptsBothValueFormsAndOperandsAnywhere) {
  const std::vector<OptionSpec> known = {{"mode", true}, {"quiet", false}};
  const ParsedArgs parsed =
      ParseArgs({Native("a.zip"), Native("--mode"), Native("advanced"), Native("--quiet"),
                 Native("-"), Native("--mode=standard"), Native("--"), Native("--quiet")},
                known);
  EXPECT_EQ(parsed.options.at("mode"), "standard");
  EXPECT_TRUE(parsed.Has("quiet"));
  EXPECT_EQ(parsed.operands,
            (std::vector<platform::PathString>{Native("a.zip"), Native("-"), Native("--quiet")}));
}

TEST(ParseArgsTest, RejectsWrongCommandLines) {
  const std::vector<OptionSpec> known = {{"mode", true}, {"quiet", false}};
  const std::vector<std::vector<std::string>> cases = {
      {"--mode"}, {"--quiet=yes"}, {"--verbose"}, {"-q"}, {"a.zip", "--Mode", "standard"}};
  for (const auto& words : cases) {
    Args args;
    for (const auto& w : words) {
      args.push_back(Native(w));
    }
    EXPECT_THROW(ParseArgs(args, known), UsageError) << words.front();
  }
  EXPECT_THROW(RequireOneOf("mode", "fast", {"standard", "advanced"}), UsageError);
  EXPECT_EQ(RequireOneOf("mode", "advanced", {"standard", "advanced"}), "advanced");
}

ArchiveReport Report(ScanMode mode, bool ok, std::vector<ListedEntry> entries) {
  ArchiveReport report{"x/a.zip", mode, {}, {}};
  report.listing.ok = ok;
  report.listing.entries = std::move(entries);
  if (!ok) {
    report.listing.error = "read error at offset 4096";
  }
  return report;
}

// Monday, March 05, 2012 02:15:30 PM as a local header holds it.
constexpr std::uint16_t kDate = (32 << 9) | (3 << 5) | 5;
constexpr std::uint16_t kTime = (14 << 11) | (15 << 5) | 15;

std::string Collected(void (*write)(const ArchiveReport&, const TextOut&),
                      const ArchiveReport& report) {
  std::string text;
  write(report, [&](std::string_view piece) { text += piece; });
  return text;
}
std::string TableText(const ArchiveReport& report) { return Collected(WriteTable, report); }
std::string TsvRows(const ArchiveReport& report) { return Collected(WriteTsvRows, report); }
std::string JsonArchive(const ArchiveReport& report) { return Collected(WriteJsonArchive, report); }

TEST(ListFormatTest, JsonCarriesEveryFieldOfTheMode) {
  EXPECT_EQ(JsonArchive(Report(ScanMode::kStandard, true,
                               {{u"a/b.txt", 12, 34, 0, 0, 0},
                                {u"big\u00E9", 4294967296LL, 6442450944LL, 0, 0, 0}})),
            R"({"path":"x/a.zip","mode":"standard","ok":true,"entries":[)"
            R"({"name":"a/b.txt","compressed_size":12,"uncompressed_size":34},)"
            "{\"name\":\"big\xC3\xA9\",\"compressed_size\":4294967296,"
            R"("uncompressed_size":6442450944}]})");
  EXPECT_EQ(JsonArchive(Report(ScanMode::kAdvanced, true,
                               {{u"a\\b\"\x01", 4294967295LL, 0, kDate, kTime, 37}})),
            R"({"path":"x/a.zip","mode":"advanced","ok":true,"entries":[)"
            R"({"name":"a\\b\"\u0001","compressed_size":4294967295,"uncompressed_size":0,)"
            R"("date_time":"Monday, March 05, 2012 02:15:30 PM ","data_offset":37}]})");
  EXPECT_EQ(JsonArchive(Report(ScanMode::kStandard, false, {{u"a", 1, 2, 0, 0, 0}})),
            R"({"path":"x/a.zip","mode":"standard","ok":false,)"
            R"("error":"read error at offset 4096","entries":[)"
            R"({"name":"a","compressed_size":1,"uncompressed_size":2}]})");
}

TEST(ListFormatTest, TsvEscapesSoEveryEntryStaysOneLine) {
  EXPECT_EQ(TsvHeader(ScanMode::kStandard), "archive\tname\tcompressed_size\tuncompressed_size\n");
  EXPECT_EQ(TsvHeader(ScanMode::kAdvanced),
            "archive\tname\tcompressed_size\tuncompressed_size\tdate_time\tdata_offset\n");
  EXPECT_EQ(TsvRows(Report(ScanMode::kAdvanced, true,
                           {{u"d\\t\tx\ny\r\x1b\u0085\u00E9", 1, 2, kDate, kTime, 99}})),
            "x/a.zip\td\\\\t\\tx\\ny\\r\\x1B\\x85\xC3\xA9\t1\t2\t"
            "Monday, March 05, 2012 02:15:30 PM \t99\n");
}

TEST(ListFormatTest, TableAlignsColumnsAndCountsRows) {
  EXPECT_EQ(TableText(Report(
                ScanMode::kStandard, true,
                {{u"\u00E9.txt", 5, 1234567, 0, 0, 0}, {u"long/name.bin", 100, 7, 0, 0, 0}})),
            "x/a.zip (Standard Mode)\n"
            "FILENAME       COMPRESSED_SIZE  UNCOMPRESSED_SIZE\n"
            "\xC3\xA9.txt                        5            1234567\n"
            "long/name.bin              100                  7\n"
            "Total number of files found: 2\n");
  EXPECT_EQ(TableText(Report(ScanMode::kAdvanced, true, {{u"a\x1b[2J\\b", 1, 2, kDate, kTime, 0}})),
            "x/a.zip (Advanced Mode)\n"
            "FILENAME  COMPRESSED_SIZE  UNCOMPRESSED_SIZE  DATE TIME\n"
            "a?[2J\\b                 1                  2  Monday, March 05, 2012 02:15:30 PM \n"
            "Total number of files found: 1\n");
  EXPECT_EQ(TableText(Report(ScanMode::kStandard, false, {})),
            "x/a.zip (Standard Mode)\nRecovery process aborted: read error at offset 4096\n");
}

}  // namespace
}  // namespace cli
