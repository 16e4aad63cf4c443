/*
 * Writes the given bytes to a fresh file in the system temporary folder when a TempFile is built,
 * and deletes that file when the object is destroyed. Names combine a random number drawn once per
 * process with a counter, so programs sharing the folder do not collide. MissingPath points into a
 * subfolder this code never creates. ReadWholeFile reads a file named by a UTF-8 path back into
 * bytes.
 */
#include "TempFile.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Several test programs (and builds) share the temporary folder.
fs::path UniquePath() {
  // Both statics are set up once per process: the random number tells concurrent runs apart, and
  // the counter tells files of one run apart.
  static const unsigned run = std::random_device{}();
  static std::atomic<int> counter{0};
  const std::string name =
      "qzr-scan-test-" + std::to_string(run) + "-" + std::to_string(++counter) + ".zip";
  return fs::temp_directory_path() / name;
}

}  // namespace

TempFile::TempFile(const Bytes& bytes) {
  const fs::path path = UniquePath();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing before the stream check lets a failure while flushing on close throw too, not only a
  // failed write.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  // path_ is set only after the write succeeded; on a throw the file is left behind and no
  // destructor runs.
  path_ = path.native();
}

TempFile::~TempFile() {
  // The error_code overload keeps the destructor from throwing when the file is already gone.
  std::error_code ignored;
  fs::remove(fs::path(path_), ignored);
}

platform::PathString MissingPath() {
  return (fs::temp_directory_path() / "qzr-scan-test-missing" / "none.zip").native();
}

Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
