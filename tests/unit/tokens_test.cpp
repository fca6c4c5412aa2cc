// How inputs split into tokens, and which action each token names. The rules are run
// in-process on memory input, without the handlers, so each token is seen on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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
      {Action::control_space, "space"}, {Action::newline, "newline"},       {Action::script_or_style, "raw"}, {Action::script_or_style_start, "rawstart"},   {Action::running_text, "words"},
      {Action::glued_text, "glued"},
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

/// One input from memory, at most read_size bytes a read.
class MemoryFeed final : public InputFeed {
 public:
  MemoryFeed(std::string_view text, std::int64_t read_size) : text_(text), read_size_(read_size) {}
  std::int64_t read(char* destination, std::int64_t size) override {
    const std::size_t n =
        std::min({text_.size(), static_cast<std::size_t>(size), static_cast<std::size_t>(read_size_)});
    std::memcpy(destination, text_.data(), n);
    text_.remove_prefix(n);
    return static_cast<std::int64_t>(n);
  }
  // Read only as it goes: searches read on as they would from a pipe.
  std::int64_t read_at(char*, std::int64_t, std::int64_t) override { return -1; }
  bool next_input() override { return false; }

 private:
  std::string_view text_;
  std::int64_t read_size_;
};

/// "action:text" for each token of the input, split at the given read size.
std::vector<std::string> tokens_of(const std::string& text, std::int64_t read_size = MAX_READ_SIZE) {
  MemoryFeed feed(text, read_size);
  Diagnostics diagnostics;
  Scanner scanner(feed, diagnostics);
  scanner.start();
  std::vector<std::string> tokens;
  while (scanner.next_token()) {
    const std::string_view token = scanner.token();
    tokens.push_back(action_name(scanner.action(), token[0]) + ":" + std::string(token));
  }
  return tokens;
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
    testing::Values(TokenCase{"<P>", {"paragraph:<P>"}}, TokenCase{"<Br >", {"break:<Br >"}},
                    TokenCase{"<BR/>", {"break:<BR/>"}}, TokenCase{"<P<B>", {"paragraph:<P<B>"}},
                    TokenCase{"<B\xe9>", {"phrase:<B\xe9>"}}, TokenCase{"<A\nHREF=x>", {"container:<A\nHREF=x>"}},
                    TokenCase{"<A HREF=\"a>b\">", {"container:<A HREF=\"a>", "text:b", "&quot;:\"", "&gt;:>"}},
                    TokenCase{"<DIV>", {"unknown:<DIV>"}}, TokenCase{"</BR>", {"unknown:</BR>"}},
                    TokenCase{"</td>", {"unknown:</td>"}}, TokenCase{"</!DOCTYPE>", {"doctype:</!DOCTYPE>"}},
                    TokenCase{"<!doctype html>", {"doctype:<!doctype html>"}},
                    TokenCase{"<!DOCTYPEX>", {"&lt;:<", "text:!DOCTYPEX", "&gt;:>"}}, TokenCase{"<#>", {"unknown:<#>"}},
                    TokenCase{"</>", {"unknown:</>"}}, TokenCase{"</ P>", {"unknown:</ P>"}},
                    TokenCase{"</1>", {"&lt;:<", "text:/1", "&gt;:>"}}, TokenCase{"<>", {"&lt;:<", "&gt;:>"}},
                    TokenCase{"<3", {"&lt;:<", "text:3"}}, TokenCase{"<!---->", {"comment:<!---->"}},
                    TokenCase{"<!--\n-->", {"comment:<!--\n-->"}}, TokenCase{"<!-->", {"&lt;:<", "text:!--", "&gt;:>"}},
                    TokenCase{"<!-- a > b -->", {"comment:<!-- a > b -->"}},
                    TokenCase{"<!-- <li><a href=old.html>old</a> --> x\t-->",
                              {"comment:<!-- <li><a href=old.html>old</a> -->", "spaces: ", "text:x", "space:\t",
                               "text:--", "&gt;:>"}},
                    TokenCase{"<!--> x -->", {"comment:<!--> x -->"}},
                    TokenCase{"<!-- a > b", {"&lt;:<", "words:!-- a", "spaces: ", "&gt;:>", "spaces: ", "text:b"}},
                    TokenCase{"<?xml version=\"1.0\"?><?php x ?>",
                              {"comment:<?xml version=\"1.0\"?>", "comment:<?php x ?>"}},
                    TokenCase{"<?x", {"&lt;:<", "text:?x"}},
                    TokenCase{"<script>if (a < b && c > d) x = \"</p>\";</script>",
                              {"raw:<script>if (a < b && c > d) x = \"</p>\";</script>"}},
                    TokenCase{"<SCRIPT src=x></Script\n><style>p > a {}</STYLE >",
                              {"raw:<SCRIPT src=x></Script\n>", "raw:<style>p > a {}</STYLE >"}},
                    TokenCase{"<script>a</style></script",
                              {"rawstart:<script>", "text:a", "unknown:</style>", "&lt;:<", "text:/script"}},
                    TokenCase{"<style type=x>p</styles>", {"rawstart:<style type=x>", "text:p", "unknown:</styles>"}},
                    TokenCase{"<scripts>x</scripts>", {"unknown:<scripts>", "text:x", "unknown:</scripts>"}},
                    TokenCase{"&lt;&gt;", {"text:&lt;", "text:&gt;"}}, TokenCase{"&#38;", {"text:&#38;"}},
                    TokenCase{"&lt", {"&amp;:&", "text:lt"}}, TokenCase{"&#x26;", {"text:&#x26;"}},
                    TokenCase{"&#x;", {"&amp;:&", "text:#x;"}},
                    TokenCase{"Hello, world", {"text:Hello,", "spaces: ", "text:world"}},
                    TokenCase{"Hello .", {"text:Hello", "spaces: ", "punct:."}},
                    TokenCase{".<B>", {"punct:.", "phrase:<B>"}}, TokenCase{".x", {"text:.x"}},
                    TokenCase{"!!", {"text:!!"}}, TokenCase{"a\t\tb", {"text:a", "space:\t", "space:\t", "text:b"}},
                    TokenCase{"\r\n", {"space:\r", "newline:\n"}},
                    TokenCase{"<BRX> <H1x> <H7> <BX> <BQ>",
                              {"unknown:<BRX>", "spaces: ", "unknown:<H1x>", "spaces: ", "unknown:<H7>",
                               "spaces: ", "unknown:<BX>", "spaces: ", "container:<BQ>"}},
                    TokenCase{"<bLoCkQuOtE>", {"container:<bLoCkQuOtE>"}},
                    TokenCase{"<pre>x</PRE>", {"verbatim:<pre>", "text:x", "verbatim:</PRE>"}},
                    TokenCase{"<a<a", {"glued:<a<", "text:a"}}));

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

}  // namespace
}  // namespace tagfold
