// The least a listing of an archive whose entries follow one another can do:
// one positioned read per local header (its fixed part and room for a name),
// then a jump over its name, extra field and data to the next one. It trusts
// every header, searches nothing, keeps nothing and prints only the count, so
// bench/list-bench.sh can set the signature scan against it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "zip/ByteCursor.h"
#include "zip/ZipFormat.h"

namespace {

using namespace zipformat;

// The fixed header and a name of up to a kibibyte arrive in the one read.
constexpr std::size_t kHeaderRead = kLocalHeaderSize + 1024;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: header_walk ARCHIVE\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const auto length = static_cast<std::uint64_t>(status.st_size);
  std::uint8_t header[kHeaderRead];
  std::uint64_t offset = 0;
  std::uint64_t headers = 0;
  while (offset + kLocalHeaderSize <= length) {
    const ssize_t got = pread(fd, header, sizeof header, static_cast<off_t>(offset));
    if (got < static_cast<ssize_t>(kLocalHeaderSize)) break;
    ByteCursor fields(header, static_cast<std::size_t>(got));
    if (fields.U32() != kLocalHeaderSignature) break;
    fields.Skip(kCompressedSizeOffset - kSignatureSize);
    const std::uint64_t compressed = fields.U32();
    fields.Skip(kNameLengthOffset - kUncompressedSizeOffset);
    const std::uint64_t nameLength = fields.U16();
    const std::uint64_t extraLength = fields.U16();
    ++headers;
    offset += kLocalHeaderSize + nameLength + extraLength + compressed;
  }
  close(fd);
  std::printf("%llu\n", static_cast<unsigned long long>(headers));
  return 0;
}
