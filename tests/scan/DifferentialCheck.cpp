/*
 * Checks the real scan engines against the reference engines over the same bytes, naming the first
 * difference. The signature check computes the reference once and compares both the plain and the
 * handed-over signature run with it; the block check gives both block scans the same start, end
 * and stopAfter. Fatal assertions return only from the helper they are in, so a caller that must
 * stop checks HasFatalFailure.
 */
#include "DifferentialCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "ReferenceEngines.h"

namespace {

// Any unit at or above 0x80 prints as '?', so two names that differ only there print alike though
// SameRecord tells them apart.
std::string Text(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  return out;
}

std::string Describe(const RecoveredEntry& entry) {
  std::ostringstream text;
  text << "'" << Text(entry.szFileName) << "' " << entry.dwCompressedSize << "/"
       << entry.dwUncompressedSize << " @" << entry.ullDataOffset << " [" << entry.wDosDate << " "
       << entry.wDosTime << "]";
  return text.str();
}

// Entries match when these six fields agree, the same six Describe prints.
bool SameRecord(const RecoveredEntry& a, const RecoveredEntry& b) {
  return a.wDosDate == b.wDosDate && a.wDosTime == b.wDosTime &&
         a.dwCompressedSize == b.dwCompressedSize && a.dwUncompressedSize == b.dwUncompressedSize &&
         a.szFileName == b.szFileName && a.ullDataOffset == b.ullDataOffset;
}

}  // namespace

namespace {

void ExpectSameRun(const SignatureRun& actual, const ReferenceSignatureResult& expected,
                   const std::string& label) {
  ASSERT_TRUE(actual.ok) << label << ": " << actual.error;
  EXPECT_EQ(actual.headerOffsets, expected.headerOffsets) << label;
  // The count is asserted before the loop so indexing actual by expected's size stays in range;
  // the loop stops at the first differing entry.
  ASSERT_EQ(actual.entries.size(), expected.entries.size()) << label;
  for (std::size_t i = 0; i < expected.entries.size(); ++i) {
    ASSERT_TRUE(SameRecord(actual.entries[i], expected.entries[i]))
        << label << ", entry " << i << ": " << Describe(actual.entries[i]) << " instead of "
        << Describe(expected.entries[i]);
  }
}

}  // namespace

void ExpectSameSignatureScan(const Bytes& bytes, const std::string& label) {
  const ReferenceSignatureResult expected = ReferenceFindLocalHeaders(bytes);
  ExpectSameRun(RunSignatureScan(bytes), expected, label);
  bool vectorEmpty = false;
  ExpectSameRun(RunSignatureScanHandedOver(bytes, &vectorEmpty), expected,
                label + " (handed over)");
  EXPECT_TRUE(vectorEmpty) << label;
}

void ExpectSameBlockScan(const Bytes& bytes, const ZipRunOptions& options,
                         const std::string& label) {
  const ReferenceZipResult expected =
      ReferenceZipScan(bytes, options.start, options.end, options.stopAfter);
  const ZipRun actual = RunZipScan(bytes, options);
  EXPECT_EQ(actual.result, expected.result) << label;
  EXPECT_EQ(actual.headerOffsets, expected.headerOffsets) << label;
  // Messages are compared up to the shorter list first, so a difference inside them is reported
  // before a mismatch in count.
  const std::size_t common = std::min(actual.messages.size(), expected.messages.size());
  for (std::size_t i = 0; i < common; ++i) {
    ASSERT_TRUE(actual.messages[i] == expected.messages[i])
        << label << ", message " << i << ": " << Describe(actual.messages[i]) << " instead of "
        << Describe(expected.messages[i]);
  }
  ASSERT_EQ(actual.messages.size(), expected.messages.size()) << label;
}

void ExpectSameAsReference(const Bytes& bytes, const std::string& label) {
  ExpectSameSignatureScan(bytes, label);
  ExpectSameBlockScan(bytes, {}, label);
}
