/*
 * Builds ZIP records as little-endian byte vectors. PutLe32 and PutLe64 are made of two calls to
 * the next smaller writer, low half first. HeaderBytes lays out the 4-byte local header signature,
 * 26 bytes of fixed fields, then the name and extra field, so a header is 30 bytes plus both
 * lengths. StoredEntry, SignedDescriptor and Zip64Extra add the records the tests plant around
 * headers.
 */
#include "ZipBytes.h"

// Takes a 32-bit value but writes only its low 16 bits, so a larger value is cut silently.
void PutLe16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutLe32(Bytes& out, std::uint32_t value) {
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, value >> 16);
}

void PutLe64(Bytes& out, std::uint64_t value) {
  PutLe32(out, static_cast<std::uint32_t>(value));
  PutLe32(out, static_cast<std::uint32_t>(value >> 32));
}

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void Append(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

Bytes HeaderBytes(const LocalHeader& header) {
  Bytes out;
  PutLe32(out, 0x04034B50);
  PutLe16(out, header.version);
  PutLe16(out, header.flags);
  PutLe16(out, header.method);
  PutLe16(out, header.time);
  PutLe16(out, header.date);
  PutLe32(out, header.crc);
  PutLe32(out, header.compressed);
  PutLe32(out, header.uncompressed);
  // A non-negative nameLength is written in place of the real name length, so a header can claim,
  // for example, 1025 name bytes while carrying one.
  PutLe16(out, header.nameLength >= 0 ? static_cast<std::uint32_t>(header.nameLength)
                                      : static_cast<std::uint32_t>(header.name.size()));
  // The extra length is cut to 16 bits like any other PutLe16 value.
  PutLe16(out, static_cast<std::uint32_t>(header.extra.size()));
  Append(out, header.name);
  Append(out, header.extra);
  return out;
}

Bytes StoredEntry(const std::string& name, const Bytes& data) {
  LocalHeader header;
  header.name = name;
  header.compressed = static_cast<std::uint32_t>(data.size());
  header.uncompressed = static_cast<std::uint32_t>(data.size());
  Bytes out = HeaderBytes(header);
  Append(out, data);
  return out;
}

Bytes SignedDescriptor(std::uint32_t compressed, std::uint32_t uncompressed) {
  Bytes out;
  PutLe32(out, 0x08074B50);
  // A fixed CRC-32 value that is not computed from any data.
  PutLe32(out, 0x12345678);
  PutLe32(out, compressed);
  PutLe32(out, uncompressed);
  return out;
}

Bytes Zip64Extra(std::uint64_t uncompressed, std::uint64_t compressed) {
  Bytes out;
  // Tag 1 with a 16-byte body: the uncompressed size comes first, then the compressed one.
  PutLe16(out, 0x0001);
  PutLe16(out, 16);
  PutLe64(out, uncompressed);
  PutLe64(out, compressed);
  return out;
}

Bytes Filler(std::size_t size, std::uint8_t value) { return Bytes(size, value); }
