// Output written behind the decoder reaches the sink whole and in order,
// with the CRC-32 of everything the sink received, and a write error
// thrown on the writing thread stops the decoding thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "RecoverFixtures.h"
#include "recover/Crc32.h"
#include "recover/EmitBehind.h"

namespace {

constexpr std::size_t kPieceSize = 1000;

TEST(EmitBehind, SinkGetsEveryPieceInOrderWithItsCrc) {
  const Bytes data = NoiseBytes(40 * kPieceSize, 5);
  // The bytes emitted before the writing thread took over.
  const std::uint32_t before = recover::Crc32(0, "earlier", 7);
  Bytes received;
  const recover::DataSink sink = [&](const std::uint8_t* p, std::size_t n) {
    received.insert(received.end(), p, p + n);
  };
  recover::EmitBehind behind(sink, before, kPieceSize);
  // Pieces of every length from empty to full, more than the ring holds.
  std::size_t at = 0;
  for (std::size_t i = 0; at < data.size(); ++i) {
    const std::size_t size = std::min((i * 337) % (kPieceSize + 1), data.size() - at);
    std::memcpy(behind.Room(), data.data() + at, size);
    behind.Hand(size);
    at += size;
  }
  const std::uint32_t crc = behind.Finish();
  EXPECT_TRUE(received == data);
  EXPECT_EQ(crc, recover::Crc32(before, data.data(), data.size()));
}

TEST(EmitBehind, WriteErrorStopsTheDecodingThread) {
  int calls = 0;
  const recover::DataSink sink = [&](const std::uint8_t*, std::size_t) {
    if (++calls == 3) throw std::runtime_error("disk full");
  };
  recover::EmitBehind behind(sink, 0, kPieceSize);
  const auto emitAll = [&] {
    for (int i = 0; i < 100; ++i) {
      std::memset(behind.Room(), i, kPieceSize);
      behind.Hand(kPieceSize);
    }
    behind.Finish();
  };
  EXPECT_THROW(emitAll(), std::runtime_error);
  EXPECT_EQ(calls, 3);
}

}  // namespace
