#include "recover/PpmdDecoder.h"

#include <Ppmd8.h>

#include <cstdlib>
#include <string>

#include "zip/ByteCursor.h"
#include "zip/ZipFormat.h"

namespace recover {

using namespace zipformat;

namespace {

// The decoder pulls its bytes one at a time and cannot stop inside a symbol,
// so a symbol is begun only with this much input at hand (or the input's
// end). A symbol is one range decode per context escaped from, at most the
// model's order plus two, and each decode reads at most a few bytes.
constexpr std::size_t kSymbolInputMargin = 1024;
// The range decoder reads the first 4 bytes of the stream before any symbol.
constexpr std::size_t kRangeCoderStart = 4;

// Reads from the caller's input; past its end it gives zeros and remembers
// that the stream wanted more than there was.
struct InputBytes {
  IByteIn vt;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
  bool overrun = false;
};

Byte ReadInputByte(IByteInPtr p) {
  InputBytes* in = reinterpret_cast<InputBytes*>(const_cast<IByteIn*>(p));
  if (in->position == in->size) {
    in->overrun = true;
    return 0;
  }
  return in->data[in->position++];
}

void* Allocate(ISzAllocPtr, std::size_t size) { return std::malloc(size); }
void Release(ISzAllocPtr, void* address) { std::free(address); }
const ISzAlloc kHeap = {Allocate, Release};

class PpmdDecoder final : public StreamDecoder {
 public:
  PpmdDecoder() {
    Ppmd8_Construct(&model_);
    input_.vt.Read = ReadInputByte;
    model_.Stream.In = &input_.vt;
  }
  ~PpmdDecoder() override { Ppmd8_Free(&model_, &kHeap); }
  PpmdDecoder(const PpmdDecoder&) = delete;
  PpmdDecoder& operator=(const PpmdDecoder&) = delete;

  DecodeStatus Decode(const std::uint8_t* in, std::size_t inSize, bool inputEnds, std::uint8_t* out,
                      std::size_t outSize, std::size_t& consumed, std::size_t& produced) override {
    consumed = produced = 0;
    if (cut_) return DecodeStatus::kMore;
    input_.data = in;
    input_.size = inSize;
    input_.position = 0;
    input_.overrun = false;
    if (!started_) {
      if (inSize < kPpmdHeaderSize + kRangeCoderStart) {
        return Cut(inputEnds);
      }
      if (!Start()) return DecodeStatus::kCorrupt;
    }
    while (produced < outSize) {
      const std::size_t before = input_.position;
      if (!inputEnds && inSize - before < kSymbolInputMargin) break;
      const int symbol = Ppmd8_DecodeSymbol(&model_);
      if (input_.overrun) {
        // The symbol was read from the zeros after the input's end.
        consumed = inSize;
        return Cut(true);
      }
      if (symbol == PPMD8_SYM_END) {
        consumed = input_.position;
        if (!Ppmd8_RangeDec_IsFinishedOK(&model_)) {
          detail_ = "the PPMd range decoder did not end cleanly";
          return DecodeStatus::kCorrupt;
        }
        return DecodeStatus::kEnd;
      }
      if (symbol < 0) {
        consumed = input_.position;
        detail_ = "the PPMd data cannot be decoded";
        return DecodeStatus::kCorrupt;
      }
      out[produced++] = static_cast<std::uint8_t>(symbol);
    }
    consumed = input_.position;
    return DecodeStatus::kMore;
  }

  bool EndIsMarked() const override { return true; }
  std::string Detail() const override { return detail_; }

 private:
  // Reads ZIP's header and the range decoder's first bytes, and sets the
  // model up as the header asks.
  bool Start() {
    ByteCursor cursor(input_.data, input_.size);
    const std::uint16_t header = cursor.U16();
    const unsigned order = (header & kPpmdOrderMask) + 1;
    const std::uint32_t megabytes = ((header >> kPpmdMemoryShift) & kPpmdMemoryMask) + 1;
    const unsigned restoration = header >> kPpmdRestorationShift;
    if (order < PPMD8_MIN_ORDER) {
      detail_ = "its PPMd model order is under 2";
      return false;
    }
    if (restoration >= PPMD8_RESTORE_METHOD_UNSUPPPORTED) {
      detail_ = "its PPMd restoration method " + std::to_string(restoration) +
                " is not one of the two variant I revision 1 decodes";
      return false;
    }
    if (!Ppmd8_Alloc(&model_, megabytes << 20, &kHeap)) {
      detail_ = "the PPMd model's " + std::to_string(megabytes) + " MiB could not be allocated";
      return false;
    }
    input_.position = kPpmdHeaderSize;
    if (!Ppmd8_Init_RangeDec(&model_)) {
      detail_ = "the PPMd range decoder's start is invalid";
      return false;
    }
    Ppmd8_Init(&model_, order, restoration);
    started_ = true;
    return true;
  }

  // Nothing more can be decoded: a stream cut short when the input ends
  // here, else a wait for more.
  DecodeStatus Cut(bool inputEnds) {
    cut_ = inputEnds;
    return DecodeStatus::kMore;
  }

  CPpmd8 model_{};
  InputBytes input_;
  bool started_ = false;
  bool cut_ = false;
  std::string detail_;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakePpmdDecoder() { return std::make_unique<PpmdDecoder>(); }

}  // namespace recover
