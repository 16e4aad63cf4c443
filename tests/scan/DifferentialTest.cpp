// The real engines against the literal reference engines on generated and
// randomly damaged archives, small and across several 1 MiB blocks: every
// entry, every field, every message and its order must be the same.
//
// The real block scan sends exactly the messages the literal one sends,
// repeated progress values included, so the sequences are compared as they
// are.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "DifferentialCheck.h"
#include "EngineRun.h"
#include "ReferenceEngines.h"
#include "ZipBytes.h"

namespace {

constexpr std::size_t kMiB = 1048576;

using Random = std::mt19937;

std::size_t Pick(Random& random, std::size_t low, std::size_t high) {
  return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

bool Chance(Random& random, int percent) {
  return Pick(random, 0, 99) < static_cast<std::size_t>(percent);
}

// Bytes rich in the signatures' bytes, so that near-misses and false
// signatures are common.
std::uint8_t NastyByte(Random& random) {
  static const std::uint8_t kBytes[] = {0x50, 0x4B, 0x03, 0x04, 0x07, 0x08, 0x00, 0x01, 0xFF};
  if (Chance(random, 40)) return kBytes[Pick(random, 0, sizeof kBytes - 1)];
  return static_cast<std::uint8_t>(Pick(random, 0, 255));
}

Bytes NastyBytes(Random& random, std::size_t size) {
  Bytes bytes(size);
  for (auto& byte : bytes) byte = NastyByte(random);
  if (size >= 4 && Chance(random, 30)) {
    const std::size_t at = Pick(random, 0, size - 4);
    const std::uint8_t signature[] = {0x50, 0x4B, 0x03,
                                      static_cast<std::uint8_t>(Chance(random, 50) ? 0x04 : 0x08)};
    if (signature[3] == 0x08) bytes[at + 2] = 0x07;
    std::memcpy(bytes.data() + at, signature, 4);
    if (signature[3] == 0x08) bytes[at + 2] = 0x07;
  }
  return bytes;
}

std::string RandomName(Random& random) {
  static const char kChars[] = "abcXYZ09/._-\xE9\x80";
  std::string name;
  const std::size_t length = Chance(random, 5) ? Pick(random, 1000, 1100) : Pick(random, 0, 24);
  for (std::size_t i = 0; i < length; ++i)
    name.push_back(kChars[Pick(random, 0, sizeof kChars - 2)]);
  if (!name.empty() && Chance(random, 5)) name[Pick(random, 0, name.size() - 1)] = '\0';
  return name;
}

// One well-formed or slightly wrong entry of a random kind.
Bytes RandomEntry(Random& random) {
  LocalHeader header;
  header.name = RandomName(random);
  header.time = static_cast<std::uint16_t>(Pick(random, 0, 0xFFFF));
  header.date = static_cast<std::uint16_t>(Chance(random, 70) ? 0x4C65 : Pick(random, 0, 0xFFFF));
  if (Chance(random, 10)) header.nameLength = static_cast<long>(Pick(random, 1020, 1030));
  Bytes data = Chance(random, 50) ? NastyBytes(random, Pick(random, 0, 200))
                                  : Bytes(Pick(random, 0, 200), 0x20);
  Bytes out;
  switch (Pick(random, 0, 5)) {
    case 0:  // stored, sizes right
      header.compressed = header.uncompressed = static_cast<std::uint32_t>(data.size());
      out = HeaderBytes(header);
      Append(out, data);
      break;
    case 1: {  // streamed: sizes in a descriptor, signed or not
      header.method = 8;
      header.flags = static_cast<std::uint16_t>(Chance(random, 80) ? 8 : Pick(random, 0, 0xFFFF));
      out = HeaderBytes(header);
      Append(out, data);
      if (Chance(random, 70)) {
        Append(out, SignedDescriptor(static_cast<std::uint32_t>(data.size()),
                                     static_cast<std::uint32_t>(Pick(random, 0, 100000))));
      } else {
        Bytes blind;
        PutLe32(blind, 0xDEADBEEF);
        PutLe32(blind, static_cast<std::uint32_t>(data.size()));
        PutLe32(blind, static_cast<std::uint32_t>(Pick(random, 0, 100000)));
        Append(out, blind);
      }
      break;
    }
    case 2: {  // ZIP64
      header.version = 45;
      header.compressed = header.uncompressed = Chance(random, 50) ? 0xFFFFFFFF : 0;
      header.flags = static_cast<std::uint16_t>(Chance(random, 50) ? 8 : 0);
      if (Chance(random, 70)) {
        header.extra = Zip64Extra(Chance(random, 10) ? ~0ull : data.size() * 3, data.size());
        if (Chance(random, 30)) header.extra[2] = static_cast<std::uint8_t>(Pick(random, 0, 20));
        if (Chance(random, 20)) header.extra.resize(Pick(random, 0, header.extra.size()));
      } else {
        header.extra = NastyBytes(random, Pick(random, 0, 12));
      }
      out = HeaderBytes(header);
      Append(out, data);
      break;
    }
    case 3:  // folder or empty file
      out = HeaderBytes(header);
      break;
    case 4:  // sizes that lie
      header.compressed = static_cast<std::uint32_t>(
          Chance(random, 20) ? 0xFFFFFFFF : Pick(random, 0, data.size() + 50));
      header.uncompressed = static_cast<std::uint32_t>(Pick(random, 0, 3));
      header.method = static_cast<std::uint16_t>(Pick(random, 0, 1) * 8);
      header.extra = NastyBytes(random, Pick(random, 0, 8));
      out = HeaderBytes(header);
      Append(out, data);
      break;
    default:
      out = NastyBytes(random, Pick(random, 0, 64));
      break;
  }
  return out;
}

Bytes RandomArchive(Random& random, std::size_t entries) {
  Bytes bytes;
  if (Chance(random, 30)) bytes = NastyBytes(random, Pick(random, 0, 5));
  for (std::size_t i = 0; i < entries; ++i) Append(bytes, RandomEntry(random));
  return bytes;
}

void Damage(Random& random, Bytes& bytes) {
  if (bytes.empty()) return;
  const std::size_t edits = Pick(random, 0, 4);
  for (std::size_t i = 0; i < edits; ++i) {
    switch (Pick(random, 0, 3)) {
      case 0:
        bytes[Pick(random, 0, bytes.size() - 1)] = NastyByte(random);
        break;
      case 1:
        bytes.resize(Pick(random, 0, bytes.size()));
        if (bytes.empty()) return;
        break;
      case 2: {
        const Bytes signature = {0x50, 0x4B, 0x03, 0x04};
        bytes.insert(bytes.begin() + static_cast<long>(Pick(random, 0, bytes.size())),
                     signature.begin(), signature.end());
        break;
      }
      default:
        bytes.erase(bytes.begin() + static_cast<long>(Pick(random, 0, bytes.size() - 1)));
        break;
    }
  }
}

TEST(Differential, SmallRandomArchives) {
  Random random(20240611);
  for (int round = 0; round < 400; ++round) {
    Bytes bytes = RandomArchive(random, Pick(random, 0, 8));
    if (Chance(random, 60)) Damage(random, bytes);
    const std::string label = "small round " + std::to_string(round);
    ExpectSameSignatureScan(bytes, label);
    ZipRunOptions options;
    if (Chance(random, 15) && !bytes.empty()) {
      options.start = Pick(random, 0, bytes.size() + 10);
      options.end = Chance(random, 50) ? 0 : Pick(random, 0, bytes.size() + 10);
    }
    if (Chance(random, 15)) options.stopAfter = static_cast<long>(Pick(random, 0, 12));
    ExpectSameBlockScan(bytes, options, label);
    if (HasFatalFailure()) return;
  }
}

// A file of 1 to 3 MiB and a bit: mostly plain bytes, with entries planted
// around where blocks end and where the next ones start, in the last 60
// bytes of full blocks, and near the end of the file.
Bytes LargeArchive(Random& random, std::size_t size) {
  Bytes bytes(size);
  for (auto& byte : bytes) {
    byte = static_cast<std::uint8_t>(Pick(random, 0, 255));
    if (byte == 0x50) byte = 0x51;
  }
  std::vector<std::size_t> spots;
  for (std::size_t block = 1; block <= size / kMiB; ++block) {
    for (std::size_t step : {kMiB, kMiB - 60}) {
      const std::size_t edge = block * step;
      for (int i = 0; i < 6; ++i) spots.push_back(edge - Pick(random, 0, 90));
    }
  }
  for (int i = 0; i < 4; ++i) spots.push_back(size - Pick(random, 1, 70));
  for (int i = 0; i < 20; ++i) spots.push_back(Pick(random, 0, size - 1));
  for (std::size_t spot : spots) {
    Bytes planted;
    if (Chance(random, 40)) {
      LocalHeader empty;
      empty.name = "e" + std::to_string(spot);
      empty.method = static_cast<std::uint16_t>(Chance(random, 50) ? 8 : 0);
      empty.flags = static_cast<std::uint16_t>(Chance(random, 50) ? 8 : 0);
      planted = HeaderBytes(empty);
    } else {
      planted = RandomEntry(random);
      if (Chance(random, 10) && planted.size() >= 30) {
        const std::uint32_t reach = static_cast<std::uint32_t>(Pick(random, 0, 3 * kMiB));
        for (int b = 0; b < 4; ++b) planted[18 + b] = static_cast<std::uint8_t>(reach >> (8 * b));
      }
    }
    for (std::size_t i = 0; i < planted.size() && spot + i < size; ++i)
      bytes[spot + i] = planted[i];
  }
  return bytes;
}

TEST(Differential, ArchivesAcrossSeveralBlocks) {
  Random random(777);
  const std::size_t sizes[] = {kMiB - 1,     kMiB,          kMiB + 1,       kMiB + 59,
                               kMiB + 61,    2 * kMiB - 7,  2 * kMiB + 200, 3 * kMiB + 123,
                               3 * kMiB - 1, 2 * kMiB + 119};
  int round = 0;
  for (std::size_t size : sizes) {
    const Bytes bytes = LargeArchive(random, size);
    const std::string label =
        "large round " + std::to_string(round++) + " size " + std::to_string(size);
    ExpectSameSignatureScan(bytes, label);
    ExpectSameBlockScan(bytes, {}, label);
    ZipRunOptions narrower;
    narrower.start = Pick(random, 0, kMiB / 2);
    narrower.end = size - Pick(random, 0, kMiB / 3);
    ExpectSameBlockScan(bytes, narrower, label + " narrower range");
    ZipRunOptions stopped;
    stopped.stopAfter = static_cast<long>(Pick(random, 0, 400));
    ExpectSameBlockScan(bytes, stopped, label + " stopped");
    if (HasFatalFailure()) return;
  }
}

TEST(Differential, HeadersAroundBlockEdges) {
  // One header near where each block's search stops, moved across the edge a
  // few bytes at a time, with sizes that stay inside the block, end in the
  // overlap, or jump into the next block.
  int round = 0;
  for (std::size_t back = 0; back <= 100; back += 5) {
    for (std::uint32_t compressed : {0u, 7u, 40u}) {
      const std::size_t size = round % 2 == 0 ? 2 * kMiB : 3 * kMiB - 1;
      Bytes bytes(size, 0x20);
      for (std::size_t block = 0; block < size / kMiB; ++block) {
        const std::size_t at = (block + 1) * kMiB - 60 * block - back;
        LocalHeader header;
        header.name = "b" + std::to_string(block);
        header.compressed = compressed;
        const Bytes planted = HeaderBytes(header);
        std::copy(planted.begin(), planted.end(), bytes.begin() + static_cast<long>(at));
      }
      const std::string label =
          "edge back " + std::to_string(back) + " size " + std::to_string(compressed);
      ExpectSameSignatureScan(bytes, label);
      ExpectSameBlockScan(bytes, {}, label);
      if (HasFatalFailure()) return;
      ++round;
    }
  }
}

TEST(Differential, HopsThroughBlocksReadInPieces) {
  // Entries back to back whose sizes make the search land just before, on
  // and just after the ends of what it has read of a block so far, with
  // false signatures in the data, a few jumps into later blocks, and
  // timestamps that share a date but not a time.
  const std::size_t dataSizes[] = {0,   1,    3,     963,   964,    965,  990,   994,
                                   995, 1024, 2017,  2048,  3000,   4066, 4096,  8161,
                                   70,  9000, 17000, 40000, 300000, 5,    16350, 1500000};
  Random random(4242);
  for (int round = 0; round < 6; ++round) {
    Bytes bytes = NastyBytes(random, Pick(random, 0, 3000));
    std::size_t k = static_cast<std::size_t>(round);
    while (bytes.size() < 2 * kMiB + 5000 * static_cast<std::size_t>(round)) {
      const std::size_t size = dataSizes[k++ % (sizeof dataSizes / sizeof dataSizes[0])];
      LocalHeader header;
      header.name = "h" + std::to_string(k);
      header.date = 0x4C65;
      header.time = static_cast<std::uint16_t>(0x6000 + (k % 3) * 0x21);
      header.compressed = header.uncompressed = static_cast<std::uint32_t>(size);
      Append(bytes, HeaderBytes(header));
      Append(bytes, Chance(random, 50) ? NastyBytes(random, size) : Bytes(size, 0x50));
    }
    const std::string label = "hops round " + std::to_string(round);
    ExpectSameSignatureScan(bytes, label);
    ExpectSameBlockScan(bytes, {}, label);
    ZipRunOptions narrower;
    narrower.start = Pick(random, 1, 5000);
    narrower.end = bytes.size() - Pick(random, 0, 5000);
    ExpectSameBlockScan(bytes, narrower, label + " narrower range");
    ZipRunOptions stopped;
    stopped.stopAfter = static_cast<long>(Pick(random, 50, 3000));
    ExpectSameBlockScan(bytes, stopped, label + " stopped");
    if (HasFatalFailure()) return;
  }
}

TEST(Differential, SignaturesAcrossPiecesOfASweptBlock) {
  // A block searched from end to end is read in pieces, later ones read ahead
  // while the search looks at earlier ones. Signatures, lone "PK" pairs and a
  // file end are put a few bytes either side of many places a piece may end,
  // in the first and the second block, so that whichever sizes the pieces
  // have, some signature straddles an edge between two of them.
  const std::size_t kBlockStep = kMiB - 60;  // where the next block starts when nothing jumps
  int round = 0;
  for (std::size_t shift : {0u, 1u, 2u, 3u, 4u, 29u, 30u, 31u}) {
    const std::size_t size = 2 * kMiB + 4096 - (round % 2 == 0 ? 0 : 4096 + 17 * shift);
    Bytes bytes(size, 0x20);
    for (std::size_t block = 0; block < 2; ++block) {
      for (std::size_t kib = 32; kib < 1024; kib += 32) {
        const std::size_t at = block * kBlockStep + kib * 1024 - shift;
        if (at + 64 > size) continue;
        LocalHeader header;
        header.name = "p" + std::to_string(at);
        const Bytes planted = HeaderBytes(header);
        std::copy(planted.begin(), planted.end(), bytes.begin() + static_cast<long>(at));
        // A pair that is no signature, one kibibyte on.
        bytes[at + 1024 - 1] = 0x50;
        bytes[at + 1024] = 0x4B;
      }
    }
    const std::string label = "pieces shift " + std::to_string(shift);
    ExpectSameSignatureScan(bytes, label);
    ExpectSameBlockScan(bytes, {}, label);
    ZipRunOptions stopped;
    stopped.stopAfter = 40 + 7 * round;
    ExpectSameBlockScan(bytes, stopped, label + " stopped");
    if (HasFatalFailure()) return;
    ++round;
  }
}

}  // namespace
