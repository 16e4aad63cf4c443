#pragma once
// The common frame of the legacy methods (shrink, reduce, implode): their
// streams carry no end of their own, so they end at the declared size. Each
// decodes a step at a time (a code, a literal, a match) from a BitQueue; a
// step that runs out of input is rewound and retried once more has come, and
// what a step produces waits in a small buffer until the caller has room.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recover/BitQueue.h"
#include "recover/StreamDecoder.h"

namespace recover {

class StepDecoder : public StreamDecoder {
 public:
  DecodeStatus Decode(const std::uint8_t* in, std::size_t inSize, bool inputEnds, std::uint8_t* out,
                      std::size_t outSize, std::size_t& consumed, std::size_t& produced) final;
  bool EndIsMarked() const final { return false; }
  std::size_t UnusedInput() const final { return bits_.UntouchedBytes(); }
  std::string Detail() const final { return detail_; }

 protected:
  enum class Step {
    kDone,     // the step is complete; its output is queued
    kShort,    // too few bits queued; nothing was changed
    kCorrupt,  // Fail() has said why
  };

  explicit StepDecoder(const DecoderParams& params);

  // Decodes one step from bits_. It must take every bit it needs before it
  // changes any state or queues output, so that a kShort step can be retried.
  virtual Step DecodeStep() = 0;

  Step Fail(const char* why);
  void Emit(std::uint8_t byte);
  // Copies length bytes from distance back in the output (1 to kWindowSize);
  // before the first byte of output the window reads as zeros.
  void Copy(std::uint32_t distance, std::uint32_t length);

  static constexpr std::uint32_t kWindowSize = 8192;

  BitQueue bits_;

 private:
  std::uint64_t size_;
  std::uint64_t total_ = 0;  // bytes handed out
  std::vector<std::uint8_t> pending_;
  std::size_t pendingDone_ = 0;
  std::vector<std::uint8_t> window_;
  std::uint32_t windowPos_ = 0;
  std::string detail_;
};

}  // namespace recover
