#include "tests/cli/StoredZip.h"

#include <zlib.h>

namespace testzip {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kEndOfCentralDirectorySignature = 0x06054B50;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kMethodStored = 0;

void Put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

std::string Build(const std::vector<Entry>& entries, bool withCentralDirectory) {
  std::string archive;
  std::string central;
  for (const Entry& entry : entries) {
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                         static_cast<uInt>(entry.data.size())));
    const auto size = static_cast<std::uint32_t>(entry.data.size());
    const auto nameLength = static_cast<std::uint16_t>(entry.name.size());
    const auto headerOffset = static_cast<std::uint32_t>(archive.size());

    Put32(archive, kLocalHeaderSignature);
    Put16(archive, kVersion);
    Put16(archive, 0);  // flags
    Put16(archive, kMethodStored);
    Put16(archive, entry.dosTime);
    Put16(archive, entry.dosDate);
    Put32(archive, crc);
    Put32(archive, size);
    Put32(archive, size);
    Put16(archive, nameLength);
    Put16(archive, 0);  // extra length
    archive += entry.name;
    archive += entry.data;

    Put32(central, kCentralHeaderSignature);
    Put16(central, kVersion);  // made by
    Put16(central, kVersion);
    Put16(central, 0);
    Put16(central, kMethodStored);
    Put16(central, entry.dosTime);
    Put16(central, entry.dosDate);
    Put32(central, crc);
    Put32(central, size);
    Put32(central, size);
    Put16(central, nameLength);
    Put16(central, 0);  // extra length
    Put16(central, 0);  // comment length
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, 0);  // external attributes
    Put32(central, headerOffset);
    central += entry.name;
  }
  if (withCentralDirectory) {
    const auto centralOffset = static_cast<std::uint32_t>(archive.size());
    archive += central;
    Put32(archive, kEndOfCentralDirectorySignature);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, static_cast<std::uint16_t>(entries.size()));
    Put16(archive, static_cast<std::uint16_t>(entries.size()));
    Put32(archive, static_cast<std::uint32_t>(central.size()));
    Put32(archive, centralOffset);
    Put16(archive, 0);  // comment length
  }
  return archive;
}

}  // namespace testzip
