// The in-memory forms, which can be read at an offset and so search past the bytes held,
// against a streamed source that reads only as it goes: the same document either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "tagfold/tagfold.hpp"

namespace {

/// The inputs one after another, read only as they go.
class ForwardSource final : public tagfold::Source {
 public:
  explicit ForwardSource(std::span<const tagfold::Input> inputs) : inputs_(inputs) {}
  bool next(tagfold::Options& options, std::int64_t&) override {
    if (next_ == inputs_.size()) return false;
    options.name = inputs_[next_].name;
    current_ = inputs_[next_++].bytes;
    return true;
  }
  std::int64_t read(char* destination, std::int64_t size) override {
    const std::size_t n = std::min(current_.size(), static_cast<std::size_t>(size));
    if (n > 0) std::memcpy(destination, current_.data(), n);
    current_.remove_prefix(n);
    return static_cast<std::int64_t>(n);
  }

 private:
  std::span<const tagfold::Input> inputs_;
  std::size_t next_ = 0;
  std::string_view current_;
};

/// One input whose reads at an offset show every end the searches look for, where the
/// input itself has none: the changed file at its worst.
class MisleadingSource final : public tagfold::Source {
 public:
  explicit MisleadingSource(std::string_view bytes) : current_(bytes) {}
  bool next(tagfold::Options& options, std::int64_t&) override {
    options.name = "only";
    return false;
  }
  std::int64_t read(char* destination, std::int64_t size) override {
    const std::size_t n = std::min(current_.size(), static_cast<std::size_t>(size));
    if (n > 0) std::memcpy(destination, current_.data(), n);
    current_.remove_prefix(n);
    return static_cast<std::int64_t>(n);
  }
  std::int64_t read_at(char* destination, std::int64_t size, std::int64_t) override {
    static constexpr std::string_view ends = "--></script></STYLE>";
    for (std::int64_t i = 0; i < size; ++i) destination[i] = ends[static_cast<std::size_t>(i) % ends.size()];
    return size;
  }

 private:
  std::string_view current_;
};

class StringSink final : public tagfold::Sink {
 public:
  std::string output, diagnostics;
  bool write(std::string_view text) override {
    output.append(text);
    return true;
  }
  void report(std::string_view text) override { diagnostics.append(text); }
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
    ForwardSource source(rest);
    StringSink sink;
    const int status = tagfold::format(source, sink, options);
    const tagfold::Result in_memory = tagfold::format(rest, options);
    EXPECT_EQ(in_memory.status, status) << "from input " << from;
    EXPECT_EQ(in_memory.diagnostics, sink.diagnostics) << "from input " << from;
    EXPECT_TRUE(in_memory.output == sink.output) << "from input " << from;
  }
}

TEST(LibraryReadAhead, WhatASearchFindsPastTheBytesHeldIsFoundAgainInThem) {
  const std::string input = repeated("<!--<script><style><a ", 20000) + "end";
  const tagfold::Input only{"only", input};
  tagfold::Options options;
  options.banner = false;
  ForwardSource forward(std::span<const tagfold::Input>(&only, 1));
  StringSink read_on;
  const int status = tagfold::format(forward, read_on, options);
  MisleadingSource misleading(input);
  StringSink misled;
  EXPECT_EQ(tagfold::format(misleading, misled, options), status);
  EXPECT_EQ(misled.diagnostics, read_on.diagnostics);
  EXPECT_TRUE(misled.output == read_on.output);
}

}  // namespace
