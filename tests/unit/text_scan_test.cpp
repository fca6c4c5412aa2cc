// The search for the end of a run of text bytes: the sixteen-byte path and the byte loop
// must agree at every length and starting offset, and neither may look outside its span.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "common/text_scan.hpp"

namespace tagfold {
namespace {

/// A span copied into storage of exactly its own size, so that AddressSanitizer reports
/// any load outside it.
std::unique_ptr<char[]> exact_copy(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size());
  text.copy(copy.get(), text.size());
  return copy;
}

TEST(TextScan, EveryByteOutsideTextStopsTheRun) {
  // The bytes that end a run, and neighbours of theirs that do not.
  const std::string stops = " \t\n\v\f\r\"&<>";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool stop = stops.find(c) != std::string::npos;
    for (std::size_t at : {0u, 5u, 15u, 16u, 17u, 31u}) {
      std::string text(40, 'x');
      text[at] = c;
      const auto copy = exact_copy(text);
      const char* begin = copy.get();
      const char* end = begin + text.size();
      const char* expected = stop ? begin + at : end;
      EXPECT_EQ(find_text_end_scalar(begin, end), expected) << "byte " << b << " at " << at;
      EXPECT_EQ(find_text_end(begin, begin, end), expected) << "byte " << b << " at " << at;
    }
  }
}

TEST(TextScan, BothPathsAgreeOnRandomSpans) {
  // Mostly letters, some stopping bytes, at every offset into spans of every short length:
  // the tail read that ends at the span's end, and the byte loop for spans too short for it.
  std::mt19937 random(14);
  using namespace std::string_literals;
  const std::string alphabet = "abcdefgh.,;?!\x80\xff  \t\n<>&\"\0"s;
  for (int round = 0; round < 400; ++round) {
    const std::size_t length = random() % 48;
    std::string text(length, 'a');
    for (char& c : text) c = random() % 4 == 0 ? alphabet[random() % alphabet.size()] : 'w';
    const auto copy = exact_copy(text);
    const char* floor = copy.get();
    const char* end = floor + length;
    for (std::size_t from = 0; from <= length; ++from) {
      const char* p = floor + from;
      ASSERT_EQ(find_text_end(floor, p, end), find_text_end_scalar(p, end)) << "span " << length << " from " << from;
    }
  }
}

}  // namespace
}  // namespace tagfold
