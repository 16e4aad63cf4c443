#pragma once
// Fixtures of the recovery-stage tests: temporary folders and files, and ZIP
// entries built byte by byte.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A fresh folder in the temporary folder, removed with everything below it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

Bytes ReadBytes(const std::filesystem::path& path);
// A report the output stage wrote, with "\n" line ends; throws when a line
// in it ends other than the system's way ("\r\n" on Windows, "\n" elsewhere).
std::string ReportText(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes TextBytes(const std::string& text);
// Every file and folder below root: relative path (with "/") -> content,
// "<folder>" for folders.
std::map<std::string, std::string> Tree(const std::filesystem::path& root);
// Lines of text that deflate shrinks well; each seed gives other lines.
Bytes Text(std::size_t size, int seed = 1);
// Bytes that deflate barely shrinks, from a fixed seed.
Bytes NoiseBytes(std::size_t size, std::uint32_t seed);

std::uint32_t Crc32(const Bytes& data);
Bytes DeflateRaw(const Bytes& data);

// Offsets of every local header signature, as a scan that validates
// nothing would report them.
std::vector<std::uint64_t> SignatureOffsets(const Bytes& archive);

enum class DescriptorForm { kNone, kSigned32, kUnsigned32, kSigned64, kUnsigned64 };

struct EntrySpec {
  std::string name;
  Bytes data;  // uncompressed
  std::uint16_t method = 8;
  std::uint16_t flags = 0;
  std::uint16_t dosTime = 0x6000;  // 12:00:00
  std::uint16_t dosDate = 0x5A21;  // 2025-01-01
  // With a descriptor the header's CRC and sizes are 0 and bit 3 is set.
  DescriptorForm descriptor = DescriptorForm::kNone;
  // Sizes in a ZIP64 block, the 32-bit fields set to 0xFFFFFFFF.
  bool zip64 = false;
  // The compressed bytes as another encoder made them; empty: deflated
  // here for method 8, otherwise data itself.
  Bytes packed = {};
};

// Local header, data and descriptor of one entry.
Bytes EntryBytes(const EntrySpec& layout);

// An entry of text, and the entries one after another as an archive of
// local headers and data.
EntrySpec Entry(const std::string& name, const std::string& text, std::uint16_t method = 8);
Bytes Archive(const std::vector<EntrySpec>& entries);
// The same followed by a central directory and an end record, as a writer
// that knows every size before it writes the entry makes it.
Bytes ArchiveWithDirectory(const std::vector<EntrySpec>& entries);
