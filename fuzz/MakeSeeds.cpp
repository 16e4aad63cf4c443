// Writes the fuzzers' starting corpus into the folder given as argument: small
// archives with the header forms the engines treat differently, and a bzip2
// block for the block decoder.

#include <bzlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "recover/Bzip2Blocks.h"

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kDataDescriptorSignature = 0x08074B50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kFlagDescriptor = 8;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr char kPaddedMarker = '\xFF';  // see BlockScanFuzz.cpp

void Put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

void Put64(std::string& out, std::uint64_t value) {
  Put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
  Put32(out, static_cast<std::uint32_t>(value >> 32));
}

struct Header {
  std::uint16_t version = 20;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t compressed = 0;
  std::uint32_t uncompressed = 0;
  std::string name;
  std::string extra;
  std::uint16_t nameLength = 0xFFFF;  // 0xFFFF: the name's own length
};

std::string LocalHeader(const Header& h) {
  std::string out;
  Put32(out, kLocalHeaderSignature);
  Put16(out, h.version);
  Put16(out, h.flags);
  Put16(out, h.method);
  Put16(out, 0x7A2F);  // 15:17:30
  Put16(out, 0x4865);  // 2016-03-05
  Put32(out, 0);       // CRC-32, not checked by the engines
  Put32(out, h.compressed);
  Put32(out, h.uncompressed);
  Put16(out, h.nameLength == 0xFFFF ? static_cast<std::uint16_t>(h.name.size()) : h.nameLength);
  Put16(out, static_cast<std::uint16_t>(h.extra.size()));
  return out + h.name + h.extra;
}

std::string Stored(const std::string& name, const std::string& data) {
  Header h;
  h.compressed = h.uncompressed = static_cast<std::uint32_t>(data.size());
  h.name = name;
  return LocalHeader(h) + data;
}

std::string WithDescriptor(const std::string& name, const std::string& data,
                           std::uint32_t uncompressed) {
  Header h;
  h.flags = kFlagDescriptor;
  h.method = kMethodDeflate;
  h.name = name;
  std::string out = LocalHeader(h) + data;
  Put32(out, kDataDescriptorSignature);
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(data.size()));
  Put32(out, uncompressed);
  return out;
}

std::string Zip64(const std::string& name, const std::string& data) {
  Header h;
  h.version = kVersionZip64;
  h.compressed = h.uncompressed = 0xFFFFFFFF;
  h.name = name;
  Put16(h.extra, kZip64ExtraId);
  Put16(h.extra, 16);
  Put64(h.extra, 5000000000ULL);
  Put64(h.extra, data.size());
  return LocalHeader(h) + data;
}

std::string FolderEntry(const std::string& name) {
  Header h;
  h.name = name;
  return LocalHeader(h);
}

std::string LongNameCandidate() {
  Header h;
  h.nameLength = 1025;
  h.compressed = h.uncompressed = 4;
  h.name = "x";
  return LocalHeader(h) + "data";
}

// A bzip2 block as fuzz_bzip2_block reads it: the size digit's choice, the
// bits to drop at the end, and the block after its magic up to the end magic.
std::string Bzip2Block() {
  std::string plain;
  for (int i = 0; i < 40; ++i) plain += "aaaaaaa bbb hello, world " + std::to_string(i * i) + "\n";
  std::vector<std::uint8_t> packed(plain.size() * 2 + 600);
  auto size = static_cast<unsigned int>(packed.size());
  if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &size, plain.data(),
                               static_cast<unsigned int>(plain.size()), 1, 0, 0) != BZ_OK) {
    return {};
  }
  const std::vector<std::uint64_t> magics =
      recover::Bzip2MagicsFrom(packed.data(), size, recover::kBzip2HeaderSize * 8);
  if (magics.size() != 2) return {};
  const std::size_t from = static_cast<std::size_t>(magics[0] / 8) + recover::kBzip2MagicBits / 8;
  const std::size_t to = static_cast<std::size_t>((magics[1] + 7) / 8);
  return std::string{'\0', static_cast<char>(to * 8 - magics[1])} +
         std::string(packed.begin() + static_cast<std::ptrdiff_t>(from),
                     packed.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string plain = Stored("docs/a.txt", "hello, world\n") + FolderEntry("docs/") +
                            Stored("caf\xE9.txt", "PK\x03\x04 inside data");
  const std::string descriptor =
      WithDescriptor("d.bin", "\x4B\x4C\x4A\x06\x00", 3) + Stored("after.txt", "after");
  const std::string zip64 = Zip64("big.iso", "0123456789") + Stored("small", "s");
  std::string repeated;
  for (int i = 0; i < 16; ++i) {
    Put32(repeated, kLocalHeaderSignature);
  }
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"plain.zip", plain},
      {"cut.zip", plain.substr(0, plain.size() - 7)},
      {"descriptor.zip", descriptor},
      {"zip64.zip", zip64},
      {"zip64-name-cut.zip", zip64.substr(0, 36)},
      {"long-name.zip", LongNameCandidate() + Stored("ok", "ok")},
      {"repeated.bin", repeated},
      {"padded-plain.zip", kPaddedMarker + plain},
      {"padded-descriptor.zip", kPaddedMarker + descriptor},
      {"padded-zip64.zip", kPaddedMarker + zip64},
      {"bzip2-block.bin", Bzip2Block()},
  };
  for (const auto& [name, bytes] : seeds) {
    const std::string path = std::string(argv[1]) + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
