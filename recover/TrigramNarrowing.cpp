#include "recover/TrigramNarrowing.h"

#include <algorithm>
#include <array>

#include "recover/DeflateBlock.h"
#include "recover/SalvageTail.h"

namespace recover {
namespace {

// Cells looked at: the distinct triples among them bound the work.
constexpr std::size_t kNarrowedCells = std::size_t{2} << 20;
// A value is struck out only through neighbours of at most this many pairs
// of values; wider ones wait until their neighbours narrow.
constexpr int kMaxPairs = 64;
// Supports worked out in all, whatever the cells hold.
constexpr std::uint64_t kMaxSupports = std::uint64_t{32} << 20;
// The known text's last quarter met at most one new trigram in this many
// bytes.
constexpr std::uint64_t kBytesPerNewTrigram = 200000;
// Positions left no value before narrowing gives up: each is a rare trigram
// of the lost text (an id of one digit among ids of five), and every triple
// it stands in is left out before narrowing starts again.
constexpr int kMaxLeftOut = 32;
// A long run is looked at only where its cells can hold at most this many
// runs of classes; wider ones wait until their neighbours narrow.
constexpr std::uint32_t kMaxRuns = 1024;
// Long runs looked up in all, whatever the cells hold.
constexpr std::uint64_t kMaxLookups = std::uint64_t{32} << 20;
// The runs of five near the end of the known text are as settled as its
// trigrams must be.
constexpr std::uint64_t kBytesPerNewNgram = kBytesPerNewTrigram;

constexpr int kLong = NgramModel::kLength;

// A run of three or five cells of the sequence, at least one of them lost.
struct Triple {
  std::uint16_t cell[kLong];
  std::uint8_t size;
};

std::uint64_t KeyOf(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
  return std::uint64_t{a} | std::uint64_t{b} << 16 | std::uint64_t{c} << 32;
}

bool HasLost(const std::uint16_t* cells, int size) {
  for (int i = 0; i < size; ++i) {
    if (cells[i] >= kUnknownBase) return true;
  }
  return false;
}

ByteSet Folded(const ByteSet& values) {
  ByteSet classes;
  for (int w = 0; w < 8; ++w) {
    for (std::uint32_t bits = values.bits[w]; bits != 0; bits &= bits - 1) {
      classes.Add(NgramModel::ClassOf(static_cast<std::uint8_t>(w * 32 + __builtin_ctz(bits))));
    }
  }
  return classes;
}

ByteSet Unfolded(const ByteSet& classes) {
  ByteSet values = classes;
  if (classes.Has(NgramModel::kDigit)) {
    for (std::uint8_t d = '0'; d <= '9'; ++d) values.Add(d);
  }
  return values;
}

template <typename Each>
void ForEachMember(const ByteSet& set, Each each) {
  for (int w = 0; w < 8; ++w) {
    for (std::uint32_t bits = set.bits[w]; bits != 0; bits &= bits - 1) {
      each(static_cast<std::uint8_t>(w * 32 + __builtin_ctz(bits)));
    }
  }
}

class Narrowing {
 public:
  Narrowing(const TrigramModel& model, const NgramModel* ngrams,
            const std::vector<std::uint16_t>& cells)
      : model_(model), ngrams_(ngrams), values_(kDeflateWindow) {
    CollectTriples(cells);
  }

  // Starts from what lost holds, with the runs of the positions of leftOut
  // left out.
  void Start(const std::vector<bool>& leftOut) {
    leftOut_.assign(triples_.size(), false);
    for (std::size_t id = 0; id < leftOut.size(); ++id) {
      if (leftOut[id]) LeaveOut(static_cast<int>(id));
    }
  }

  // Narrows from what is known; the lost position left no value, or -1.
  int Run(const LostPositions& lost) {
    for (std::size_t id = 0; id < values_.size(); ++id) {
      values_[id] = ByteSet();
      if (lost.Known(id)) {
        values_[id].Add(lost.Value(id));
      } else {
        values_[id] = model_.Alphabet();
      }
    }
    std::vector<std::uint32_t> queue;
    std::vector<bool> queued(triples_.size());
    for (std::uint32_t t = 0; t < triples_.size(); ++t) {
      queued[t] = !leftOut_[t];
      if (queued[t]) queue.push_back(t);
    }
    std::size_t head = 0;
    std::uint64_t supports = 0;
    std::uint64_t lookups = 0;
    // Takes the values outside support out of cell's; false when none is
    // left.
    const auto narrow = [&](std::uint16_t cell, const ByteSet& support) {
      ByteSet& values = values_[cell - kUnknownBase];
      if (!values.And(support)) return true;
      if (values.Count() == 0) return false;
      for (std::uint32_t i = usesStart_[cell - kUnknownBase];
           i < usesStart_[cell - kUnknownBase + 1]; ++i) {
        if (queued[uses_[i]] || leftOut_[uses_[i]]) continue;
        queued[uses_[i]] = true;
        queue.push_back(uses_[i]);
      }
      return true;
    };
    while (head < queue.size() && supports < kMaxSupports) {
      const std::uint32_t t = queue[head++];
      queued[t] = false;
      const Triple& triple = triples_[t];
      if (triple.size == kLong) {
        ByteSet classes[kLong];
        if (lookups >= kMaxLookups || !LongSupport(triple, classes, &lookups)) continue;
        for (int p = 0; p < kLong; ++p) {
          const std::uint16_t cell = triple.cell[p];
          if (cell >= kUnknownBase && !narrow(cell, Unfolded(classes[p]))) {
            return cell - kUnknownBase;
          }
        }
        continue;
      }
      for (int p = 0; p < 3; ++p) {
        const std::uint16_t cell = triple.cell[p];
        if (cell < kUnknownBase) continue;
        ByteSet support;
        if (!Support(triple, p, &support)) continue;
        ++supports;
        if (!narrow(cell, support)) return cell - kUnknownBase;
      }
      if (head > queue.size() / 2 && head > (1u << 16)) {
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
      }
    }
    return -1;
  }

  // Leaves out every run the lost position stands in.
  void LeaveOut(int id) {
    for (std::uint32_t i = usesStart_[id]; i < usesStart_[id + 1]; ++i) leftOut_[uses_[i]] = true;
  }

  const ByteSet& Values(std::size_t id) const { return values_[id]; }

 private:
  void CollectTriples(const std::vector<std::uint16_t>& cells) {
    const std::size_t n = std::min(cells.size(), kNarrowedCells);
    std::vector<std::uint64_t> keys;
    // At most one a cell; pages are touched only as keys fill them.
    keys.reserve(n);
    for (std::size_t k = 2; k < n; ++k) {
      if (HasLost(&cells[k - 2], 3)) keys.push_back(KeyOf(cells[k - 2], cells[k - 1], cells[k]));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<std::array<std::uint16_t, kLong>> fives;
    if (ngrams_ != nullptr) {
      for (std::size_t k = kLong - 1; k < n; ++k) {
        if (!HasLost(&cells[k + 1 - kLong], kLong)) continue;
        std::array<std::uint16_t, kLong> run;
        std::copy_n(&cells[k + 1 - kLong], kLong, run.begin());
        fives.push_back(run);
      }
      std::sort(fives.begin(), fives.end());
      fives.erase(std::unique(fives.begin(), fives.end()), fives.end());
    }
    triples_.reserve(keys.size() + fives.size());
    for (const std::uint64_t key : keys) {
      triples_.push_back(
          Triple{{static_cast<std::uint16_t>(key), static_cast<std::uint16_t>(key >> 16),
                  static_cast<std::uint16_t>(key >> 32)},
                 3});
    }
    for (const auto& run : fives) {
      Triple t{{}, kLong};
      std::copy(run.begin(), run.end(), t.cell);
      triples_.push_back(t);
    }
    usesStart_.assign(kDeflateWindow + 1, 0);
    for (const Triple& t : triples_) {
      for (int p = 0; p < t.size; ++p) {
        if (t.cell[p] >= kUnknownBase) ++usesStart_[t.cell[p] - kUnknownBase + 1];
      }
    }
    for (std::size_t id = 0; id < kDeflateWindow; ++id) usesStart_[id + 1] += usesStart_[id];
    uses_.resize(usesStart_.back());
    std::vector<std::uint32_t> next(usesStart_.begin(), usesStart_.end() - 1);
    for (std::uint32_t t = 0; t < triples_.size(); ++t) {
      for (int p = 0; p < triples_[t].size; ++p) {
        const std::uint16_t cell = triples_[t].cell[p];
        if (cell >= kUnknownBase) uses_[next[cell - kUnknownBase]++] = t;
      }
    }
  }

  ByteSet ValuesOf(std::uint16_t cell) const {
    if (cell >= kUnknownBase) return values_[cell - kUnknownBase];
    ByteSet one;
    one.Add(static_cast<std::uint8_t>(cell));
    return one;
  }

  // The values the trigrams allow at position p of t, given what the other
  // two can hold; false when they can hold too many pairs to work it out.
  bool Support(const Triple& t, int p, ByteSet* support) const {
    const ByteSet x = ValuesOf(t.cell[p == 0 ? 1 : 0]);
    const ByteSet y = ValuesOf(t.cell[p == 2 ? 1 : 2]);
    if (x.Count() * y.Count() > kMaxPairs) return false;
    ForEachMember(x, [&](std::uint8_t a) {
      ForEachMember(y, [&](std::uint8_t b) {
        support->Or(p == 0   ? model_.First(a, b)
                    : p == 1 ? model_.Second(a, b)
                             : model_.Third(a, b));
      });
    });
    return true;
  }

  // The classes each cell of the long run t can hold in a run the known
  // text holds, given what all its cells can hold; false when they can hold
  // too many runs to try each.
  bool LongSupport(const Triple& t, ByteSet* classes, std::uint64_t* lookups) const {
    std::uint8_t members[kLong][256];
    int counts[kLong];
    std::uint32_t runs = 1;
    for (int p = 0; p < kLong; ++p) {
      counts[p] = 0;
      ForEachMember(Folded(ValuesOf(t.cell[p])),
                    [&](std::uint8_t c) { members[p][counts[p]++] = c; });
      runs *= static_cast<std::uint32_t>(counts[p]);
      if (runs == 0 || runs > kMaxRuns) return false;
    }
    *lookups += runs;
    int at[kLong] = {};
    for (std::uint32_t r = 0; r < runs; ++r) {
      std::uint64_t key = 0;
      for (int p = 0; p < kLong; ++p) key = (key << 8) | members[p][at[p]];
      if (ngrams_->Has(key)) {
        for (int p = 0; p < kLong; ++p) classes[p].Add(members[p][at[p]]);
      }
      for (int p = kLong - 1; p >= 0 && ++at[p] == counts[p]; --p) at[p] = 0;
    }
    return true;
  }

  const TrigramModel& model_;
  const NgramModel* ngrams_;  // null: the runs of five are not settled
  std::vector<ByteSet> values_;
  std::vector<bool> leftOut_;
  std::vector<Triple> triples_;
  std::vector<std::uint32_t> usesStart_;  // per lost position, into uses_
  std::vector<std::uint32_t> uses_;       // runs each lost position stands in
};

}  // namespace

struct TrigramNarrowing::Built {
  Narrowing narrowing;
};

TrigramNarrowing::TrigramNarrowing(const TrigramModel& model, const NgramModel& ngrams,
                                   const std::vector<std::uint16_t>& cells)
    : model_(model), ngrams_(ngrams), cells_(cells) {}

TrigramNarrowing::~TrigramNarrowing() = default;

std::size_t TrigramNarrowing::Narrow(const std::vector<bool>& leftOut, LostPositions& lost) {
  if (!model_.Settled(kBytesPerNewTrigram)) return 0;
  // The triples depend on the cells alone, which every narrowing of the
  // entry shares: sorting them again for each would cost more than a run.
  if (!built_) {
    const NgramModel* ngrams = ngrams_.Settled(kBytesPerNewNgram) ? &ngrams_ : nullptr;
    built_ = std::make_unique<Built>(Built{Narrowing(model_, ngrams, cells_)});
  }
  Narrowing& narrowing = built_->narrowing;
  narrowing.Start(leftOut);
  for (int tries = 0;; ++tries) {
    const int emptied = narrowing.Run(lost);
    if (emptied < 0) break;
    if (tries == kMaxLeftOut) return 0;
    narrowing.LeaveOut(emptied);
  }
  std::size_t filled = 0;
  for (std::size_t id = 0; id < kDeflateWindow; ++id) {
    const int value = narrowing.Values(id).Single();
    if (value < 0 || lost.Known(id)) continue;
    lost.Fill(id, static_cast<std::uint8_t>(value));
    ++filled;
  }
  return filled;
}

}  // namespace recover
