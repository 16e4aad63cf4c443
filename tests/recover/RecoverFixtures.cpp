#include "RecoverFixtures.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::random_device seed;
  for (;;) {
    path_ = fs::temp_directory_path() / ("qzr-recover-" + std::to_string(seed()));
    if (fs::create_directory(path_)) return;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReportText(const fs::path& path) {
  const Bytes bytes = ReadBytes(path);
#ifdef _WIN32
  const std::string lineEnd = "\r\n";
#else
  const std::string lineEnd = "\n";
#endif
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (c == '\r' || c == '\n') {
      if (std::string(bytes.begin() + i,
                      bytes.begin() + std::min(bytes.size(), i + lineEnd.size())) != lineEnd) {
        throw std::runtime_error(path.string() +
                                 ": a line ends other than the system's way at byte " +
                                 std::to_string(i));
      }
      i += lineEnd.size() - 1;
      text += '\n';
      continue;
    }
    text += c;
  }
  return text;
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Text(std::size_t size, int seed) {
  Bytes out;
  for (int i = 0; out.size() < size; ++i) {
    const std::string line = "line " + std::to_string(i * seed) + " of text " +
                             std::to_string(seed) + " that deflates well\n";
    out.insert(out.end(), line.begin(), line.end());
  }
  out.resize(size);
  return out;
}

Bytes NoiseBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(generator());
  return out;
}

std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(item.path(), root).generic_u8string();
    if (item.is_directory()) {
      tree[rel] = "<folder>";
    } else {
      const Bytes b = ReadBytes(item.path());
      tree[rel] = std::string(b.begin(), b.end());
    }
  }
  return tree;
}

std::uint32_t Crc32(const Bytes& data) {
  return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

Bytes DeflateRaw(const Bytes& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytes::value_type*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::vector<std::uint64_t> SignatureOffsets(const Bytes& archive) {
  std::vector<std::uint64_t> offsets;
  for (std::size_t i = 0; i + 4 <= archive.size(); ++i) {
    if (archive[i] == 0x50 && archive[i + 1] == 0x4B && archive[i + 2] == 3 &&
        archive[i + 3] == 4) {
      offsets.push_back(i);
    }
  }
  return offsets;
}

namespace {

void Put(Bytes& out, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

Bytes EntryBytes(const EntrySpec& layout) {
  const Bytes stored = !layout.packed.empty() ? layout.packed
                       : layout.method == 8   ? DeflateRaw(layout.data)
                                              : layout.data;
  const std::uint32_t crc = Crc32(layout.data);
  const bool after = layout.descriptor != DescriptorForm::kNone;
  Bytes out;
  Put(out, 0x04034B50, 4);
  Put(out, layout.zip64 ? 45 : 20, 2);
  Put(out, layout.flags | (after ? 8 : 0), 2);
  Put(out, layout.method, 2);
  Put(out, layout.dosTime, 2);
  Put(out, layout.dosDate, 2);
  Put(out, after ? 0 : crc, 4);
  Put(out, after ? 0 : layout.zip64 ? 0xFFFFFFFF : stored.size(), 4);
  Put(out, after ? 0 : layout.zip64 ? 0xFFFFFFFF : layout.data.size(), 4);
  Put(out, layout.name.size(), 2);
  Put(out, layout.zip64 ? 20 : 0, 2);
  out.insert(out.end(), layout.name.begin(), layout.name.end());
  if (layout.zip64) {
    Put(out, 1, 2);
    Put(out, 16, 2);
    Put(out, layout.data.size(), 8);
    Put(out, stored.size(), 8);
  }
  out.insert(out.end(), stored.begin(), stored.end());
  const bool withSignature = layout.descriptor == DescriptorForm::kSigned32 ||
                             layout.descriptor == DescriptorForm::kSigned64;
  const bool wide = layout.descriptor == DescriptorForm::kSigned64 ||
                    layout.descriptor == DescriptorForm::kUnsigned64;
  if (after) {
    if (withSignature) Put(out, 0x08074B50, 4);
    Put(out, crc, 4);
    Put(out, stored.size(), wide ? 8 : 4);
    Put(out, layout.data.size(), wide ? 8 : 4);
  }
  return out;
}

EntrySpec Entry(const std::string& name, const std::string& text, std::uint16_t method) {
  EntrySpec layout;
  layout.name = name;
  layout.data = TextBytes(text);
  layout.method = method;
  return layout;
}

Bytes Archive(const std::vector<EntrySpec>& entries) {
  Bytes out;
  for (const EntrySpec& e : entries) {
    const Bytes b = EntryBytes(e);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

Bytes ArchiveWithDirectory(const std::vector<EntrySpec>& entries) {
  Bytes out;
  Bytes directory;
  for (const EntrySpec& e : entries) {
    if (e.descriptor != DescriptorForm::kNone || e.zip64) {
      throw std::invalid_argument("the directory repeats a local header that holds its sizes");
    }
    const Bytes local = EntryBytes(e);
    Put(directory, 0x02014B50, 4);
    Put(directory, 20, 2);  // made by
    // Version needed, flags, method, time, date, CRC-32, sizes, name length.
    directory.insert(directory.end(), local.begin() + 4, local.begin() + 28);
    Put(directory, 0, 2);  // extra field length
    Put(directory, 0, 2);  // comment length
    Put(directory, 0, 2);  // disk
    Put(directory, 0, 2);  // internal attributes
    Put(directory, 0, 4);  // external attributes
    Put(directory, out.size(), 4);
    directory.insert(directory.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), local.begin(), local.end());
  }
  const std::size_t directoryOffset = out.size();
  out.insert(out.end(), directory.begin(), directory.end());
  Put(out, 0x06054B50, 4);
  Put(out, 0, 2);  // this disk
  Put(out, 0, 2);  // the directory's disk
  Put(out, entries.size(), 2);
  Put(out, entries.size(), 2);
  Put(out, directory.size(), 4);
  Put(out, directoryOffset, 4);
  Put(out, 0, 2);  // comment length
  return out;
}
