// Filling lost positions from the runs of the entry's known text.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "recover/DeflateBlock.h"
#include "recover/LostByteInference.h"
#include "recover/NgramModel.h"
#include "recover/SalvageTail.h"
#include "recover/TrigramModel.h"
#include "recover/TrigramNarrowing.h"

namespace {

std::string Words(const std::vector<std::string>& words, std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += words[random() % words.size()] + ' ';
  text.resize(size);
  return text;
}

TEST(LostByteNarrowing, LongRunsTellApartWordsTheTrigramsCannot) {
  // A lost first letter: every trigram it stands in is " bx", " cx", "bxx"
  // or "cxx"; only the last letter, four on, tells which.
  const std::vector<std::string> words = {"bxxxd", "cxxxe", "fxxd", "gxxe"};
  const std::string known = Words(words, 512 * 1024, 1);
  recover::TrigramModel trigrams;
  recover::NgramModel runs;
  for (const char c : known) {
    trigrams.Add(static_cast<std::uint8_t>(c));
    runs.Add(static_cast<std::uint8_t>(c));
  }
  const std::string truth = Words(words, recover::kDeflateWindow, 2);
  std::vector<std::uint16_t> cells;
  recover::LostPositions lost(recover::kDeflateWindow);
  for (std::size_t i = 0; i < truth.size(); ++i) {
    cells.push_back(static_cast<std::uint16_t>(recover::kUnknownBase + i));
    if (i == 0 || truth[i - 1] != ' ') lost.Fill(i, static_cast<std::uint8_t>(truth[i]));
  }
  recover::TrigramNarrowing narrowing(trigrams, runs, cells);
  const std::size_t filled = narrowing.Narrow(std::vector<bool>(recover::kDeflateWindow), lost);
  EXPECT_GT(filled, 0u);
  for (std::size_t i = 0; i < truth.size(); ++i) {
    ASSERT_TRUE(lost.Known(i)) << i;
    ASSERT_EQ(lost.Value(i), static_cast<std::uint8_t>(truth[i])) << i;
  }
}

}  // namespace
