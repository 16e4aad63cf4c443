#pragma once
// Hand-built ZIP byte layouts for the engine tests.

#include <cstdint>
#include <string>
#include <vector>

#include "TempFile.h"

void PutLe16(Bytes& out, std::uint32_t value);
void PutLe32(Bytes& out, std::uint32_t value);
void PutLe64(Bytes& out, std::uint64_t value);
void Append(Bytes& out, const Bytes& more);
void Append(Bytes& out, const std::string& text);

struct LocalHeader {
  std::uint16_t version = 20;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0x21;  // 1980-01-01
  std::uint32_t crc = 0;
  std::uint32_t compressed = 0;
  std::uint32_t uncompressed = 0;
  std::string name;
  Bytes extra;
  // Overrides the name length field when non-negative.
  long nameLength = -1;
};

// Signature, fixed fields, name and extra field.
Bytes HeaderBytes(const LocalHeader& header);

// A stored entry: header with both sizes set to the data's length, then the data.
Bytes StoredEntry(const std::string& name, const Bytes& data);

// The signed descriptor "PK\7\8", CRC-32, compressed and uncompressed size.
Bytes SignedDescriptor(std::uint32_t compressed, std::uint32_t uncompressed);

// A ZIP64 extended information block with the two 64-bit sizes.
Bytes Zip64Extra(std::uint64_t uncompressed, std::uint64_t compressed);

Bytes Filler(std::size_t size, std::uint8_t value = 0xAA);
