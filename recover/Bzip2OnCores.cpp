#include "recover/Bzip2OnCores.h"

#include <bzlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "recover/Bzip2BlockDecode.h"
#include "recover/Bzip2Blocks.h"
#include "recover/Bzip2Decoder.h"
#include "recover/DecodeAgain.h"

namespace recover {
namespace {

// Blocks decoded or being decoded ahead of the one being given out, per thread.
constexpr std::size_t kBlocksAheadPerThread = 2;
// Compressed bytes held at most. A block of 900,000 bytes codes to well
// under 3 MiB whatever it holds, so that blocks ahead always fit.
constexpr std::size_t kMostBuffered = 16 * 1024 * 1024;
// Bytes no block needs any more are dropped from the front of the buffer
// once there are this many: dropping moves every byte kept.
constexpr std::size_t kLeastDropped = kMostBuffered / 4;
// A block's output held at most; a block that gives more (long runs) is
// left to the one decoder, which streams it.
constexpr std::size_t kMostBlockOutput = 8 * 1024 * 1024;
constexpr std::size_t kFirstBlockOutput = 1024 * 1024;

struct Block {
  std::vector<std::uint8_t> bytes;  // the bytes the block's bits lie in
  std::uint64_t fromBit = 0;        // where its magic starts in bytes
  std::uint64_t toBit = 0;          // where the next magic starts in bytes
  std::uint8_t sizeDigit = 0;
  std::uint64_t endBit = 0;  // where the next magic starts in the stream
  std::uint32_t crc = 0;     // the block's CRC as stored
  bool done = false;
  bool decoded = false;  // the stream ended cleanly: CRC matched, nothing left over
  std::vector<std::uint8_t> output;
};

// Decodes the block wrapped as a stream of its own through libbz2; a stream
// that does not end cleanly is refused.
void DecodeWrapped(Block& block) {
  std::vector<std::uint8_t> stream =
      Bzip2OneBlockStream(block.bytes.data(), block.sizeDigit, block.fromBit, block.toBit);
  bz_stream z{};
  if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return;
  z.next_in = reinterpret_cast<char*>(stream.data());
  z.avail_in = static_cast<unsigned int>(stream.size());
  std::size_t have = 0;
  int status = BZ_OK;
  while (status == BZ_OK) {
    if (have == block.output.size()) {
      if (have >= kMostBlockOutput) break;
      block.output.resize(std::min(kMostBlockOutput, std::max(2 * have, kFirstBlockOutput)));
    }
    z.next_out = reinterpret_cast<char*>(block.output.data() + have);
    z.avail_out = static_cast<unsigned int>(block.output.size() - have);
    status = BZ2_bzDecompress(&z);
    have = block.output.size() - z.avail_out;
    // All its input taken and room left: the stream is cut short.
    if (status == BZ_OK && z.avail_in == 0 && z.avail_out > 0) break;
  }
  block.decoded = status == BZ_STREAM_END && z.avail_in == 0;
  block.output.resize(have);
  BZ2_bzDecompressEnd(&z);
}

// Our own block decoder first; a block it refuses goes to libbz2.
void DecodeBlock(Block& block, Bzip2BlockDecode& fast) {
  block.decoded = fast.Decode(block.bytes.data(), block.bytes.size(), block.fromBit, block.toBit,
                              block.sizeDigit, kMostBlockOutput, block.output);
  if (!block.decoded) {
    block.output.clear();
    DecodeWrapped(block);
  }
  block.bytes = {};
}

class Bzip2BlockDecoder final : public StreamDecoder {
 public:
  explicit Bzip2BlockDecoder(unsigned threads) : threads_(threads) {}
  ~Bzip2BlockDecoder() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
  }
  Bzip2BlockDecoder(const Bzip2BlockDecoder&) = delete;
  Bzip2BlockDecoder& operator=(const Bzip2BlockDecoder&) = delete;

  // The data must be decoded again by one decoder: Decode said kCorrupt for that.
  bool Doubted() const { return doubted_; }

  DecodeStatus Decode(const std::uint8_t* in, std::size_t inSize, bool inputEnds, std::uint8_t* out,
                      std::size_t outSize, std::size_t& consumed, std::size_t& produced) override {
    consumed = produced = 0;
    if (doubted_) return DecodeStatus::kCorrupt;
    consumed = std::min(inSize, kMostBuffered - std::min(kMostBuffered, data_.size()));
    data_.insert(data_.end(), in, in + consumed);
    taken_ += consumed;
    inputEnded_ = inputEnds && consumed == inSize;
    if (!sizeDigit_) {
      if (data_.size() < kBzip2HeaderSize) return inputEnded_ ? Doubt() : DecodeStatus::kMore;
      if (!IsBzip2Header(data_.data(), data_.size())) return Doubt();
      sizeDigit_ = data_[3];
      chainBit_ = kBzip2HeaderSize * 8;
    }
    FindMagics();
    Dispatch();
    while (produced < outSize) {
      if (!current_) {
        const DecodeStatus next = NextBlock(consumed);
        if (next != DecodeStatus::kMore || !current_) return next;
      }
      const std::size_t n = std::min(outSize - produced, current_->output.size() - given_);
      std::memcpy(out + produced, current_->output.data() + given_, n);
      produced += n;
      given_ += n;
      provenOutput_ += n;
      if (given_ == current_->output.size()) FinishBlock();
    }
    return DecodeStatus::kMore;
  }

  bool EndIsMarked() const override { return true; }
  std::size_t UnusedInput() const override { return static_cast<std::size_t>(taken_ - endByte_); }
  std::string Detail() const override { return "decoded again by one decoder"; }
  // Every byte given out is of a block whose CRC matched.
  std::uint64_t ProvenOutput() const override { return provenOutput_; }

 private:
  DecodeStatus Doubt() {
    doubted_ = true;
    return DecodeStatus::kCorrupt;
  }

  std::uint64_t BufferedBits() const { return (base_ + data_.size()) * 8; }
  std::uint64_t Bits(std::uint64_t bit, int size) const {
    return BitsAt(data_.data(), bit - base_ * 8, size);
  }

  void FindMagics() {
    const std::uint64_t from = std::max(scannedTo_, chainBit_);
    for (const std::uint64_t at : Bzip2MagicsFrom(data_.data(), data_.size(), from - base_ * 8)) {
      candidates_.push_back(at + base_ * 8);
    }
    if (BufferedBits() >= kBzip2MagicBits) {
      scannedTo_ = std::max(from, BufferedBits() - kBzip2MagicBits + 1);
    }
  }

  // Starts a decode for each pair of consecutive magics, a bounded number ahead.
  void Dispatch() {
    while (candidates_.size() >= 2 && blocks_.size() < threads_ * kBlocksAheadPerThread) {
      const std::uint64_t from = candidates_[0];
      if (Bits(from, kBzip2MagicBits) != kBzip2BlockMagic) return;
      auto block = std::make_shared<Block>();
      block->endBit = candidates_[1];
      block->crc = static_cast<std::uint32_t>(Bits(from + kBzip2MagicBits, kBzip2CrcBits));
      const std::uint64_t firstByte = from / 8;
      const std::uint64_t endByte = (block->endBit + 7) / 8;
      block->bytes.assign(data_.begin() + static_cast<std::ptrdiff_t>(firstByte - base_),
                          data_.begin() + static_cast<std::ptrdiff_t>(endByte - base_));
      block->fromBit = from % 8;
      block->toBit = block->endBit - firstByte * 8;
      block->sizeDigit = *sizeDigit_;
      candidates_.pop_front();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        blocks_.emplace(from, block);
        queue_.push_back(block);
      }
      changed_.notify_one();
      if (helpers_.size() < threads_) helpers_.emplace_back([this] { Work(); });
      Trim(kLeastDropped);
    }
  }

  // Makes the block at chainBit_ current, or says why not.
  DecodeStatus NextBlock(std::size_t consumed) {
    const auto found = blocks_.find(chainBit_);
    if (found == blocks_.end()) {
      // The block to give out next does not start with a magic.
      if (!candidates_.empty() && candidates_.front() != chainBit_) return Doubt();
      if (!candidates_.empty() && BufferedBits() >= chainBit_ + kBzip2MagicBits + kBzip2CrcBits &&
          Bits(chainBit_, kBzip2MagicBits) == kBzip2EndMagic) {
        return End();
      }
      // Not enough input yet for the block's end to be seen.
      if (inputEnded_) return Doubt();
      if (consumed == 0 && data_.size() >= kMostBuffered) {
        Trim(0);
        if (data_.size() >= kMostBuffered) return Doubt();
      }
      return DecodeStatus::kMore;
    }
    std::shared_ptr<Block> block = found->second;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!block->done && !inputEnded_ && data_.size() < kMostBuffered &&
          blocks_.size() < threads_ * kBlocksAheadPerThread) {
        return DecodeStatus::kMore;  // read on, so that more blocks start meanwhile
      }
      changed_.wait(lock, [&] { return block->done; });
    }
    if (!block->decoded) return Doubt();
    combined_ = (combined_ << 1 | combined_ >> 31) ^ block->crc;
    current_ = std::move(block);
    given_ = 0;
    return DecodeStatus::kMore;
  }

  DecodeStatus End() {
    const std::uint64_t stored = Bits(chainBit_ + kBzip2MagicBits, kBzip2CrcBits);
    if (stored != combined_) return Doubt();
    endByte_ = (chainBit_ + kBzip2MagicBits + kBzip2CrcBits + 7) / 8;
    return DecodeStatus::kEnd;
  }

  void FinishBlock() {
    chainBit_ = current_->endBit;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      blocks_.erase(blocks_.begin());
    }
    current_.reset();
    Dispatch();
  }

  // Drops the bytes before the next block to start, which every decode
  // already holds in its own copy, when there are at least `least` of them.
  void Trim(std::size_t least) {
    const std::uint64_t keepFrom = (candidates_.empty() ? scannedTo_ : candidates_.front()) / 8;
    if (keepFrom <= base_) return;
    const std::size_t drop = static_cast<std::size_t>(keepFrom - base_);
    if (drop < least) return;
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(drop));
    base_ = keepFrom;
  }

  void Work() {
    Bzip2BlockDecode fast;
    for (;;) {
      std::shared_ptr<Block> block;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return quit_ || !queue_.empty(); });
        if (quit_) return;
        block = queue_.front();
        queue_.pop_front();
      }
      DecodeBlock(*block, fast);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        block->done = true;
      }
      changed_.notify_all();
    }
  }

  const unsigned threads_;
  std::vector<std::uint8_t> data_;  // the stream's bytes from base_ on
  std::uint64_t base_ = 0;
  std::uint64_t taken_ = 0;
  bool inputEnded_ = false;
  std::optional<std::uint8_t> sizeDigit_;
  std::deque<std::uint64_t> candidates_;  // magics not yet a block's start
  std::uint64_t scannedTo_ = 0;
  std::uint64_t chainBit_ = 0;  // where the next block to give out starts
  std::uint32_t combined_ = 0;
  std::uint64_t endByte_ = 0;
  bool doubted_ = false;
  std::shared_ptr<Block> current_;
  std::size_t given_ = 0;
  std::uint64_t provenOutput_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint64_t, std::shared_ptr<Block>> blocks_;  // by start, in decode or decoded
  std::deque<std::shared_ptr<Block>> queue_;
  bool quit_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace

StreamResult StreamBzip2(platform::ReadOnlyFile& file, std::uint64_t dataOffset,
                         std::uint64_t outputLimit, const DataSink& sink,
                         const StreamControl& control) {
  const std::unique_ptr<StreamDecoder> one = MakeBzip2Decoder();
  // Even on one core the blocks go first: each is given out only once its
  // CRC matched, so that what a damaged stream gives before the damage is
  // proven, which libbz2's stream decoder does not tell.
  Bzip2BlockDecoder blocks(DecodingThreads());
  const auto doubted = [&](const StreamResult& result) {
    return result.end == StreamEnd::kCorrupt && blocks.Doubted();
  };
  return StreamOnCoresThenOne(file, dataOffset, blocks, doubted, *one, outputLimit, sink, control);
}

}  // namespace recover
