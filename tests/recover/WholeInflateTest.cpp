#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "RecoverFixtures.h"
#include "platform/ReadOnlyFile.h"
#include "recover/DataStream.h"
#include "recover/WholeInflate.h"

namespace {

using recover::StreamControl;
using recover::StreamResult;

constexpr std::size_t kPrefix = 100;  // bytes before the stream
constexpr std::size_t kTrailer = 64;  // bytes after it, as the next record would be

// The stream at kPrefix, between bytes that are not deflate data.
Bytes Placed(const Bytes& stream, std::size_t trailer) {
  Bytes archive(kPrefix + stream.size() + trailer, 0x5A);
  std::fill_n(archive.begin(), kPrefix, 0xA5);
  std::copy(stream.begin(), stream.end(), archive.begin() + kPrefix);
  return archive;
}

struct Streamed {
  StreamResult result;
  Bytes output;
};

Streamed Stream(platform::ReadOnlyFile& file, const StreamControl& control) {
  Streamed s;
  const recover::DataSink sink = [&](const std::uint8_t* p, std::size_t n) {
    s.output.insert(s.output.end(), p, p + n);
  };
  s.result = recover::StreamDeflated(file, kPrefix, UINT64_MAX, sink, control);
  return s;
}

// Deflate data with distance code 30, which deflate reserves: zlib refuses
// it, libdeflate reads it as code 29 (offset 24577 and 13 extra bits).
// A stored block of text, then a fixed-code block with one such match.
Bytes ReservedDistanceStream(Bytes* decoded) {
  const Bytes text = Text(30000, 3);
  const std::size_t n = text.size();
  Bytes stream(5 + n);  // BFINAL 0, BTYPE 00, LEN, NLEN
  stream[1] = static_cast<std::uint8_t>(n & 0xFF);
  stream[2] = static_cast<std::uint8_t>(n >> 8);
  stream[3] = static_cast<std::uint8_t>(~n & 0xFF);
  stream[4] = static_cast<std::uint8_t>((~n >> 8) & 0xFF);
  std::copy(text.begin(), text.end(), stream.begin() + 5);
  std::uint32_t bits = 0;
  int count = 0;
  auto put = [&](std::uint32_t value, int n) {  // LSB first
    bits |= value << count;
    count += n;
    while (count >= 8) {
      stream.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  auto putCode = [&](std::uint32_t code, int n) {  // Huffman codes go MSB first
    for (int i = n - 1; i >= 0; --i) put((code >> i) & 1, 1);
  };
  put(1, 1);       // final block
  put(1, 2);       // fixed codes
  putCode(1, 7);   // length 3 (symbol 257)
  putCode(30, 5);  // distance code 30
  put(0, 13);      // extra bits: offset 24577
  putCode(0, 7);   // end of block (symbol 256)
  if (count > 0) put(0, 8 - count);
  *decoded = text;
  for (int i = 0; i < 3; ++i) decoded->push_back((*decoded)[decoded->size() - 24577]);
  return stream;
}

// The whole-buffer way must give what streaming gives wherever the declared
// values could mislead it, and must be taken for an entry that is what its
// header says.
TEST(WholeInflate, GivesWhatStreamingGives) {
  const Bytes data = Text(200000, 7);
  const Bytes deflated = DeflateRaw(data);
  struct Case {
    const char* name;
    std::int64_t inputDelta = 0;   // declared compressed size less the real one
    std::int64_t outputDelta = 0;  // declared uncompressed size less the real one
    bool wrongCrc = false;
    bool damaged = false;   // a byte in the middle of the stream changed
    std::size_t cutAt = 0;  // the file ends this many bytes into the stream
    bool empty = false;     // an entry of no bytes
    bool whole = false;     // the whole-buffer way is taken
  };
  const Case cases[] = {
      {"intact", 0, 0, false, false, 0, false, true},
      {"empty entry", 0, 0, false, false, 0, true, true},
      {"uncompressed size declared too large", 0, 1000, false, false, 0, false, true},
      {"stream ends before its declared compressed size", 40, 0, false, false, 0, false, true},
      {"uncompressed size declared one byte short", 0, -1, false, false, 0, false, false},
      {"compressed size declared short of the stream", -10, 0, false, false, 0, false, false},
      {"CRC-32 declared wrong", 0, 0, true, false, 0, false, false},
      {"damaged data", 0, 0, false, true, 0, false, false},
      {"file ends inside the stream", 0, 0, false, false, 5000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes plain = c.empty ? Bytes{} : data;
    Bytes stream = c.empty ? DeflateRaw({}) : deflated;
    if (c.damaged) stream[stream.size() / 2] ^= 0x5A;
    Bytes archive = Placed(stream, kTrailer);
    if (c.cutAt > 0) archive.resize(kPrefix + c.cutAt);
    TempDir dir;
    WriteBytes(dir.path() / "a.bin", archive);
    platform::ReadOnlyFile file;
    std::string error;
    ASSERT_TRUE(file.Open((dir.path() / "a.bin").native(), &error)) << error;

    StreamControl declared;
    declared.declaredInput = static_cast<std::uint64_t>(std::int64_t(stream.size()) + c.inputDelta);
    declared.declaredOutput =
        static_cast<std::uint64_t>(std::int64_t(plain.size()) + c.outputDelta);
    declared.declaredCrc = Crc32(plain) ^ (c.wrongCrc ? 1u : 0u);
    std::uint64_t counted = 0;
    EXPECT_EQ(
        recover::InflateWhole(file, kPrefix, UINT64_MAX, nullptr, declared, &counted).has_value(),
        c.whole);

    // Progress counts each byte read once, also when the whole-buffer way
    // falls back to streaming and the data is read again.
    counted = 0;
    declared.onBytesRead = [&](std::uint64_t bytes) { counted += bytes; };
    const Streamed fast = Stream(file, declared);
    EXPECT_LE(counted, archive.size() - kPrefix);
    EXPECT_GE(counted, fast.result.compressedRead);
    const Streamed streamed = Stream(file, StreamControl{});
    EXPECT_EQ(fast.result.end, streamed.result.end);
    EXPECT_EQ(fast.result.compressedRead, streamed.result.compressedRead);
    EXPECT_EQ(fast.result.produced, streamed.result.produced);
    EXPECT_EQ(fast.result.crc, streamed.result.crc);
    EXPECT_EQ(fast.result.detail, streamed.result.detail);
    EXPECT_TRUE(fast.output == streamed.output);
    if (c.whole) {
      EXPECT_EQ(fast.result.compressedRead, stream.size());
      EXPECT_TRUE(fast.output == plain);
    }
  }
}

// The one place the two decoders part: a stream zlib refuses and libdeflate
// reads. It comes out whole only because the declared CRC-32 vouches for
// what libdeflate made of it; with another CRC-32 it is streamed, and
// refused, as before.
TEST(WholeInflate, TakesAStreamZlibRefusesOnlyOnTheDeclaredCrc) {
  Bytes decoded;
  const Bytes stream = ReservedDistanceStream(&decoded);
  const Bytes archive = Placed(stream, 0);
  TempDir dir;
  WriteBytes(dir.path() / "a.bin", archive);
  platform::ReadOnlyFile file;
  std::string error;
  ASSERT_TRUE(file.Open((dir.path() / "a.bin").native(), &error)) << error;

  EXPECT_EQ(Stream(file, StreamControl{}).result.end, recover::StreamEnd::kCorrupt);
  StreamControl declared;
  declared.declaredInput = stream.size();
  declared.declaredOutput = decoded.size();
  declared.declaredCrc = Crc32(decoded);
  const Streamed whole = Stream(file, declared);
  EXPECT_EQ(whole.result.end, recover::StreamEnd::kComplete);
  EXPECT_TRUE(whole.output == decoded);
  declared.declaredCrc = Crc32(decoded) ^ 1u;
  EXPECT_EQ(Stream(file, declared).result.end, recover::StreamEnd::kCorrupt);
}

}  // namespace
