#pragma once
// Narrows what each lost position can hold by the trigrams of the entry's
// known text. The output after the resynchronisation point is a sequence of
// known bytes and copies of lost positions (the lost positions themselves
// stand in it in order, just before it); every run of three in it must be a
// trigram the text holds. Values no trigram allows, given what the
// neighbours can hold, are struck out until nothing changes; a position left
// with one value holds it. Used only where the known text met no new trigram
// for a long stretch before its end, so that the lost text is unlikely to
// hold one either. The runs of five of the known text (digits as one class)
// narrow the same sequence along with the trigrams, where they are as settled.

#include <cstdint>
#include <memory>
#include <vector>

#include "recover/LostByteInference.h"
#include "recover/NgramModel.h"
#include "recover/TrigramModel.h"

namespace recover {

// Fills lost positions of cells (known bytes, or kUnknownBase plus a lost
// position) that the trigrams leave one value. The cells and the models must
// outlive it and stay as they are.
class TrigramNarrowing {
 public:
  TrigramNarrowing(const TrigramModel& model, const NgramModel& ngrams,
                   const std::vector<std::uint16_t>& cells);
  ~TrigramNarrowing();
  TrigramNarrowing(const TrigramNarrowing&) = delete;
  TrigramNarrowing& operator=(const TrigramNarrowing&) = delete;

  // Fills what lost leaves unknown and the trigrams leave one value; returns
  // how many. The runs of three that a position of leftOut stands in are not
  // used. Fills nothing where positions are left no value too often (the
  // lost text holds trigrams the known text does not).
  std::size_t Narrow(const std::vector<bool>& leftOut, LostPositions& lost);

 private:
  struct Built;
  const TrigramModel& model_;
  const NgramModel& ngrams_;
  const std::vector<std::uint16_t>& cells_;
  std::unique_ptr<Built> built_;  // the triples, once a narrowing needs them
};

}  // namespace recover
