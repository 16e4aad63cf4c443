// The context index answers each lookup with what the text learnt so far
// follows that context with: the lookups it remembers never outlive a byte
// learnt after them, nor stand in for another context's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "recover/LostByteInference.h"

namespace {

using recover::ContextIndex;

// The context of the kContextBytes bytes ending at end, the latest lowest.
std::uint64_t ContextBefore(const std::string& text, std::size_t end) {
  std::uint64_t context = 0;
  for (std::size_t i = end - ContextIndex::kContextBytes; i < end; ++i) {
    context = (context << 8) | static_cast<std::uint8_t>(text[i]);
  }
  return context;
}

void Learn(ContextIndex& index, const std::string& text) {
  index.Reset();
  index.Add(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

struct Answer {
  ContextIndex::Found found = ContextIndex::Found::kNever;
  std::vector<std::uint8_t> next;
  bool many = false;
  int seen = 0;
};

Answer Ask(const ContextIndex& index, std::uint64_t context) {
  Answer a;
  std::uint8_t next[2] = {};
  int count = 0;
  a.found = index.Lookup(context, next, &count, &a.many, &a.seen);
  a.next.assign(next, next + count);
  return a;
}

TEST(ContextIndex, ALookupSeesTheTextLearntAfterIt) {
  ContextIndex index;
  Learn(index, "abcdefgh1");
  const std::uint64_t context = ContextBefore("abcdefgh", 8);
  Answer a = Ask(index, context);
  ASSERT_EQ(a.found, ContextIndex::Found::kFollowers);
  EXPECT_EQ(a.next, std::vector<std::uint8_t>{'1'});
  EXPECT_EQ(a.seen, 1);

  Learn(index, "abcdefgh2");
  a = Ask(index, context);
  ASSERT_EQ(a.found, ContextIndex::Found::kFollowers);
  EXPECT_EQ(a.next, (std::vector<std::uint8_t>{'1', '2'}));
  EXPECT_EQ(a.seen, 2);

  Learn(index, "abcdefgh3");
  a = Ask(index, context);
  EXPECT_TRUE(a.many);
  EXPECT_EQ(a.seen, 3);
}

TEST(ContextIndex, EveryContextGetsItsOwnAnswerWhenAskedAgain) {
  // Four letters make 65,536 contexts, each met a few times: followers one,
  // two or more, and more contexts than lookups are remembered, so that
  // remembered ones are displaced by others.
  std::mt19937 random(5);
  std::string text;
  for (int i = 0; i < 250000; ++i) text += "acgt"[random() % 4];
  ContextIndex index(text.size());
  Learn(index, text);

  std::map<std::uint64_t, Answer> expected;
  for (std::size_t end = ContextIndex::kContextBytes; end < text.size(); ++end) {
    Answer& e = expected[ContextBefore(text, end)];
    e.found = ContextIndex::Found::kFollowers;
    ++e.seen;
    const auto byte = static_cast<std::uint8_t>(text[end]);
    bool known = e.many;
    for (const std::uint8_t b : e.next) known = known || b == byte;
    if (known) continue;
    if (e.next.size() == 2) {
      e.many = true;
      e.next.clear();
    } else {
      e.next.push_back(byte);
    }
  }
  std::vector<std::uint64_t> asked;
  for (const auto& [context, answer] : expected) asked.push_back(context);
  // Contexts the text never holds (it has no 'x').
  for (std::uint64_t i = 0; i < 1000; ++i) asked.push_back(0x7878787878780000ull | i);
  std::shuffle(asked.begin(), asked.end(), random);

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    int wrong = 0;
    for (const std::uint64_t context : asked) {
      const Answer a = Ask(index, context);
      const auto it = expected.find(context);
      const Answer e = it == expected.end() ? Answer{} : it->second;
      if (a.found != e.found || a.next != e.next || a.many != e.many ||
          (e.found == ContextIndex::Found::kFollowers && a.seen != std::min(e.seen, 255))) {
        ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
    std::reverse(asked.begin(), asked.end());
  }
}

}  // namespace
