// The least work an extraction of an intact archive can do on this machine:
// read each entry with one pread (faster here than mapping the file, where
// every page fault is a trip through the hypervisor), inflate and CRC-32 it
// with libdeflate (the fastest this machine has, and what ziprepair uses for
// entries of modest sizes) on two threads and, given a folder, write it to
// its own file there with the three calls no extractor can do without
// (create, write, close; folders made once each, before the entries).
// Entries are found through the central directory, which the benchmark's
// intact archives have.

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zip/ByteCursor.h"
#include "zip/ZipFormat.h"

namespace {

using namespace zipformat;

// Read beyond the name with the local header, for an extra field.
constexpr std::size_t kReadSlack = 64;

struct Entry {
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint64_t localOffset = 0;
  std::string name;
};

// The archive's bytes, mapped read-only for the central directory, and
// the file left open for reading the entries.
class MappedFile {
 public:
  explicit MappedFile(const char* path) {
    const int fd = open(path, O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) {
      if (fd >= 0) close(fd);
      return;
    }
    void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      close(fd);
      return;
    }
    fd_ = fd;
    data_ = static_cast<const std::uint8_t*>(p);
    size_ = static_cast<std::size_t>(st.st_size);
  }
  ~MappedFile() {
    if (data_) munmap(const_cast<std::uint8_t*>(data_), size_);
    if (fd_ >= 0) close(fd_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  int fd() const { return fd_; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  int fd_ = -1;
};

bool ReadCentralDirectory(const MappedFile& file, std::vector<Entry>& entries) {
  if (file.size() < kEndRecordSize) return false;
  std::size_t end = file.size() - kEndRecordSize + 1;
  do {
    --end;
  } while (end > 0 && !IsSignature(file.data() + end, kEndRecordSignature));
  ByteCursor endRecord(file.data() + end, file.size() - end);
  endRecord.Skip(10);  // signature, disk numbers, entries on this disk
  std::uint64_t count = endRecord.U16();
  endRecord.U32();  // directory size
  std::uint64_t at = endRecord.U32();
  if (!endRecord.ok()) return false;
  // More than 65,535 entries: the ZIP64 end record, through its locator
  // just before the end record, holds the count and the directory's offset.
  if (count == kZip64Marker16 && end >= kZip64LocatorSize &&
      IsSignature(file.data() + end - kZip64LocatorSize, kZip64LocatorSignature)) {
    ByteCursor locator(file.data() + end - kZip64LocatorSize, kZip64LocatorSize);
    locator.Skip(8);  // signature, disk
    const std::uint64_t record = locator.U64();
    if (record > file.size()) return false;
    ByteCursor zip64(file.data() + record, file.size() - record);
    zip64.Skip(32);  // signature, size, versions, disks, entries on this disk
    count = zip64.U64();
    zip64.U64();  // directory size
    at = zip64.U64();
    if (!zip64.ok()) return false;
  }
  for (std::uint64_t i = 0; i < count && at < file.size(); ++i) {
    ByteCursor record(file.data() + at, file.size() - at);
    if (record.U32() != kCentralHeaderSignature) return false;
    record.Skip(6);  // versions, flags
    Entry e;
    e.method = record.U16();
    record.Skip(4);  // time, date
    e.crc = record.U32();
    e.compressedSize = record.U32();
    e.uncompressedSize = record.U32();
    const std::uint16_t nameLength = record.U16();
    const std::uint16_t extraLength = record.U16();
    const std::uint16_t commentLength = record.U16();
    record.Skip(8);  // disk, attributes
    e.localOffset = record.U32();
    e.name = record.Bytes(nameLength);
    if (!record.ok()) return false;
    entries.push_back(e);
    at += kCentralHeaderSize + nameLength + extraLength + commentLength;
  }
  return true;
}

// A name that stays inside the output folder: relative, without "." or ".."
// parts (the benchmark's archives have no others).
bool SafeName(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Makes every folder the entries' names hold, each once, parents first.
bool MakeFolders(int root, const std::vector<Entry>& entries) {
  std::set<std::string> made;
  for (const Entry& e : entries) {
    if (!SafeName(e.name)) return false;
    for (std::size_t slash = e.name.find('/'); slash != std::string::npos;
         slash = e.name.find('/', slash + 1)) {
      const std::string folder = e.name.substr(0, slash);
      if (!made.insert(folder).second) continue;
      if (mkdirat(root, folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

// Creates, fills and closes the entry's file under root.
bool WriteFile(int root, const Entry& e, const std::uint8_t* data, std::size_t size) {
  const int fd = openat(root, e.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return close(fd) == 0 && done == size;
}

// Inflates or copies one entry into a reused buffer and, with a root folder
// (not -1), writes it there; true when its CRC-32 matches and it was written.
bool Check(const MappedFile& file, const Entry& e, int root, std::vector<std::uint8_t>& out,
           std::uint64_t& produced) {
  const bool folder = !e.name.empty() && e.name.back() == '/';
  if (folder) return true;
  // The entry's bytes are read, not taken from the mapping: on this
  // machine a page fault costs more than copying the page.
  thread_local std::vector<std::uint8_t> read;
  const std::size_t guess = kLocalHeaderSize + e.name.size() + kReadSlack + e.compressedSize;
  if (read.size() < guess) read.resize(guess);
  const ssize_t got = pread(file.fd(), read.data(), guess, static_cast<off_t>(e.localOffset));
  if (got < static_cast<ssize_t>(kLocalHeaderSize)) return false;
  const std::size_t data = kLocalHeaderSize + ReadLe16(read.data() + kNameLengthOffset) +
                           ReadLe16(read.data() + kExtraLengthOffset);
  if (e.localOffset + data + e.compressedSize > file.size()) return false;
  if (data + e.compressedSize > static_cast<std::size_t>(got)) {
    read.resize(data + e.compressedSize);
    if (pread(file.fd(), read.data(), read.size(), static_cast<off_t>(e.localOffset)) !=
        static_cast<ssize_t>(read.size())) {
      return false;
    }
  }
  const std::uint8_t* in = read.data() + data;
  const std::uint8_t* result = in;
  std::size_t have = e.compressedSize;
  if (e.method != kMethodStored) {
    if (out.size() < e.uncompressedSize) out.resize(e.uncompressedSize);
    thread_local libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (libdeflate_deflate_decompress(inflater, in, e.compressedSize, out.data(),
                                      e.uncompressedSize, &have) != LIBDEFLATE_SUCCESS) {
      return false;
    }
    result = out.data();
  }
  produced += have;
  if (libdeflate_crc32(0, result, have) != e.crc) return false;
  return root < 0 || WriteFile(root, e, result, have);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: inflate_floor ARCHIVE [FOLDER]\n");
    return 2;
  }
  const MappedFile file(argv[1]);
  if (file.data() == nullptr) {
    std::fprintf(stderr, "inflate_floor: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<Entry> entries;
  if (!ReadCentralDirectory(file, entries)) {
    std::fprintf(stderr, "inflate_floor: no central directory in %s\n", argv[1]);
    return 1;
  }
  const int root = argc == 3 ? open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (argc == 3 && (root < 0 || !MakeFolders(root, entries))) {
    std::fprintf(stderr, "inflate_floor: cannot make the folders in %s\n", argv[2]);
    return 1;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> produced{0};
  std::atomic<std::size_t> bad{0};
  auto work = [&] {
    std::vector<std::uint8_t> out(1024 * 1024);
    std::uint64_t mine = 0;
    for (std::size_t i = next++; i < entries.size(); i = next++) {
      if (!Check(file, entries[i], root, out, mine)) ++bad;
    }
    produced += mine;
  };
  std::thread other(work);
  work();
  other.join();
  std::printf("%zu entries, %llu bytes, %zu failed\n", entries.size(),
              static_cast<unsigned long long>(produced.load()), bad.load());
  return bad == 0 ? 0 : 1;
}
