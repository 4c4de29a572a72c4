#include "platform/MemoryPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace kovra {
namespace {

std::u16string Pattern(size_t n) {
  std::u16string text(n, u'\0');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(0x4E00 + i % 4099);
  return text;
}

// Small and large texts, needs below, at and past the capacity: the text
// keeps every unit, and there is room for what was asked.
TEST(ReserveReleasingOld, KeepsTheTextAndMakesRoom) {
  for (size_t n : {size_t{0}, size_t{5}, size_t{1} << 12, (size_t{1} << 19) - 1, size_t{1} << 19,
                   (size_t{1} << 20) + 12345}) {
    std::u16string text = Pattern(n);
    const std::u16string expected = text;
    for (size_t needed : {n, text.capacity(), text.capacity() + 1, 3 * n + 7}) {
      const size_t before = text.capacity();
      ReserveReleasingOld(text, needed);
      EXPECT_EQ(text, expected) << n << " " << needed;
      EXPECT_GE(text.capacity(), needed);
      // Growth is geometric: appending one unit at a time stays linear.
      if (needed > before) {
        EXPECT_GE(text.capacity(), 2 * before);
      }
    }
    text.append(u"tail");
    EXPECT_EQ(text, expected + u"tail");
  }
}

// Pages released inside a block read as zeros and the block's ends stay as
// they were.
TEST(ReleaseWholePages, LeavesPartialPagesAlone) {
#if defined(__linux__)
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#else
  const size_t page = 4096;
#endif
  std::vector<unsigned char> block(5 * page + 100, 0xAB);
  unsigned char* const start = block.data() + 37;
  const size_t bytes = block.size() - 37 - 41;
  ReleaseWholePages(start, bytes);
#if defined(__linux__)
  const uintptr_t page_start = (reinterpret_cast<uintptr_t>(start) + page - 1) / page * page;
  EXPECT_EQ(*reinterpret_cast<const unsigned char*>(page_start), 0);
#endif
  EXPECT_EQ(block.front(), 0xAB);
  EXPECT_EQ(start[0], 0xAB);
  EXPECT_EQ(start[bytes - 1], 0xAB);
  EXPECT_EQ(block.back(), 0xAB);
  ReleaseWholePages(start, 10);  // no whole page inside
  EXPECT_EQ(start[5], 0xAB);
}

}  // namespace
}  // namespace kovra
