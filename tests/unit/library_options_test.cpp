// The library's Options as a program sets them, where the command line does not reach.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "tagfold/tagfold.hpp"

namespace {

// Formats pages with options set in code and compares text, status and diagnostics. For the
// preserve test, one line is cut out of the page, from "un" to the next carriage return. The range
// tests compare whole pages with the one laid out at width 72 and indent 4, the values a run falls
// back to. A source that changes the width before each input then shows which value stays in use
// within one run and how often a wrong one is reported.
std::string body_line(const tagfold::Options& options) {
  const tagfold::Result result = tagfold::format("un<b>believ</b>able [<a href=x>A</a>]\n", options);
  const std::size_t start = result.output.find("un");
  return result.output.substr(start, result.output.find('\r', start) - start);
}

TEST(LibraryOptions, PreserveIsOffByDefaultAndKeepsInlineTagsInTheText) {
  tagfold::Options options;
  options.banner = false;
  EXPECT_FALSE(options.preserve);
  // With preserve off, blanks appear around the tags and the line may break before the link. With
  // it on, the text keeps its own spacing and stays on one line.
  EXPECT_EQ(body_line(options), "un <B>believ</B> able [");
  options.preserve = true;
  EXPECT_EQ(body_line(options), "un<B>believ</B>able [<A HREF=x>A</A>]");
}

/// Nested lists of long paragraphs: a page whose layout shows both width and indentation.
const std::string wide_page = [] {
  std::string words;
  // Sixty words with their blanks make 410 characters, more than the widest line of 256, so the
  // text has to be broken at every width allowed.
  for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
  return "<ul><li>" + words + "<ul><li>" + words + "</ul></ul><p>" + words;
}();

tagfold::Options laid_out(int width, int indent) {
  tagfold::Options options;
  options.banner = false;
  options.width = width;
  options.indent = indent;
  return options;
}

TEST(LibraryOptions, AValueOutOfRangeIsReportedAndTheDefaultUsed) {
  const std::string width_line = "tagfold: width %d is out of range (16 to 256): 72 used\n";
  const std::string indent_line = "tagfold: indent %d is out of range (0 to 16): 4 used\n";
  // Puts the value in place of "%d" in a copy of the pattern, so that each pattern serves several
  // cases.
  auto line = [](const std::string& pattern, int value) {
    std::string text = pattern;
    return text.replace(text.find("%d"), 2, std::to_string(value));
  };
  struct Case {
    int width, indent;
    std::string diagnostics;
  };
  // The values lie just outside each range, as 15 and 257 for the width, or far outside it. In the
  // last case both are wrong, and the width is reported first.
  const std::vector<Case> cases = {
      {1000, 4, line(width_line, 1000)},         {15, 4, line(width_line, 15)},
      {257, 4, line(width_line, 257)},           {INT_MIN, 4, line(width_line, INT_MIN)},
      {72, -5, line(indent_line, -5)},           {72, 17, line(indent_line, 17)},
      {72, INT_MAX, line(indent_line, INT_MAX)}, {1000, -5, line(width_line, 1000) + line(indent_line, -5)},
  };
  const tagfold::Result standard = tagfold::format(wide_page, laid_out(72, 4));
  // The page itself brings no warning, so a status of 1 in the cases below comes from the options
  // alone.
  ASSERT_EQ(standard.status, 0);
  ASSERT_EQ(standard.diagnostics, "");
  for (const Case& c : cases) {
    const tagfold::Result result = tagfold::format(wide_page, laid_out(c.width, c.indent));
    EXPECT_EQ(result.diagnostics, c.diagnostics) << c.width << " " << c.indent;
    EXPECT_EQ(result.status, 1) << c.width << " " << c.indent;
    EXPECT_TRUE(tagfold_test::same_text(result.output, standard.output)) << c.width << " " << c.indent;
  }
}

TEST(LibraryOptions, TheEndsOfTheRangesAreTaken) {
  for (const auto& [width, indent] : {std::pair{16, 0}, std::pair{256, 16}}) {
    const tagfold::Result result = tagfold::format(wide_page, laid_out(width, indent));
    EXPECT_EQ(result.status, 0) << width << " " << indent;
    EXPECT_EQ(result.diagnostics, "") << width << " " << indent;
    // A layout unlike the default's shows that the end values were used, not merely accepted
    // without a report.
    EXPECT_FALSE(tagfold_test::same_text(result.output, tagfold::format(wide_page, laid_out(72, 4)).output));
  }
}

/// Sets the width given for each input as it moves on to it.
class WidthSettingSource final : public tagfold_test::MemorySource {
 public:
  WidthSettingSource(std::span<const tagfold::Input> inputs, std::vector<int> widths)
      : MemorySource(inputs), widths_(std::move(widths)) {}
  // The width is set before the base class is asked, so it also changes in the last call, which
  // returns false: three inputs take four widths. Once the list is used up, the width is left
  // alone.
  bool next(tagfold::Options& options, std::int64_t& errors) override {
    if (calls_ < widths_.size()) options.width = widths_[calls_];
    ++calls_;
    return MemorySource::next(options, errors);
  }

 private:
  std::vector<int> widths_;
  std::size_t calls_ = 0;
};

TEST(LibraryOptions, AValueOutOfRangeIsReportedOnceARunWhateverTheInputs) {
  const std::vector<tagfold::Input> inputs = {{"a", wide_page}, {"b", wide_page}, {"c", wide_page}};
  // The options are taken again at each input: the value stays wrong, the report is one.
  const tagfold::Result result = tagfold::format(inputs, laid_out(1000, 4));
  // No width in range came before the wrong one here, so the default of 72 is used.
  EXPECT_EQ(result.diagnostics, "tagfold: width 1000 is out of range (16 to 256): 72 used\n");
  EXPECT_EQ(result.status, 1);

  // A source's values: each wrong one reported once, the width in use kept.
  struct Case {
    std::vector<int> widths;  ///< set before the first input, then before each next
    std::string diagnostics;
  };
  // In the second case 40 is taken, 1000 is reported and 40 kept, the repeated 1000 brings nothing
  // new, and 2000, set in the call that finds no further input, is still reported.
  const std::vector<Case> cases = {
      {{1000, 1000, 1000, 1000}, "tagfold: width 1000 is out of range (16 to 256): 72 used\n"},
      {{40, 1000, 1000, 2000},
       "tagfold: width 1000 is out of range (16 to 256): 40 used\n"
       "tagfold: width 2000 is out of range (16 to 256): 40 used\n"},
      {{40, 50, 60, 70}, ""},
  };
  for (const Case& c : cases) {
    WidthSettingSource source(inputs, c.widths);
    tagfold_test::StringSink sink;
    const int status = tagfold::format(source, sink, laid_out(72, 4));
    EXPECT_EQ(sink.diagnostics, c.diagnostics) << c.widths[1];
    // A report of a wrong width raises the status to 1, even though the run goes on to its end.
    EXPECT_EQ(status, c.diagnostics.empty() ? 0 : 1) << c.widths[1];
  }
}

}  // namespace
