// How inputs split into tokens, and which action each token reaches. The rules are run
// in-process on memory input, without the handlers, so each token is seen on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "markup/markup.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {
namespace {

std::string action_name(const Match& match) {
  struct Named {
    Handler handler;
    const char* name;
  };
  static const Named names[] = {
      {on_comment, "comment"},     {on_doctype, "doctype"},       {on_list, "list"},
      {on_list_header, "header"},  {on_list_item, "item"},        {on_container_tag, "container"},
      {on_body, "body"},           {on_heading, "heading"},       {on_head, "head"},
      {on_html, "html"},           {on_paragraph, "paragraph"},   {on_title, "title"},
      {on_phrase_tag, "phrase"},   {on_math_tag, "math"},         {on_line_break, "break"},
      {on_inline_tag, "inline"},   {on_body_empty_tag, "bodyempty"}, {on_empty_tag, "empty"},
      {on_link, "link"},           {on_verbatim, "verbatim"},     {on_unknown_tag, "unknown"},
      {on_punctuation, "punct"},   {on_text, "text"},             {on_spaces, "spaces"},
      {put_space, "space"},        {on_newline, "newline"},       {on_script_or_style, "raw"},
  };
  if (match.handler == nullptr) return std::string(match.entity);
  for (const auto& n : names)
    if (n.handler == match.handler) return n.name;
  return "?";
}

/// "action:text" for each token of the input, split at the given read size.
std::vector<std::string> tokens_of(const std::string& text, std::int64_t read_size = MAX_READ_SIZE) {
  MemoryInput memory;
  memory.standard_input = text;
  memory.read_size = read_size;
  reset_program_state();
  use_memory_input(&memory);
  std::vector<std::string> tokens;
  scanner.capacity = INITIAL_BUFFER_CAPACITY;
  scanner.buffer = static_cast<char*>(std::malloc(INITIAL_BUFFER_CAPACITY + 2));
  driver.argument_count = 1;
  while (ready_next_token()) {
    Match match = find_match();
    take_match(match.length);
    tokens.push_back(action_name(match) + ":" + std::string(scanner.yytext, scanner.yyleng));
  }
  use_memory_input(nullptr);
  reset_program_state();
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
    testing::Values(
        TokenCase{"<P>", {"paragraph:<P>"}},
        TokenCase{"<Br >", {"break:<Br >"}},
        TokenCase{"<BR/>", {"break:<BR/>"}},
        TokenCase{"<P<B>", {"paragraph:<P<B>"}},
        TokenCase{"<B\xe9>", {"phrase:<B\xe9>"}},
        TokenCase{"<A\nHREF=x>", {"container:<A\nHREF=x>"}},
        TokenCase{"<A HREF=\"a>b\">", {"container:<A HREF=\"a>", "text:b", "&quot;:\"", "&gt;:>"}},
        TokenCase{"<DIV>", {"unknown:<DIV>"}},
        TokenCase{"</BR>", {"unknown:</BR>"}},
        TokenCase{"</td>", {"unknown:</td>"}},
        TokenCase{"</!DOCTYPE>", {"doctype:</!DOCTYPE>"}},
        TokenCase{"<!doctype html>", {"doctype:<!doctype html>"}},
        TokenCase{"<!DOCTYPEX>", {"&lt;:<", "text:!DOCTYPEX", "&gt;:>"}},
        TokenCase{"<#>", {"unknown:<#>"}},
        TokenCase{"</>", {"unknown:</>"}},
        TokenCase{"</ P>", {"unknown:</ P>"}},
        TokenCase{"</1>", {"&lt;:<", "text:/1", "&gt;:>"}},
        TokenCase{"<>", {"&lt;:<", "&gt;:>"}},
        TokenCase{"<3", {"&lt;:<", "text:3"}},
        TokenCase{"<!---->", {"comment:<!---->"}},
        TokenCase{"<!--\n-->", {"comment:<!--\n-->"}},
        TokenCase{"<!-->", {"&lt;:<", "text:!--", "&gt;:>"}},
        TokenCase{"<!-- a > b -->", {"comment:<!-- a > b -->"}},
        TokenCase{"<!-- <li><a href=old.html>old</a> --> x -->", {"comment:<!-- <li><a href=old.html>old</a> -->",
                                                                  "spaces: ", "text:x", "spaces: ", "text:--", "&gt;:>"}},
        TokenCase{"<!--> x -->", {"comment:<!--> x -->"}},
        TokenCase{"<!-- a > b", {"&lt;:<", "text:!--", "spaces: ", "text:a", "spaces: ", "&gt;:>", "spaces: ", "text:b"}},
        TokenCase{"<?xml version=\"1.0\"?><?php x ?>", {"comment:<?xml version=\"1.0\"?>", "comment:<?php x ?>"}},
        TokenCase{"<?x", {"&lt;:<", "text:?x"}},
        TokenCase{"<script>if (a < b && c > d) x = \"</p>\";</script>",
                  {"raw:<script>if (a < b && c > d) x = \"</p>\";</script>"}},
        TokenCase{"<SCRIPT src=x></Script\n><style>p > a {}</STYLE >",
                  {"raw:<SCRIPT src=x></Script\n>", "raw:<style>p > a {}</STYLE >"}},
        TokenCase{"<script>a</style></script", {"unknown:<script>", "text:a", "unknown:</style>", "&lt;:<", "text:/script"}},
        TokenCase{"<style type=x>p</styles>", {"empty:<style type=x>", "text:p", "unknown:</styles>"}},
        TokenCase{"<scripts>x</scripts>", {"unknown:<scripts>", "text:x", "unknown:</scripts>"}},
        TokenCase{"&lt;&gt;", {"text:&lt;", "text:&gt;"}},
        TokenCase{"&#38;", {"text:&#38;"}},
        TokenCase{"&lt", {"&amp;:&", "text:lt"}},
        TokenCase{"&#x26;", {"text:&#x26;"}},
        TokenCase{"&#x;", {"&amp;:&", "text:#x;"}},
        TokenCase{"Hello, world", {"text:Hello,", "spaces: ", "text:world"}},
        TokenCase{"Hello .", {"text:Hello", "spaces: ", "punct:."}},
        TokenCase{".<B>", {"punct:.", "phrase:<B>"}},
        TokenCase{".x", {"text:.x"}},
        TokenCase{"!!", {"text:!!"}},
        TokenCase{"a\t\tb", {"text:a", "space:\t", "space:\t", "text:b"}},
        TokenCase{"\r\n", {"space:\r", "newline:\n"}},
        TokenCase{"<BRX> <H1x> <H7> <BX> <BQ>",
                  {"unknown:<BRX>", "spaces: ", "unknown:<H1x>", "spaces: ", "unknown:<H7>", "spaces: ",
                   "unknown:<BX>", "spaces: ", "container:<BQ>"}},
        TokenCase{"<bLoCkQuOtE>", {"container:<bLoCkQuOtE>"}},
        TokenCase{"<pre>x</PRE>", {"verbatim:<pre>", "text:x", "verbatim:</PRE>"}},
        TokenCase{"<a<a", {"&lt;:<", "text:a", "&lt;:<", "text:a"}}));

TEST(Tokens, NulIsAnOrdinaryByteOfATextRun) {
  EXPECT_EQ(Tokens{"text:" + std::string("ab\0cd", 5)}, tokens_of(std::string("ab\0cd", 5)));
}

TEST(Tokens, TagLongerThanTheBufferIsOneToken) {
  std::string tag = "<A HREF=" + std::string(100000, 'x') + ">";
  EXPECT_EQ(Tokens{"container:" + tag}, tokens_of(tag));
}

}  // namespace
}  // namespace tagfold
