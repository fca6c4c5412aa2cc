// The output engine's buffers, seen from inside: what the command line cannot reach.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <memory>

#include "output/output.hpp"
#include "support/test_support.hpp"

namespace tagfold {
namespace {

// Drives the output engine by direct calls and compares the two places where its text waits.
// Finished text collects in the document buffer and moves on to the sink as that fills, while the
// line being built stays pending until a new line or an overlong run pushes it into the document.
// The fixture joins one engine to a string sink, so a test can look at the pending line, the held
// document and the text already written. Several tests set the line's fields themselves to start
// from a state that ordinary calls would not give exactly. The parameterized suites run tables of
// cases through paragraph withdrawal and line filling.
class OutputEngine : public testing::Test {
 protected:
  // Built from pointer and length, so it shows what the buffer still holds. Text already released
  // is missing here and has to be looked for in the sink.
  std::string document() {
    return std::string(document_buffer(output), static_cast<std::size_t>(output.document_fill));
  }
  std::string pending() const { return std::string(output.line, output.line_fill); }
  tagfold_test::StringSink sink;
  std::string& written = sink.output;
  // Members are initialized in the order they stand: the sink must exist before the engine that is
  // given it, and this pointer before the reference taken from it.
  std::unique_ptr<Output> owned = std::make_unique<Output>(sink);
  Output& output = *owned;
};

// The 4090 characters fit, but 60 more do not, so half of what is held, 2045, is released. That
// leaves 4090 - 2045 + 60 = 2105 in the buffer.
TEST_F(OutputEngine, FullDocumentBufferReleasesItsOlderHalf) {
  std::string first(4090, 'a');
  // The letters run in a cycle of 26, which does not divide 2045, so a release that began or ended
  // a few characters off would show in the comparison.
  for (int i = 0; i < 4090; ++i) first[i] = static_cast<char>('a' + i % 26);
  doc_write(output, first.data(), first.size());
  std::string more(60, 'z');
  doc_write(output, more.data(), more.size());
  write_released_output(output);
  EXPECT_EQ(first.substr(0, 2045), written);
  EXPECT_EQ(2105, output.document_fill);
  EXPECT_EQ(first.substr(2045) + more, document());
}

// After 2047 of 4095 characters are released, 2048 stay and the remaining 905 join them. That
// makes 2953, too few for a second release.
TEST_F(OutputEngine, RawTextReleasesWhereSingleCharactersWould) {
  std::string text(5000, 'r');
  doc_put_raw(output, text);
  write_released_output(output);
  // At 4095 characters one more releases 2047 of them.
  EXPECT_EQ(2047u, written.size());
  EXPECT_EQ(5000 - 2047, output.document_fill);
}

// Offset 0 is the last character and negative offsets go back from it. Anything before the start
// or past the end gives -1, as does an empty line.
TEST_F(OutputEngine, LineCharCountsBackFromTheEnd) {
  EXPECT_EQ(-1, line_char(output, 0));
  put_text(output, "abc");
  EXPECT_EQ('c', line_char(output, 0));
  EXPECT_EQ('b', line_char(output, -1));
  EXPECT_EQ('a', line_char(output, -2));
  EXPECT_EQ(-1, line_char(output, -3));
  EXPECT_EQ(-1, line_char(output, 1));
}

// A single word of 3000 characters has no place to break, so its first 2045 move to the document
// with no CR LF, and 955 stay pending.
TEST_F(OutputEngine, LongLineIsHandedOnWithoutALineEnd) {
  put_text(output, std::string(3000, 'x'));
  EXPECT_EQ(std::string(2045, 'x'), document());
  EXPECT_EQ(std::string(955, 'x'), pending());
}

struct DropCase {
  const char* document;
  bool dropped;
  const char* left;
};

// GoogleTest finds this by argument lookup when it names a failing case. Without it the struct
// would be shown as raw bytes, mostly pointers.
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.document; }

class DropEmptyParagraph : public OutputEngine, public testing::WithParamInterface<DropCase> {};

TEST_P(DropEmptyParagraph, WithdrawsOnlyABareStartTagOnItsOwnLine) {
  const DropCase& c = GetParam();
  doc_write(output, c.document, std::strlen(c.document));
  EXPECT_EQ(c.dropped, drop_empty_paragraph(output));
  EXPECT_EQ(c.left, document());
}

// The first attempt must fail although the held text ends in a line that reads "<P>", because that
// line came in as raw text. The same tag written as program output afterwards is withdrawn, and
// the copied one stays.
TEST_F(OutputEngine, CopiedTextIsNeverWithdrawnAsAnEmptyParagraph) {
  // A processing instruction may hold a "<P>" line of its own.
  doc_put_raw(output, "x\r\n<?pi\n<P>");
  doc_write(output, "\r\n", 2);
  EXPECT_FALSE(drop_empty_paragraph(output));
  const std::string program_line = "    <P>\r\n";
  doc_write(output, program_line.data(), program_line.size());
  EXPECT_TRUE(drop_empty_paragraph(output));
  EXPECT_EQ("x\r\n<?pi\n<P>\r\n", document());
}

TEST_F(OutputEngine, WithdrawnParagraphTakesThePendingIndentationAlong) {
  // The pending line stands right after the document buffer's text, which shrinks.
  set_level(output, 1);
  put_text(output, "x");
  new_line(output);
  put_text(output, "<P>");
  new_line(output);
  // The indentation has to be pending before the paragraph is withdrawn. If it did not follow the
  // shortened document, the "y" line would lose its four spaces.
  put_indent(output);
  EXPECT_TRUE(drop_empty_paragraph(output));
  put_text(output, "y");
  new_line(output);
  EXPECT_EQ("    x\r\n    y\r\n", document());
}

TEST_F(OutputEngine, CopiedTextGoesInBeforeThePendingLineWhileTheStoreMoves) {
  // Lines up to the store's end, then copied text that makes the store move to its
  // front while indentation is pending.
  set_level(output, 1);
  const std::string text(60, 't');
  std::string expected;
  // A round adds 4 + 60 + 2 = 66 bytes, so the loop stops with at most 100 bytes left in the
  // store, too few for the 300 copied ones.
  while (output.window_start + static_cast<std::size_t>(output.document_fill) < DOCUMENT_STORE_SIZE - 100) {
    put_text(output, text);
    new_line(output);
    expected += "    " + text + "\r\n";
  }
  put_indent(output);
  const std::size_t written_before = written.size();
  const std::string raw(300, 'r');
  doc_put_raw(output, raw);
  // Growth of the sink shows that the copy forced text out, so the case under test did arise.
  EXPECT_GT(written.size(), written_before);
  EXPECT_EQ("    ", pending());
  put_text(output, "x");
  new_line(output);
  doc_write_all(output);
  EXPECT_EQ(expected + raw + "    x\r\n", written);
}

// The second case shows that an empty line after the tag goes with it. The last two are refused:
// one tag has no line before it, the other is cut off before its ">".
INSTANTIATE_TEST_SUITE_P(Cases, DropEmptyParagraph,
                         testing::Values(DropCase{"x\r\n    <P>\r\n", true, "x\r\n"},
                                         DropCase{"x\r\n<P>\r\n\r\n", true, "x\r\n"},
                                         DropCase{"x\r\n    <P>text\r\n", false, "x\r\n    <P>text\r\n"},
                                         DropCase{"x\r\n    <P ALIGN=x>\r\n", false, "x\r\n    <P ALIGN=x>\r\n"},
                                         DropCase{"<P>\r\n", false, "<P>\r\n"}, DropCase{"<P", false, "<P"}));

struct FillCase {
  std::int64_t width;
  std::int64_t level;
  std::string pending;
  std::string text;
  std::string expected;  ///< document buffer, then "|", then the pending line
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.width << "/" << c.level << "/" << c.text; }

class Filler : public OutputEngine, public testing::WithParamInterface<FillCase> {};

// With 70 characters pending at width 72, "ab" ends exactly at 72 and stays, while "abc" would
// reach 73 and starts a new line. Blanks that do not fit end the line and are dropped, and a word
// of 80 on an empty line is left whole.
TEST_P(Filler, BreaksBeforeAWordThatWouldPassTheWidth) {
  const FillCase& c = GetParam();
  set_layout(output, c.width, 4);
  set_level(output, c.level);
  // Copied straight into the line, so that the pending text is exactly the case's, with no
  // wrapping or indentation applied to it. The fill must be set to match.
  std::memcpy(output.line, c.pending.data(), c.pending.size());
  output.line_fill = static_cast<int>(c.pending.size());
  put_text(output, c.text);
  EXPECT_EQ(c.expected, document() + "|" + pending());
}

const std::string p70(70, 'p');
const std::string p27 = "    " + std::string(23, 'p');
INSTANTIATE_TEST_SUITE_P(
    Table, Filler,
    testing::Values(FillCase{72, 0, p70, "ab", "|" + p70 + "ab"}, FillCase{72, 0, p70, "abc", p70 + "\r\n|abc"},
                    FillCase{72, 2, "        " + std::string(62, 'p'), "abc",
                             "        " + std::string(62, 'p') + "\r\n|        abc"},
                    FillCase{40, 1, p27, "ab cdefghijkl mnopqrstuvw", p27 + "ab cdefghijkl\r\n|        mnopqrstuvw"},
                    FillCase{20, 1, "    " + std::string(10, 'p'), "ab cdefgh", "    ppppppppppab\r\n|    cdefgh"},
                    FillCase{72, 1, "    ", "   ", "|    "},
                    FillCase{72, 0, std::string(72, 'p'), "   ", std::string(72, 'p') + "\r\n|"},
                    FillCase{72, 0, "", std::string(80, 'w'), "|" + std::string(80, 'w')},
                    FillCase{16, 3, std::string(10, 'p'), "abc defgh", std::string(10, 'p') + "abc\r\n|defgh"}));

// The copied blanks before the line feed and the bare line feed itself survive. Level 3 indents
// "x" by 12 columns but leaves "b" alone, and indentation returns with the next line.
TEST_F(OutputEngine, CopiedTextLeavesItsLastLinePendingAsTextAtColumnZero) {
  set_level(output, 3);
  put_text(output, "x");
  put_copied_text(output, "<T>a  \nb");
  EXPECT_EQ("            x<T>a  \n", document());
  EXPECT_EQ("b", pending());
  // The line holds text: a space goes on it, and no indentation comes before a word.
  put_space(output);
  put_text(output, "c");
  EXPECT_EQ("b c", pending());
  new_line(output);
  put_text(output, "d");
  EXPECT_EQ("            d", pending());
}

// Part of the copy has been released by now, since 3001 + 2045 is more than the buffer holds, so
// sink and buffer are joined for the comparison.
TEST_F(OutputEngine, LongCopiedLineIsHandedOnWithoutALineEnd) {
  put_copied_text(output, std::string(3000, 'x') + "\n" + std::string(2500, 'y'));
  write_released_output(output);
  EXPECT_EQ(std::string(3000, 'x') + "\n" + std::string(2045, 'y'), written + document());
  EXPECT_EQ(std::string(455, 'y'), pending());
}

TEST_F(OutputEngine, SpaceNeverOpensALine) {
  set_level(output, 1);
  put_space(output);
  EXPECT_EQ("", pending());
  put_indent(output);
  put_space(output);
  EXPECT_EQ("    ", pending());
  put_text(output, "x");
  put_space(output);
  EXPECT_EQ("    x ", pending());
}

TEST_F(OutputEngine, SpacesFillExactlyTheirColumns) {
  // Each run is one copy of spaces prepared once: every length up to the widest line.
  set_layout(output, 256, 4);
  for (std::size_t n : {0, 1, 7, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 96, 97, 128, 129, 240, 255, 256}) {
    output.line_fill = 0;
    // The 300 marker characters reveal a copy that runs too far: 17 spaces laid down as a block of
    // 32 would overwrite 15 of them.
    std::memset(output.line, 'x', 300);
    put_spaces(output, static_cast<std::int64_t>(n));
    EXPECT_EQ(std::string(n, ' ') + std::string(300 - n, 'x'), std::string(output.line, 300)) << n;
  }
}

TEST_F(OutputEngine, ShortLineGetsItsIndentationOnce) {
  // An empty line is indented in one copy; one that holds blanks is trimmed first; the
  // rest of a line handed on is indented, but with preserve it is glued text and is not.
  struct Case {
    const char* pending;
    bool handed_over;
    bool preserve;
    const char* indented;
  };
  const Case cases[] = {
      {"", false, false, "        "}, {"  \t ", false, false, "        "}, {"", true, false, "        "},
      {"", true, true, ""},           {"x", false, true, "       x"},      {"          ", false, false, "          "},
  };
  // Level 2 means 8 columns. The pending "x" becomes seven spaces and the x, eight characters in
  // all, while ten blanks are already past that and stay.
  set_level(output, 2);
  for (const Case& c : cases) {
    set_preserve(output, c.preserve);
    output.line_fill = static_cast<int>(std::strlen(c.pending));
    std::memcpy(output.line, c.pending, std::strlen(c.pending));
    // The engine is shared by all cases, so the preserve setting, the line and this flag are set
    // anew each time.
    output.glued.line_handed_over = c.handed_over;
    put_indent_if_short(output);
    EXPECT_EQ(c.indented, pending()) << '"' << c.pending << '"';
  }
}

TEST_F(OutputEngine, LineIsBlankOnlyWithoutTextAnywhere) {
  const std::pair<const char*, bool> cases[] = {{"", true},       {"    ", true},   {" \t ", true},
                                                {"    x", false}, {"x    ", false}, {"  x  ", false}};
  for (const auto& [line, blank] : cases) {
    output.line_fill = static_cast<int>(std::strlen(line));
    std::memcpy(output.line, line, std::strlen(line));
    EXPECT_EQ(blank, line_is_blank(output)) << '"' << line << '"';
  }
}

TEST_F(OutputEngine, TrimToIndentKeepsTheIndentation) {
  set_level(output, 1);
  put_spaces(output, 8);
  trim_to_indent(output);
  EXPECT_EQ("    ", pending());
}

// The indentation is capped at the width less 16. At width 72, level 14 asks for 14 * 4 = 56 and
// just gets it; at width 16, level 5 asks for 20 and gets 0.
TEST_F(OutputEngine, IndentationLeavesSixteenColumns) {
  set_layout(output, 16, 4);
  set_level(output, 5);
  EXPECT_EQ(0, output.indent_column);
  set_layout(output, 72, 4);
  set_level(output, 14);
  EXPECT_EQ(56, output.indent_column);
  set_level(output, 13);
  EXPECT_EQ(52, output.indent_column);
}

}  // namespace
}  // namespace tagfold
