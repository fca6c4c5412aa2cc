// Writing the current token, and the shapes that decide where its line breaks and
// level changes fall.
#include "markup/markup.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

namespace {

/// Ends the pending line unless it holds nothing but indentation.
void end_line_with_text() {
  trim_to_indent();
  if (line_length() > indent_column()) new_line();
}

}  // namespace

void emit_token() {
  if (scanner.yytext_cleared || scanner.yyleng == 0) return;
  if (scanner.yytext[0] == '<') normalise_token();
  std::string_view token = current_token();
  if (is_comment(token)) {
    // A comment goes past the pending line into the document buffer, so text still
    // pending there (shorter than the indentation, such as a lone punctuation mark at
    // the start of a line) is ended first rather than overtaken.
    if (!line_is_blank()) new_line();
    doc_put_raw(token);
  } else if (token[0] == '<') {
    // Normalising has made every line feed of the tag a space.
    put_tag(repair_quotes(token));
  } else {
    // Text and references: the rules that match them take no white space.
    put_word(token);
  }
  // The text stays readable (the end-tag test looks at it again); only its writing is done.
  scanner.yytext_cleared = true;
}

void emit_token_unbreakable() {
  if (scanner.yytext_cleared || scanner.yyleng == 0) return;
  put_unbreakable(current_token());
  scanner.yytext_cleared = true;
}

void emit_block_tag() {
  const bool end_tag = token_is_end_tag();
  if (end_tag) adjust_level(-1);
  end_line_with_text();
  emit_token();
  if (!end_tag) adjust_level(+1);
  new_line();
}

void emit_tag_newline() {
  const bool end_tag = token_is_end_tag();
  if (end_tag) adjust_level(-1);
  emit_token();
  if (!end_tag) adjust_level(+1);
  new_line();
}

void emit_tag_inline() {
  trim_to_indent();
  emit_token();
}

void emit_token_space() {
  emit_token();
  put_space();
}

void emit_space_token() {
  trim_to_indent();
  put_space();
  emit_token();
}

void put_tag_line(std::string_view text) {
  end_line_with_text();
  put_text(repair_quotes(text));
  new_line();
}

void open_skeleton_tag(std::string_view text) {
  put_tag_line(text);
  adjust_level(+1);
}

void close_skeleton_tag(std::string_view text) {
  adjust_level(-1);
  put_tag_line(text);
}

}  // namespace tagfold
