#pragma once
// Writes small archives of stored entries for tests: each entry's local
// header and data, and optionally the central directory after them.

#include <cstdint>
#include <string>
#include <vector>

namespace testzip {

struct Entry {
  std::string name;  // raw name bytes
  std::string data;
  std::uint16_t dosTime = 0;
  std::uint16_t dosDate = 0x21;  // 1980-01-01
};

constexpr std::size_t kLocalHeaderSize = 30;  // + name + extra

std::string Build(const std::vector<Entry>& entries, bool withCentralDirectory);

}  // namespace testzip
