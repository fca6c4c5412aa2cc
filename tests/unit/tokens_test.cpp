// How inputs split into tokens, and which action each token names. The rules are run
// in-process on memory input, without the handlers, so each token is seen on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "scanner/end_tag.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {
namespace {

std::string action_name(Action action, char first) {
  struct Named {
    Action action;
    const char* name;
  };
  // Laid out by hand.
  // clang-format off
  static constexpr Named names[] = {
      {Action::comment, "comment"},     {Action::doctype, "doctype"},       {Action::list, "list"},
      {Action::list_header, "header"},  {Action::list_item, "item"},        {Action::container_tag, "container"},
      {Action::body, "body"},           {Action::heading, "heading"},       {Action::head, "head"},
      {Action::html, "html"},           {Action::paragraph, "paragraph"},   {Action::title, "title"},
      {Action::phrase_tag, "phrase"},   {Action::math_tag, "math"},         {Action::line_break, "break"},
      {Action::inline_tag, "inline"},   {Action::body_empty_tag, "bodyempty"}, {Action::empty_tag, "empty"},
      {Action::link, "link"},           {Action::verbatim, "verbatim"},     {Action::unknown_tag, "unknown"},
      {Action::punctuation, "punct"},   {Action::text, "text"},             {Action::spaces, "spaces"},
      {Action::control_space, "space"}, {Action::newline, "newline"},       {Action::script_or_style, "raw"}, {Action::script_or_style_start, "rawstart"}, {Action::frameset, "frameset"}, {Action::noframes, "noframes"},   {Action::running_text, "words"}, {Action::foreign_root, "foreign"},
      {Action::glued_text, "glued"},    {Action::textarea, "textarea"},     {Action::textarea_start, "textareastart"},
      {Action::noscript_or_template, "headraw"},
  };
  // clang-format on
  if (action == Action::bare_character) {
    switch (first) {
      case '<': return "&lt;";
      case '>': return "&gt;";
      case '&': return "&amp;";
      case '"': return "&quot;";
      default: return "?";
    }
  }
  for (const auto& n : names)
    if (n.action == action) return n.name;
  return "?";
}

/// How an input is read: at most read_size bytes a read, and whether it can be read at
/// an offset, as a file can, so that searches go on past the bytes held.
struct Reading {
  std::int64_t read_size = MAX_READ_SIZE;
  bool at_offsets = false;
};

/// One input from memory.
class MemoryFeed final : public InputFeed {
 public:
  MemoryFeed(std::string_view text, Reading reading) : whole_(text), rest_(text), reading_(reading) {}
  std::int64_t read(char* destination, std::int64_t size) override {
    const std::size_t n =
        std::min({rest_.size(), static_cast<std::size_t>(size), static_cast<std::size_t>(reading_.read_size)});
    std::memcpy(destination, rest_.data(), n);
    rest_.remove_prefix(n);
    return static_cast<std::int64_t>(n);
  }
  std::int64_t read_at(char* destination, std::int64_t size, std::int64_t offset) override {
    // Otherwise searches read on as they would from a pipe.
    if (!reading_.at_offsets) return -1;
    if (first_offset_read_at < 0) first_offset_read_at = offset;
    const std::string_view from = whole_.substr(std::min(whole_.size(), static_cast<std::size_t>(offset)));
    const std::size_t n = std::min(from.size(), static_cast<std::size_t>(size));
    std::memcpy(destination, from.data(), n);
    return static_cast<std::int64_t>(n);
  }
  bool next_input() override { return false; }

  std::int64_t first_offset_read_at = -1;  ///< where the first search past the bytes held began

 private:
  std::string_view whole_;
  std::string_view rest_;  ///< what read has not yet given
  Reading reading_;
};

/// A started scanner over one input in memory.
struct MemoryScanner {
  explicit MemoryScanner(std::string_view text, Reading reading = {})
      : feed(text, reading), scanner(feed, diagnostics) {
    scanner.start();
  }
  MemoryFeed feed;
  Diagnostics diagnostics;
  Scanner scanner;
};

/// "action:text" for the current token.
std::string describe(const Scanner& scanner) {
  const std::string_view token = scanner.token();
  return action_name(scanner.action(), token[0]) + ":" + std::string(token);
}

/// "action:text" for each token of the input.
std::vector<std::string> tokens_of(const std::string& text, Reading reading) {
  MemoryScanner memory(text, reading);
  std::vector<std::string> tokens;
  while (memory.scanner.next_token()) tokens.push_back(describe(memory.scanner));
  return tokens;
}
std::vector<std::string> tokens_of(const std::string& text, std::int64_t read_size = MAX_READ_SIZE) {
  return tokens_of(text, Reading{read_size, false});
}

/// "action:length" for each token: for inputs too long to show.
std::vector<std::string> shapes_of(const std::string& text, Reading reading) {
  MemoryScanner memory(text, reading);
  std::vector<std::string> shapes;
  while (memory.scanner.next_token())
    shapes.push_back(action_name(memory.scanner.action(), memory.scanner.token()[0]) + ":" +
                     std::to_string(memory.scanner.token().size()));
  return shapes;
}

using Tokens = std::vector<std::string>;

struct TokenCase {
  const char* input;
  Tokens tokens;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.input; }

class TokenTable : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenTable, SplitsAsTheRulesSay) {
  const TokenCase& c = GetParam();
  EXPECT_EQ(c.tokens, tokens_of(c.input)) << c.input;
  // The same split whatever the read boundaries are.
  EXPECT_EQ(c.tokens, tokens_of(c.input, 1)) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TokenTable,
    testing::Values(
        TokenCase{"<P>", {"paragraph:<P>"}}, TokenCase{"<Br >", {"break:<Br >"}}, TokenCase{"<BR/>", {"break:<BR/>"}},
        TokenCase{"<P<B>", {"paragraph:<P<B>"}}, TokenCase{"<B\xe9>", {"phrase:<B\xe9>"}},
        TokenCase{"<A\nHREF=x>", {"container:<A\nHREF=x>"}},
        TokenCase{"<A HREF=\"a>b\">", {"container:<A HREF=\"a>b\">"}},
        TokenCase{"<A HREF=\"a>b", {"container:<A HREF=\"a>", "text:b"}},
        TokenCase{"<A X=y\"a>b\">", {"container:<A X=y\"a>", "text:b", "&quot;:\"", "&gt;:>"}},
        TokenCase{"<DIV>", {"unknown:<DIV>"}}, TokenCase{"</BR>", {"unknown:</BR>"}},
        TokenCase{"</td>", {"unknown:</td>"}}, TokenCase{"</!DOCTYPE>", {"doctype:</!DOCTYPE>"}},
        TokenCase{"<!doctype html>", {"doctype:<!doctype html>"}}, TokenCase{"<!DOCTYPEX>", {"doctype:<!DOCTYPEX>"}},
        TokenCase{"<#>", {"unknown:<#>"}}, TokenCase{"</>", {"unknown:</>"}}, TokenCase{"</ P>", {"comment:</ P>"}},
        TokenCase{"</1>", {"comment:</1>"}}, TokenCase{"<![CDATA[x]]>", {"comment:<![CDATA[x]]>"}},
        TokenCase{"<>", {"&lt;:<", "&gt;:>"}}, TokenCase{"<3", {"&lt;:<", "text:3"}},
        TokenCase{"<!---->", {"comment:<!---->"}}, TokenCase{"<!--\n-->", {"comment:<!--\n-->"}},
        TokenCase{"<!-->", {"comment:<!-->"}}, TokenCase{"<!--->", {"comment:<!--->"}},
        TokenCase{"<!-- a --!>b", {"comment:<!-- a --!>", "text:b"}},
        TokenCase{"<!--!>", {"&lt;:<", "text:!--!", "&gt;:>"}}, TokenCase{"<!-- a > b -->", {"comment:<!-- a > b -->"}},
        TokenCase{
            "<!-- <li><a href=old.html>old</a> --> x\t-->",
            {"comment:<!-- <li><a href=old.html>old</a> -->", "spaces: ", "text:x", "space:\t", "text:--", "&gt;:>"}},
        TokenCase{"<!-->x-->", {"comment:<!-->", "text:x--", "&gt;:>"}},
        TokenCase{"<!-- a > b", {"&lt;:<", "words:!-- a", "spaces: ", "&gt;:>", "spaces: ", "text:b"}},
        TokenCase{"<?xml version=\"1.0\"?><?php x ?>", {"comment:<?xml version=\"1.0\"?>", "comment:<?php x ?>"}},
        TokenCase{"<?x", {"&lt;:<", "text:?x"}},
        TokenCase{"<script>if (a < b && c > d) x = \"</p>\";</script>",
                  {"raw:<script>if (a < b && c > d) x = \"</p>\";</script>"}},
        TokenCase{"<SCRIPT src=x></Script\n><style>p > a {}</STYLE >",
                  {"raw:<SCRIPT src=x></Script\n>", "raw:<style>p > a {}</STYLE >"}},
        TokenCase{"<script>a</style></script",
                  {"rawstart:<script>", "text:a", "unknown:</style>", "&lt;:<", "text:/script"}},
        TokenCase{"<style type=x>p</styles>", {"rawstart:<style type=x>", "text:p", "unknown:</styles>"}},
        TokenCase{"<scripts>x</scripts>", {"unknown:<scripts>", "text:x", "unknown:</scripts>"}},
        TokenCase{"<textarea rows=2><b>a\n</TextArea ><TEXTAREA>b</textareas>",
                  {"textarea:<textarea rows=2><b>a\n</TextArea >", "textareastart:<TEXTAREA>", "text:b",
                   "unknown:</textareas>"}},
        TokenCase{"&lt;&gt;", {"text:&lt;", "text:&gt;"}}, TokenCase{"&#38;", {"text:&#38;"}},
        TokenCase{"&lt", {"text:&lt"}}, TokenCase{"&lx", {"&amp;:&", "text:lx"}}, TokenCase{"&#x26;", {"text:&#x26;"}},
        TokenCase{"&#x;", {"&amp;:&", "text:#x;"}},
        TokenCase{"Hello, world", {"text:Hello,", "spaces: ", "text:world"}},
        TokenCase{"Hello .", {"text:Hello", "spaces: ", "punct:."}}, TokenCase{".<B>", {"punct:.", "phrase:<B>"}},
        TokenCase{".x", {"text:.x"}}, TokenCase{"!!", {"text:!!"}},
        TokenCase{"a\t\tb", {"text:a", "space:\t", "space:\t", "text:b"}},
        TokenCase{"\r\n", {"space:\r", "newline:\n"}},
        TokenCase{"<BRX> <H1x> <H7> <BX> <BQ>",
                  {"unknown:<BRX>", "spaces: ", "unknown:<H1x>", "spaces: ", "unknown:<H7>", "spaces: ", "unknown:<BX>",
                   "spaces: ", "container:<BQ>"}},
        TokenCase{"<bLoCkQuOtE>", {"container:<bLoCkQuOtE>"}},
        TokenCase{"<pre>x</PRE>", {"verbatim:<pre>", "text:x", "verbatim:</PRE>"}},
        TokenCase{"<svg/></SVG><Math>", {"foreign:<svg/>", "foreign:</SVG>", "foreign:<Math>"}},
        TokenCase{"<a<a", {"glued:<a<", "text:a"}}));

// A SCRIPT ends as a browser ends it: not at an end tag inside a "<script" nested in a
// "<!--" stretch of its text; any "-->" ends such a stretch.
INSTANTIATE_TEST_SUITE_P(
    ScriptEnd, TokenTable,
    testing::Values(
        TokenCase{"<script><!--<script></script>x</script>", {"raw:<script><!--<script></script>x</script>"}},
        TokenCase{"<script><!--<SCRIPT/></script ></script>", {"raw:<script><!--<SCRIPT/></script ></script>"}},
        TokenCase{"<script><!--<script>--></script>", {"raw:<script><!--<script>--></script>"}},
        TokenCase{"<script><!--></script>", {"raw:<script><!--></script>"}},
        TokenCase{"<script><!--<scripts></script>", {"raw:<script><!--<scripts></script>"}},
        TokenCase{"<script><!--<script>--->x</script>", {"raw:<script><!--<script>--->x</script>"}},
        TokenCase{"<script><!--<script></script>--x</script>", {"raw:<script><!--<script></script>--x</script>"}},
        TokenCase{"<style><!--<script></style>", {"raw:<style><!--<script></style>"}},
        // No end: nor has any SCRIPT after it in the file.
        TokenCase{"<script><!--<script>-- ></script><script>y</script>",
                  {"rawstart:<script>", "&lt;:<", "text:!--", "rawstart:<script>", "text:--", "spaces: ", "&gt;:>",
                   "unknown:</script>", "rawstart:<script>", "text:y", "unknown:</script>"}}));

// With no ">" left in the input, the bare characters and the words between them are one
// token; "&", white space and a lone punctuation mark end it.
INSTANTIATE_TEST_SUITE_P(GluedText, TokenTable,
                         testing::Values(TokenCase{"<.<", {"&lt;:<", "punct:.", "&lt;:<"}},
                                         TokenCase{"<b<\"c\"<, d<&",
                                                   {"glued:<b<\"c\"<", "punct:,", "spaces: ", "text:d", "&lt;:<",
                                                    "&amp;:&"}}));

TEST(Tokens, RunningTextEndsWhereAnotherRuleWouldMatch) {
  const TokenCase cases[] = {
      {"a b c<P>", {"words:a b c", "paragraph:<P>"}},
      {"One two.  Three", {"words:One two.", "spaces:  ", "text:Three"}},
      {"a , b .c\nd", {"text:a", "spaces: ", "punct:,", "spaces: ", "words:b .c", "newline:\n", "text:d"}},
      {"x &amp; y&lt; z\t",
       {"text:x", "spaces: ", "text:&amp;", "spaces: ", "text:y", "text:&lt;", "spaces: ", "text:z", "space:\t"}},
      {"a \"b\" c>", {"text:a", "spaces: ", "&quot;:\"", "text:b", "&quot;:\"", "spaces: ", "text:c", "&gt;:>"}},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(c.tokens, tokens_of(c.input)) << c.input;
}

TEST(Tokens, RunningTextStopsAtTheEndOfTheBytesHeld) {
  // A word that reaches the end of what has been read may go on: it is matched alone.
  EXPECT_EQ((Tokens{"text:ab", "spaces: ", "text:cd", "spaces: ", "words:ef gh", "paragraph:<P>"}),
            tokens_of("ab cd ef gh<P>", 4));
}

TEST(Tokens, NulIsAnOrdinaryByteOfATextRun) {
  EXPECT_EQ(Tokens{"text:" + std::string("ab\0cd", 5)}, tokens_of(std::string("ab\0cd", 5)));
}

TEST(Tokens, TagLongerThanTheBufferIsOneToken) {
  std::string tag = "<A HREF=" + std::string(100000, 'x') + ">";
  EXPECT_EQ(Tokens{"container:" + tag}, tokens_of(tag));
}

TEST(Tokens, LinesAreCountedAsTokensAreTakenAndAsReadingGoesOn) {
  MemoryScanner memory("a\n<A\nHREF=x>\n<!--\n\n-->b <PRE>x\ny\nz</PRE>\n<P>");
  Scanner& scanner = memory.scanner;
  const std::pair<std::string, std::int64_t> taken[] = {
      {"text:a", 1}, {"newline:\n", 2}, {"container:<A\nHREF=x>", 3}, {"newline:\n", 4}, {"comment:<!--\n\n-->", 6},
      {"text:b", 6}, {"spaces: ", 6},   {"verbatim:<PRE>", 6},
  };
  for (const auto& [token, line] : taken) {
    ASSERT_TRUE(scanner.next_token());
    EXPECT_EQ(token, describe(scanner));
    EXPECT_EQ(line, scanner.line_number()) << token;
  }
  // Reading on past the token, as verbatim text is copied: a byte put back is read again,
  // and the next match starts where the reading stopped.
  EXPECT_EQ('x', scanner.input());
  EXPECT_EQ('\n', scanner.input());
  EXPECT_EQ(7, scanner.line_number());
  EXPECT_EQ('y', scanner.input());
  scanner.unput('y');
  EXPECT_EQ("y\nz</PRE>\n<P>", scanner.input_held());
  scanner.input_skip(3);
  EXPECT_EQ(8, scanner.line_number());
  ASSERT_TRUE(scanner.next_token());
  EXPECT_EQ("verbatim:</PRE>", describe(scanner));
  EXPECT_EQ(1, scanner.skip_white_space());
  EXPECT_EQ(9, scanner.line_number());
  ASSERT_TRUE(scanner.next_token());
  EXPECT_EQ("paragraph:<P>", describe(scanner));
  EXPECT_FALSE(scanner.next_token());
}

TEST(Tokens, NoscriptAndTemplateAreOneTokenOnlyWhereTheHeadsContentComesNext) {
  MemoryScanner memory("<noscript><b></NOSCRIPT ><noscript>x</noscript><template>a</template><template>b");
  Scanner& scanner = memory.scanner;
  // Asked as each start tag is met.
  bool head = true;
  scanner.ask_head_content_expected([](const void* flag) { return *static_cast<const bool*>(flag); }, &head);
  const auto next = [&scanner] { return scanner.next_token() ? describe(scanner) : "(end)"; };
  EXPECT_EQ("headraw:<noscript><b></NOSCRIPT >", next());
  head = false;
  EXPECT_EQ("unknown:<noscript>", next());
  EXPECT_EQ("text:x", next());
  EXPECT_EQ("unknown:</noscript>", next());
  head = true;
  EXPECT_EQ("headraw:<template>a</template>", next());
  EXPECT_EQ("unknown:<template>", next());
  EXPECT_EQ("text:b", next());
}

// The end tag that ends SCRIPT and STYLE in the scanner and verbatim text in markup.
TEST(EndTag, TheFirstEndTagOrTheBeginningOfOneTheTextEndsIn) {
  using Kind = EndTagFind::Kind;
  struct Case {
    const char* text;
    Kind kind;
    std::size_t at;
    std::size_t length;
  };
  const Case cases[] = {
      {"</script>", Kind::found, 0, 9},
      {"a < b</Script \n\t>", Kind::found, 5, 9},  // up to the byte after the name
      {"</script/", Kind::found, 0, 9},
      {"</scrip></script>", Kind::found, 8, 9},
      {"</</script>", Kind::found, 2, 9},  // the "<" that breaks one end tag begins the next
      {"</scripts></scriptx></ script></script", Kind::undecided, 30, 0},
      {"x</SCRIPT", Kind::undecided, 1, 0},
      {"x<", Kind::undecided, 1, 0},
      {"</style>", Kind::absent, 8, 0},
      {"", Kind::absent, 0, 0},
  };
  for (const Case& c : cases) {
    const EndTagFind find = find_end_tag(c.text, "SCRIPT");
    EXPECT_EQ(c.kind, find.kind) << c.text;
    EXPECT_EQ(c.at, find.at) << c.text;
    EXPECT_EQ(c.length, find.length) << c.text;
  }
}

TEST(Tokens, SearchesPastTheBytesHeldFindWhatReadingOnFinds) {
  // Each end stands at every place across the boundary of the first two blocks that a
  // search past the bytes held reads, in text that nearly ends there as well.
  std::string filler;
  while (filler.size() < 3 * FAR_SEARCH_BLOCK) filler += "x < y ";
  const std::pair<std::string, std::string> starts_and_ends[] = {{"<script>", "</script>"},
                                                                 {"<script>", "</</SCRIPT \n>"},
                                                                 {"<script><!--<script>", "</script></script>"},
                                                                 {"<style>", "</styl</style>"},
                                                                 {"<!--", "- -->"},
                                                                 {"<A ", "\">"}};
  for (const auto& [start, end] : starts_and_ends) {
    const std::string endless = start + filler;
    MemoryScanner probe(endless, Reading{MAX_READ_SIZE, true});
    while (probe.scanner.next_token()) {
    }
    ASSERT_GT(probe.feed.first_offset_read_at, 0) << start;
    const std::size_t boundary = static_cast<std::size_t>(probe.feed.first_offset_read_at + FAR_SEARCH_BLOCK);
    for (std::size_t at = boundary - end.size() - 2; at <= boundary + 2; ++at) {
      std::string text = endless;
      text.replace(at, end.size(), end);
      EXPECT_EQ(shapes_of(text, Reading{MAX_READ_SIZE, false}), shapes_of(text, Reading{MAX_READ_SIZE, true}))
          << start << " ending at " << at;
    }
  }
}

}  // namespace
}  // namespace tagfold
