// The element handlers: for each family of tags and for text, whether the skeleton is
// supplied first, whether an open paragraph closes, where the token goes on the line
// and how the nesting level changes.
#include "driver/driver.hpp"
#include "markup/markup.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

namespace {

/// Text belongs to an open TITLE; anywhere else it needs the BODY.
void supply_body_for_text() {
  if (markup.title_open == 0 && markup.body_seen == 0) ensure_body();
}

/// With -p, a tag that a browser shows inline goes into the running text where the line
/// stands, nothing trimmed and nothing added; a start tag still needs the BODY.
void emit_in_text() {
  if (!token_is_end_tag()) supply_body();
  emit_token();
}

bool is_one_line_comment(std::string_view token) {
  return token.substr(0, 4) == "<!--" && token.find('\n') == std::string_view::npos;
}

}  // namespace

void on_container_tag() {
  normalise_token();
  if (driver.preserve && !token_names_block_container()) {
    emit_in_text();
  } else if (token_is_end_tag()) {
    element_end();
  } else {
    supply_body();
    element_start();
  }
}

void on_paragraph() {
  if (token_is_end_tag()) {
    // The input's "</P>" is never written: close_paragraph supplies its own.
    close_paragraph();
    return;
  }
  supply_body();
  element_start();
  markup.paragraph_level = markup.level;
}

void on_phrase_tag() {
  if (driver.preserve) {
    emit_in_text();
  } else if (token_is_end_tag()) {
    emit_tag_inline();
    emit_token_space();
  } else {
    supply_body();
    emit_space_token();
  }
}

void on_math_tag() {
  if (driver.preserve) {
    emit_in_text();
  } else if (token_is_end_tag()) {
    emit_token_space();
  } else {
    supply_body();
    emit_space_token();
  }
}

void on_inline_tag() {
  supply_body();
  emit_token();
}

void on_body_empty_tag() {
  supply_body();
  on_empty_tag();
}

void on_empty_tag() {
  normalise_token();
  const bool inline_element = token_names_inline_element();
  if (driver.preserve && inline_element) {
    emit_token();
    return;
  }
  if (!inline_element) close_paragraph();
  emit_block_tag();
  adjust_level(-1);
}

void on_link() {
  ++markup.link_count;
  on_empty_tag();
}

void on_line_break() {
  supply_body();
  emit_tag_inline();
  emit_tag_newline();
  adjust_level(-1);
}

void on_unknown_tag() {
  supply_body();
  normalise_token();
  if (!token_names_inline_element()) close_paragraph();
  emit_token();
}

void on_text() {
  supply_body_for_text();
  emit_token();
}

void on_punctuation() {
  supply_body_for_text();
  // Joined to a tag that was followed by a space, typically a phrase end tag; with -p
  // the space stays, as a browser shows it.
  if (!driver.preserve && line_char(0) == ' ' && line_char(-1) == '>') trim_to_indent();
  put_char(scanner.yytext[0]);
}

void on_comment() {
  if (driver.preserve && is_one_line_comment(current_token())) {
    // Where it stands in the text, as it stands: a line break beside it would show.
    emit_token_unbreakable();
    return;
  }
  emit_block_tag();
  adjust_level(-1);
}

void put_entity(std::string_view entity) {
  supply_body_for_text();
  put_word(entity);  // an entity reference is one word
}

}  // namespace tagfold
