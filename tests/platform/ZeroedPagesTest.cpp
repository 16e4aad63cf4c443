// A block of zeroed pages is zeroed and writable to its last byte, mapped at
// once or as touched, whatever its size against the page's.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "platform/ZeroedPages.h"

namespace {

TEST(ZeroedPagesTest, ZeroedAndWritableToItsLastByte) {
  const std::size_t sizes[] = {1, 4096, 4097, 3 * 1024 * 1024 + 5};
  for (const bool populate : {false, true}) {
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(testing::Message() << size << (populate ? " populated" : ""));
      platform::ZeroedPages pages(size, populate);
      auto* bytes = static_cast<std::uint8_t*>(pages.data());
      std::size_t nonzero = 0;
      for (std::size_t i = 0; i < size; ++i) nonzero += bytes[i] != 0;
      EXPECT_EQ(nonzero, 0u);
      for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < size; ++i)
        wrong += bytes[i] != static_cast<std::uint8_t>(i * 7 + 1);
      EXPECT_EQ(wrong, 0u);
    }
  }
}

}  // namespace
