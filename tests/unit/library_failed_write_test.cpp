// A sink that fails ends the run at once: the run reads nothing of its source after the
// failed write, writes nothing more, and ends with status 2, whatever it was doing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "tagfold/tagfold.hpp"

namespace {

/// The inputs, noting each read made after the sink failed.
class WatchedSource final : public tagfold_test::MemorySource {
 public:
  WatchedSource(std::span<const tagfold::Input> inputs, const bool& sink_failed)
      : MemorySource(inputs, 4096), sink_failed_(sink_failed) {}
  std::int64_t read(char* destination, std::int64_t size) override {
    if (sink_failed_) ++reads_after_failure;
    return MemorySource::read(destination, size);
  }
  int reads_after_failure = 0;

 private:
  const bool& sink_failed_;
};

/// Fails its first write, and counts those after it.
class FailingSink final : public tagfold::Sink {
 public:
  bool write(std::string_view) override {
    if (failed) ++writes_after_failure;
    failed = true;
    return false;
  }
  void report(std::string_view) override {}
  bool failed = false;
  int writes_after_failure = 0;
};

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(LibraryFailedWrite, NothingMoreIsReadOrWritten) {
  const std::string page = repeated("<p>Some words of <b>text</b>.\n", 40000);
  const std::string wide = "\xFF\xFE" + repeated(std::string("<\0p\0>\0a\0\n\0", 10), 100000);
  const std::string comment = "<!-- " + repeated("never ended ", 100000);
  struct Case {
    const char* what;
    std::vector<tagfold::Input> inputs;
  };
  const Case cases[] = {
      {"a page, and another after it", {{"a", page}, {"b", page}}},
      {"a first input in UTF-16, copied through", {{"a", wide}, {"b", page}}},
      {"a later input in UTF-16, copied into the document", {{"a", "<p>a"}, {"b", wide}, {"c", page}}},
      {"the rest of a file copied as it stands", {{"a", comment}, {"b", page}}},
  };
  for (const Case& c : cases) {
    FailingSink sink;
    WatchedSource source(c.inputs, sink.failed);
    tagfold::Options options;
    EXPECT_EQ(tagfold::format(source, sink, options), 2) << c.what;
    EXPECT_TRUE(sink.failed) << c.what;
    EXPECT_EQ(source.reads_after_failure, 0) << c.what;
    EXPECT_EQ(sink.writes_after_failure, 0) << c.what;
  }
}

}  // namespace
