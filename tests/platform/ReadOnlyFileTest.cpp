// The archive file as the engines read it: positioned reads that come up
// short only at the end, and refusals that say why.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/ReadOnlyFile.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

namespace fs = std::filesystem;

namespace {

class ReadOnlyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() / ("qzr-platform-test-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
    path_ = folder_ / "data.bin";
    std::ofstream out(path_, std::ios::binary);
    for (int i = 0; i < 100; ++i) out.put(static_cast<char>(i));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  fs::path path_;
};

TEST_F(ReadOnlyFileTest, ReadsAtAnyOffsetAndComesUpShortOnlyAtTheEnd) {
  platform::ReadOnlyFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path_.native(), &error)) << error;
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Length(), 100u);
  unsigned char bytes[16] = {};
  EXPECT_EQ(file.ReadAt(10, bytes, 4), 4u);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[3], 13);
  EXPECT_EQ(file.ReadAt(95, bytes, 16), 5u);
  EXPECT_EQ(bytes[4], 99);
  EXPECT_EQ(file.ReadAt(100, bytes, 16), 0u);
  EXPECT_EQ(file.ReadAt(0xFFFFFFFFFFull, bytes, 16), 0u);
  EXPECT_EQ(file.ReadAt(~0ull - 4, bytes, 16), 0u);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_THROW(file.ReadAt(0, bytes, 1), platform::ReadError);
  EXPECT_THROW(file.ReadThrough(0, bytes, 1), platform::ReadError);
}

// Small reads are answered from a window of the bytes around them, per
// thread; whatever order they come in, they give the file's own bytes.
TEST_F(ReadOnlyFileTest, ReadsNearEachOtherGiveTheFilesBytesInAnyOrder) {
  constexpr std::size_t kWindow = platform::ReadOnlyFile::kWindowSize;
  std::string content(3 * kWindow + 123, '\0');
  std::mt19937 random(7);
  for (char& c : content) c = static_cast<char>(random());
  const fs::path big = folder_ / "big.bin";
  std::ofstream(big, std::ios::binary).write(content.data(), content.size());

  struct Read {
    std::uint64_t offset;
    std::size_t size;
  };
  const std::size_t length = content.size();
  const Read reads[] = {
      {0, 30},                     // fills the window
      {40, 100},                   // inside it
      {kWindow - 3, 10},           // runs past its end
      {kWindow - 3, 2 * kWindow},  // starts in it, large
      {10, 5},                     // behind the window now held
      {length - 5, 16},            // short at the end of the file
      {length - kWindow + 1, 4},   // a window the file's end cuts short
      {length - 20, 40},           // from it, past the end
      {length, 8},                 // nothing there
      {7, kWindow},                // as large as a window
  };
  platform::ReadOnlyFile file;
  std::string error;
  ASSERT_TRUE(file.Open(big.native(), &error)) << error;
  std::vector<char> bytes(3 * kWindow);
  for (const Read& r : reads) {
    SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.size));
    const std::size_t expected =
        r.offset < length ? std::min<std::size_t>(r.size, length - r.offset) : 0;
    ASSERT_EQ(file.ReadAt(r.offset, bytes.data(), r.size), expected);
    EXPECT_EQ(std::string(bytes.data(), expected), content.substr(r.offset, expected));
    // A read past the window gives the same, and leaves the window usable.
    std::fill(bytes.begin(), bytes.end(), '\0');
    ASSERT_EQ(file.ReadThrough(r.offset, bytes.data(), r.size), expected);
    EXPECT_EQ(std::string(bytes.data(), expected), content.substr(r.offset, expected));
  }

  // Another file opened in the same object never answers from the first's.
  ASSERT_EQ(file.ReadAt(40, bytes.data(), 4), 4u);
  file.Close();
  ASSERT_TRUE(file.Open(path_.native(), &error)) << error;
  ASSERT_EQ(file.ReadAt(40, bytes.data(), 4), 4u);
  EXPECT_EQ(bytes[0], 40);
  EXPECT_EQ(bytes[3], 43);
}

TEST_F(ReadOnlyFileTest, MissingFileAndFolderAreRefusedWithAReason) {
  for (const fs::path& path : {folder_ / "none.zip", folder_}) {
    platform::ReadOnlyFile file;
    std::string error;
    EXPECT_FALSE(file.Open(path.native(), &error)) << path;
    EXPECT_FALSE(error.empty()) << path;
    EXPECT_FALSE(file.IsOpen());
  }
}

#ifndef _WIN32
// Each of these would block a read or has no length; none may hang the open.
TEST_F(ReadOnlyFileTest, SourcesThatAreNotRegularFilesAreRefusedAtOnce) {
  const fs::path fifo = folder_ / "fifo.zip";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path socketPath = folder_ / "socket.zip";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const fs::path linkToFifo = folder_ / "link.zip";
  fs::create_symlink(fifo, linkToFifo);
  const struct {
    fs::path path;
    const char* reason;
  } cases[] = {
      {fifo, "it is a pipe (FIFO), not a regular file"},
      {linkToFifo, "it is a pipe (FIFO), not a regular file"},
      {"/dev/null", "it is a device, not a regular file"},
      {socketPath, "it is a socket, not a regular file"},
      {folder_, "it is a folder, not a file"},
  };
  for (const auto& c : cases) {
    platform::ReadOnlyFile file;
    std::string error;
    EXPECT_FALSE(file.Open(c.path.native(), &error)) << c.path;
    EXPECT_EQ(error, c.reason) << c.path;
    EXPECT_FALSE(file.IsOpen());
  }
  close(listener);
}
#endif

#ifdef _WIN32
TEST_F(ReadOnlyFileTest, NobodyElseCanOpenTheArchiveWhileItIsOpen) {
  platform::ReadOnlyFile first;
  std::string error;
  ASSERT_TRUE(first.Open(path_.native(), &error)) << error;
  platform::ReadOnlyFile second;
  EXPECT_FALSE(second.Open(path_.native(), &error));
  first.Close();
  EXPECT_TRUE(second.Open(path_.native(), &error)) << error;
}
#endif

}  // namespace
