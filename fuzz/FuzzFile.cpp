#include "fuzz/FuzzFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

FuzzFile::FuzzFile() {
  struct stat info {};
  const std::string dir =
      stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
  std::string pattern = dir + "/qzr-fuzz-XXXXXX";
  fd_ = mkstemp(pattern.data());
  if (fd_ < 0) {
    Fail("cannot create the input file");
  }
  path_ = pattern;
}

FuzzFile::~FuzzFile() {
  close(fd_);
  unlink(path_.c_str());
}

void FuzzFile::Write(const std::uint8_t* data, std::size_t size, std::uint64_t prefix) {
  // Truncating to the prefix first leaves it as a hole that reads as zeros.
  if (ftruncate(fd_, 0) != 0 || ftruncate(fd_, static_cast<off_t>(prefix)) != 0) {
    Fail("cannot truncate the input file");
  }
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written =
        pwrite(fd_, data + done, size - done, static_cast<off_t>(prefix + done));
    if (written <= 0) {
      Fail("cannot write the input file");
    }
    done += static_cast<std::size_t>(written);
  }
}

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz
