// The in-memory forms, which can be read at an offset and so search past the bytes held,
// against a streamed source that reads only as it goes: the same document either way.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "tagfold/tagfold.hpp"

namespace {

using tagfold_test::MemorySource;
using tagfold_test::same_text;
using tagfold_test::StringSink;

/// Inputs whose reads at an offset show every end the searches look for, where the inputs
/// themselves have none: the changed file at its worst.
class MisleadingSource final : public MemorySource {
 public:
  using MemorySource::MemorySource;
  std::int64_t read_at(char* destination, std::int64_t size, std::int64_t) override {
    static constexpr std::string_view ends = "--></script></STYLE>";
    for (std::int64_t i = 0; i < size; ++i) destination[i] = ends[static_cast<std::size_t>(i) % ends.size()];
    return size;
  }
};

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(LibraryReadAhead, InMemoryInputsGiveWhatReadingOnGives) {
  // Each input far larger than the search's block; the later ones end what the first
  // begins, within the bytes of their own that a search reads past.
  const std::string first = repeated("<!--<script><a ", 30000);
  const std::string second = repeated("x ", 50000) + "--></script><b title=x>" + repeated("<a", 50000);
  const std::string third = repeated("<style>", 20000) + repeated("y\n", 50000) + "</style >end";
  const std::vector<tagfold::Input> inputs = {{"first", first}, {"second", second}, {"third", third}};
  tagfold::Options options;
  options.banner = false;
  for (std::size_t from = 0; from < inputs.size(); ++from) {
    const std::span<const tagfold::Input> rest(inputs.begin() + static_cast<std::ptrdiff_t>(from), inputs.end());
    MemorySource source(rest);
    StringSink sink;
    const int status = tagfold::format(source, sink, options);
    const tagfold::Result in_memory = tagfold::format(rest, options);
    EXPECT_EQ(in_memory.status, status) << "from input " << from;
    EXPECT_EQ(in_memory.diagnostics, sink.diagnostics) << "from input " << from;
    EXPECT_TRUE(same_text(in_memory.output, sink.output)) << "from input " << from;
  }
}

TEST(LibraryReadAhead, WhatASearchFindsPastTheBytesHeldIsFoundAgainInThem) {
  const std::string input = repeated("<!--<script><style><a ", 20000) + "end";
  const tagfold::Input only{"only", input};
  tagfold::Options options;
  options.banner = false;
  MemorySource forward({&only, 1});
  StringSink read_on;
  const int status = tagfold::format(forward, read_on, options);
  MisleadingSource misleading({&only, 1});
  StringSink misled;
  EXPECT_EQ(tagfold::format(misleading, misled, options), status);
  EXPECT_EQ(misled.diagnostics, read_on.diagnostics);
  EXPECT_TRUE(same_text(misled.output, read_on.output));
}

}  // namespace
