// The test for a head in UTF-16 or UTF-32, which the run and the in-place rewrite share.
#include <gtest/gtest.h>

#include <string>

#include "common/wide_text.hpp"

namespace tagfold {
namespace {

using namespace std::string_literals;

/// text in UTF-16 or UTF-32, a character of `width` bytes each, little- or big-endian.
std::string widened(const std::string& text, std::size_t width, bool big_endian) {
  std::string wide;
  for (const char c : text) {
    std::string unit(width, '\0');
    unit[big_endian ? width - 1 : 0] = c;
    wide += unit;
  }
  return wide;
}

TEST(WideText, MarksAndNulPatternedHeads) {
  const std::string page = "<!DOCTYPE html><html><head><title>A page</title></head><body><p>caf\xE9</p>";
  struct Case {
    const char* what;
    std::string head;
    bool wide;
  };
  const Case cases[] = {
      {"UTF-16 mark, little-endian", "\xFF\xFE"s, true},
      {"UTF-16 mark, big-endian", "\xFE\xFF"s, true},
      {"UTF-32 mark, big-endian", "\x00\x00\xFE\xFF"s, true},
      {"UTF-32 mark, little-endian", "\xFF\xFE\x00\x00<\x00\x00\x00"s, true},
      {"UTF-16 little-endian", widened(page, 2, false), true},
      {"UTF-16 big-endian", widened(page, 2, true), true},
      {"UTF-32 little-endian", widened(page, 4, false), true},
      {"UTF-32 big-endian", widened(page, 4, true), true},
      {"two UTF-16 characters are enough", widened("<p", 2, false), true},
      {"one UTF-32 character is enough", widened("<", 4, true), true},
      {"a trailing half character is not looked at", widened("<p", 2, true) + "\0"s, true},
      {"one UTF-16 character is not", widened("<", 2, false), false},
      {"past the first 64 bytes nothing counts", widened(page, 2, false).substr(0, 64) + "<p>", true},
      {"a character past U+00FF within them is not taken", widened("<p>", 2, false) + "\x3A\x30"s, false},
      {"a NUL character within them is not taken", widened("<p>", 2, false) + "\0\0"s, false},
      {"NULs alone", std::string(64, '\0'), false},
      {"HTML", page, false},
      {"HTML with a NUL", "<p>a\0b</p>"s, false},
      {"NULs at some odd offsets only", "<\0p\0>\0ab"s, false},
      {"a UTF-8 mark", "\xEF\xBB\xBF<p>"s, false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(looks_wide(c.head), c.wide) << c.what;
    // Two bytes that are not NUL decide it, as the run reads a head.
    if (c.head.size() >= 2 && c.head[0] != '\0' && c.head[1] != '\0') {
      EXPECT_EQ(looks_wide(c.head.substr(0, 2)), c.wide) << c.what;
    }
  }
}

}  // namespace
}  // namespace tagfold
