#include "recover/CentralFields.h"

#include <algorithm>

#include "zip/ZipFormat.h"

namespace recover {

namespace {

// The record's name where it stands in the header, just after its fixed part.
bool NameStandsThere(platform::ReadOnlyFile& file, const LocalHeader& local,
                     const std::string& name) {
  const std::uint64_t at = local.headerOffset + zipformat::kLocalHeaderSize;
  if (at > file.Length() || file.Length() - at < name.size()) return false;
  std::string there(name.size(), '\0');
  if (file.ReadAt(at, reinterpret_cast<std::uint8_t*>(&there[0]), there.size()) != there.size()) {
    return false;
  }
  return there == name;
}

bool SameFields(const LocalHeader& a, const LocalHeader& b) {
  return a.name == b.name && a.dataOffset == b.dataOffset && a.method == b.method &&
         a.crc == b.crc && a.compressedSize == b.compressedSize &&
         a.uncompressedSize == b.uncompressedSize;
}

}  // namespace

std::vector<LocalHeader> CentralReadings(platform::ReadOnlyFile& file, const LocalHeader& local,
                                         const CentralWitness& witness) {
  std::vector<LocalHeader> readings;
  for (const CentralRecord* record : witness.RecordsAt(local.headerOffset)) {
    LocalHeader reading = local;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    if (record->name.size() != local.name.size() && NameStandsThere(file, local, record->name) &&
        ReadDeclaredLengths(file, local.headerOffset, nameLength, extraLength)) {
      if (!ReadLocalHeaderWithLengths(file, local.headerOffset,
                                      static_cast<std::uint16_t>(record->name.size()), extraLength,
                                      reading)) {
        continue;
      }
      reading.headerOffset = local.headerOffset;
    }
    reading.method = record->method;
    reading.crc = record->crc;
    reading.compressedSize = record->compressedSize;
    reading.uncompressedSize = record->uncompressedSize;
    if (SameFields(reading, local)) continue;
    const bool known = std::any_of(readings.begin(), readings.end(),
                                   [&](const LocalHeader& r) { return SameFields(r, reading); });
    if (!known) readings.push_back(reading);
  }
  return readings;
}

bool NameLooksDamaged(const std::string& name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::string CentralNameFor(const LocalHeader& local, std::uint32_t provedCrc,
                           const CentralWitness& witness) {
  if (!NameLooksDamaged(local.name)) return {};
  for (const CentralRecord* record : witness.RecordsAt(local.headerOffset)) {
    if (record->crc == provedCrc && record->name.size() == local.name.size() &&
        !NameLooksDamaged(record->name)) {
      return record->name;
    }
  }
  return {};
}

}  // namespace recover
