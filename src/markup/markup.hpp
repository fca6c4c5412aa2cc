// Markup handling: what each kind of token does to the document. Handlers are named
// on_ and the kind of token; they act on the current match (scanner.yytext).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tagfold {

#ifndef TAGFOLD_MAXLISTNEST
#define TAGFOLD_MAXLISTNEST 10
#endif
/// Deepest list nesting accepted; a build setting.
inline constexpr int MAXLISTNEST = TAGFOLD_MAXLISTNEST;

/// Nesting, skeleton, paragraph and list state. Counters are 64-bit so that no input,
/// however deeply nested, can make one wrap around.
struct MarkupState {
  std::int64_t level = 0;

  std::int64_t doctype_count = 0;
  std::int64_t html_seen = 0;
  std::int64_t html_open = 0;
  std::int64_t head_seen = 0;
  std::int64_t head_open = 0;
  std::int64_t body_seen = 0;
  std::int64_t body_open = 0;
  std::int64_t title_seen = 0;
  std::int64_t title_open = 0;
  std::int64_t link_count = 0;
  std::int64_t base_level = 0;

  std::int64_t paragraph_level = 0;

  int list_depth = 0;
  const char* item_end_tag[MAXLISTNEST + 1] = {};
  std::int64_t open_item_count[MAXLISTNEST + 1] = {};
};
extern MarkupState markup;

// Tag text (tag_text.cpp).
void adjust_level(std::int64_t delta);
/// Comments begin with "<!--" and processing instructions with "<?"; they are never
/// normalised or repaired.
bool is_comment(std::string_view text);
/// Upper-cases tag and attribute names and collapses white space, in place.
void normalise_tag(char* text, std::size_t& length);
/// The text itself, or a copy with one double quote added before the last ">".
std::string_view repair_quotes(std::string_view text);
/// p stands just before an element name ("<" of a start tag, "/" of an end tag).
int is_inline_element(const char* p, const char* end);
/// Whether the current tag names a container that a browser shows as a block (ADDRESS,
/// BLOCKQUOTE, CAPTION, FORM, TABLE); with -p the other containers stand in the text.
bool token_names_block_container();
bool token_is_end_tag();
bool token_names_inline_element();
void normalise_token();

// Emission shapes (emission.cpp).
void emit_token();
/// Writes the current token as it stands into the running text, as one word.
void emit_token_unbreakable();
void emit_block_tag();
void emit_tag_newline();
void emit_tag_inline();
void emit_token_space();
void emit_space_token();
void put_tag_line(std::string_view text);
void open_skeleton_tag(std::string_view text);
void close_skeleton_tag(std::string_view text);

// Paragraph closing and element placement (paragraphs.cpp).
void close_paragraph();
void element_start();
void element_end();
void element_tag();

// Document skeleton (skeleton.cpp).
void ensure_doctype();
void ensure_html();
void ensure_head();
void ensure_body();
void close_head();
void close_body();
void close_document();
void supply_title();
void supply_link();
void put_doctype(std::string_view text);
void check_level(std::int64_t expected);
/// ensure_body unless a BODY was already seen.
void supply_body();
void on_doctype();
void on_html();
void on_head();
void on_body();
void on_title();
void on_heading();

// Element handlers (elements.cpp).
void on_container_tag();
void on_paragraph();
void on_phrase_tag();
void on_math_tag();
void on_inline_tag();
void on_body_empty_tag();
void on_empty_tag();
void on_link();
void on_line_break();
void on_unknown_tag();
void on_text();
void on_punctuation();
void on_comment();
void put_entity(std::string_view entity);

// Lists (lists.cpp).
void on_list();
void on_list_header();
void on_list_item();
void close_list_item(std::string_view tag);

// Verbatim text, scripts and style sheets, and white space (verbatim.cpp, white_space.cpp).
void on_verbatim();
void copy_verbatim();
/// A SCRIPT or STYLE element with its end tag, one token: copied as it stands.
void on_script_or_style();
void on_newline();
void on_spaces();

}  // namespace tagfold
