// Markup handling: what each kind of token does to the document. Handlers are named
// on_ and the kind of token; they act on the current token (scanner.token()) and write
// through the output engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/build_settings.hpp"
#include "common/char_class.hpp"
#include "common/diagnostics.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tag_names.hpp"

namespace tagfold {

/// Deepest list nesting accepted; a build setting.
inline constexpr int MAXLISTNEST = build_settings::max_list_nest;

inline constexpr std::size_t REPAIR_BUFFER_SIZE = 2048;

/// What normalising a tag notes for the tests on it that follow.
struct TagNotes {
  bool quotes_balanced = true;  ///< false for a value opened by a quote and not closed
  bool comment = false;         ///< a comment or processing instruction: left as it is
};

/// What the handlers have done with the current token; cleared as each token is taken.
struct TokenMarks {
  bool written = false;     ///< emit_token has written it
  bool normalised = false;  ///< normalising again would change nothing; the tag notes hold
};

/// A run's markup state, and the layers below it that it owns: the scanner that reads
/// the input, the output engine and the reports. Counters are 64-bit so that no input,
/// however deeply nested, can make one wrap around.
struct Markup {
  /// Reports and output alike go to the run's sink.
  Markup(InputFeed& feed, Sink& sink) : diagnostics(sink), out(sink), scanner(feed, diagnostics) {}
  Markup(const Markup&) = delete;
  Markup& operator=(const Markup&) = delete;

  Diagnostics diagnostics;
  Output out;
  Scanner scanner;

  // The nesting level and the -p setting are the output's (out.level, out.preserve):
  // the output indents by the one and keeps glued text by the other.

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
  /// A FRAMESET took the place of the BODY: none is supplied after it.
  bool frameset_in_place_of_body = false;
  /// The input is a part of a page: no skeleton is supplied or checked, and what it holds
  /// is read as the BODY's content.
  bool fragment = false;

  std::int64_t paragraph_level = 0;

  int list_depth = 0;
  const char* item_end_tag[MAXLISTNEST + 1] = {};
  std::int64_t open_item_count[MAXLISTNEST + 1] = {};

  /// The verbatim environment being copied, until its end tag (empty outside one).
  std::string_view open_verbatim;
  /// With -p, a script copied to the end of its file whose text ends escaped, so that
  /// no end tag could end it there (end_script_left_escaped).
  bool script_left_escaped = false;

  /// Foreign content (foreign.cpp): the element that began it (SVG or MATH), and how
  /// many of that name are open; every tag stands in the text while one is.
  const Element* foreign_root = nullptr;
  std::int64_t foreign_open = 0;

  TokenMarks token;
  TagNotes tag;  ///< of the current token, once normalise_token has run on it

  char repair_buffer[REPAIR_BUFFER_SIZE];  ///< a tag with its quotes repaired
  std::string level_message;               ///< reused: no allocation per warning once grown
};

/// Runs every token of the input through its handler.
void handle_all_tokens(Markup& m);
/// Ends the pending line, closes the open skeleton and hands everything on; after the
/// last token, or after a fatal error.
void finish_document(Markup& m);

// Tag text (tag_text.cpp).
void adjust_level(Markup& m, std::int64_t delta);
/// Whether text begins "<!DOCTYPE" (or "</!DOCTYPE") in any case.
bool is_declaration(std::string_view text);
/// Comments begin with "<!--" and processing instructions with "<?"; so do what a browser
/// reads as comments: "<!" but for a declaration, and "</" before anything but a letter
/// or ">". They are never normalised or repaired.
/// Looked at byte by byte: every tag asks, and a library comparison would cost a call.
[[gnu::always_inline]] inline bool is_comment(std::string_view text) {
  if (text.size() < 3 || text[0] != '<') return false;
  const char second = text[1];
  if (second == '?') return true;
  if (second == '/') return !char_class::is_letter(text[2]) && text[2] != '>' && !is_declaration(text);
  if (second != '!') return false;
  const char third = text[2];
  return !(third == 'D' || third == 'd') || !is_declaration(text);
}
/// Upper-cases tag and attribute names and collapses white space, in place, but with
/// keep_quoted_values inside quoted attribute values. Returns false for a tag that
/// repair_quotes would repair: a value whose quote follows its "=" (white space between
/// or not) is not closed before the tag ends.
bool normalise_tag(char* text, std::size_t& length, bool keep_quoted_values);
/// The text itself, or, where a value opened by a quote (in a declaration, an identifier
/// opened by a double quote) is not closed, a copy with that quote added before the
/// last ">".
std::string_view repair_quotes(Markup& m, std::string_view text);

// What the current tag is: reads of its row of the element table (scanner/tag_names.hpp),
// as the scanner handed it on with the token. None of them changes the token.
inline bool token_is_end_tag(const Markup& m) {
  const std::string_view token = m.scanner.token();
  return token.size() > 1 && token[1] == '/';
}
/// Whether the current tag's name is a known one with the trait, the name ending where
/// it ends in the table's ("<DIV-X>" is another element).
inline bool token_names(const Markup& m, ElementTrait trait) {
  const NamedElement named = m.scanner.named();
  return named.element != nullptr && named.element->is(trait) && named.end != NameEnd::longer;
}
/// Whether the current tag names an element a browser shows inline (A, B, IMG, SPAN ...),
/// its name followed by ">" or white space: "<IMG/>" is placed as a block.
inline bool token_names_inline_element(const Markup& m) {
  const NamedElement named = m.scanner.named();
  return named.element != nullptr && named.element->is(inline_element) && named.end == NameEnd::whole;
}
/// Whether the current tag names a container that a browser shows as a block (ADDRESS,
/// BLOCKQUOTE, CAPTION, FORM, TABLE); with -p the other containers stand in the text.
inline bool token_names_block_container(const Markup& m) {
  const NamedElement named = m.scanner.named();
  return named.element != nullptr && named.element->is(block_container);
}
/// Whether the current tag, one the rules give no rule of its own, names an element
/// whose start tag (or end tag) ends an open paragraph in a browser: DIV, SECTION, the
/// end form of HR and the other block elements that have none.
inline bool token_names_paragraph_closer(const Markup& m) { return token_names(m, closes_paragraph); }
/// Whether the current token is a BASEFONT or BGSOUND start tag, which a browser keeps
/// in the HEAD (the other elements it keeps there have rules of their own).
inline bool token_names_head_element(const Markup& m) { return !token_is_end_tag(m) && token_names(m, head_element); }
/// Whether the current token is a META, LINK or BASE start tag, which a browser keeps
/// where it stands in the body and shows nothing of.
inline bool token_names_hidden_empty_element(const Markup& m) {
  return !token_is_end_tag(m) && token_names(m, hidden_when_empty);
}
/// The current tag's row, where its name is known (else null).
inline const Element* token_element(const Markup& m) { return m.scanner.named().element; }
/// Normalises the current token once, noting m.tag: a step of writing it, which
/// emit_token takes itself; a handler that reads the token's text takes it first.
void normalise_token(Markup& m);
/// normalise_token for a tag of foreign content: its names keep their case.
void normalise_token_keeping_case(Markup& m);

// Emission shapes (emission.cpp).
void emit_token(Markup& m);
/// Writes the current token as it stands into the running text, as one word.
void emit_token_unbreakable(Markup& m);
void emit_block_tag(Markup& m);
void emit_tag_newline(Markup& m);
void emit_tag_inline(Markup& m);
void emit_token_space(Markup& m);
void emit_space_token(Markup& m);
/// A comment written past the pending line begins where the pending line would.
void begin_comment(Markup& m);
/// begin_comment on a line of its own, as put_token_line places a comment.
void begin_comment_line(Markup& m);
/// The current token on a line of its own, at the current level.
void put_token_line(Markup& m);
/// A whole comment that begins "<!" (not "<!--"), "<?" or "</", placed as on_comment
/// places the same comment read as one token: glued to the text before it, or on a line
/// of its own.
void put_comment_text(Markup& m, std::string_view comment);
/// put_token_line for an end tag, which with -p stays glued to the text before it.
void put_end_tag_line(Markup& m);
/// put_tag_line for an end tag of the program's own, the same.
void put_supplied_end_tag_line(Markup& m, std::string_view text);
/// With -p, whether the pending line ends in text with no white space after it: a tag
/// that ends an element there stays on the line, where a line break would show (before
/// generated content, or in an element whose white space a style sheet keeps).
bool glued_to_text_before(const Markup& m);
/// With -p, whether text in the body follows the current token with no white space:
/// a start tag then stays on the line with it.
bool text_follows_glued(Markup& m);
/// With -p, whether a word in the body follows the current token with no white space.
bool word_follows_glued(Markup& m);
/// A tag or comment of the program's own (balanced quotes, no line feed) on a line of its own.
void put_tag_line(Markup& m, std::string_view text);
void open_skeleton_tag(Markup& m, std::string_view text);
void close_skeleton_tag(Markup& m, std::string_view text);

// Paragraph closing (paragraphs.cpp).
/// Closes the open paragraph if it is open at this level; returns whether it did.
bool close_paragraph(Markup& m);
/// With -p, the input's "</P>" that closes nothing: in the text of the BODY, or before
/// the BODY in the head, which it does not end.
void put_unmatched_paragraph_end(Markup& m);

// Document skeleton (skeleton.cpp).
void ensure_doctype(Markup& m);
void ensure_html(Markup& m);
void ensure_head(Markup& m);
void ensure_body(Markup& m);
void close_head(Markup& m);
void close_body(Markup& m);
void close_document(Markup& m);
void supply_title(Markup& m);
void supply_link(Markup& m);
void put_doctype(Markup& m, std::string_view text);
void check_level(Markup& m, std::int64_t expected);
/// Whether a BODY was seen, or a FRAMESET took its place.
bool body_in_place(const Markup& m);
/// ensure_body unless a BODY is in place.
void supply_body(Markup& m);
/// Whether the head's content comes next: HEAD is open, or nothing has begun it yet, and
/// no BODY is in place.
bool head_content_expected(const Markup& m);
void on_doctype(Markup& m);
void on_html(Markup& m);
void on_head(Markup& m);
void on_body(Markup& m);
void on_title(Markup& m);
void on_heading(Markup& m);
/// FRAMESET: a block; one that comes where BODY would be supplied closes the HEAD and
/// takes the BODY's place, so that no BODY is supplied, then or at the end.
void on_frameset(Markup& m);
/// NOFRAMES: a block that supplies nothing.
void on_noframes(Markup& m);

// Element handlers (elements.cpp).
void on_container_tag(Markup& m);
void on_paragraph(Markup& m);
void on_phrase_tag(Markup& m);
void on_math_tag(Markup& m);
void on_inline_tag(Markup& m);
void on_body_empty_tag(Markup& m);
void on_empty_tag(Markup& m);
void on_link(Markup& m);
void on_line_break(Markup& m);
void on_unknown_tag(Markup& m);
void on_text(Markup& m);
/// Words with a single space between each: each word and space as its own token would
/// be written, in one loop.
void on_running_text(Markup& m);
/// Bare "<" and double quotes and the words glued between them: each written as its own
/// token would be, in one loop.
void on_glued_text(Markup& m);
void on_punctuation(Markup& m);
void on_comment(Markup& m);
void on_control_space(Markup& m);
/// A special character standing alone: its entity reference.
void on_bare_character(Markup& m);

// Foreign content: SVG, and MATH with -p (foreign.cpp).
/// SVG or MATH outside foreign content: a start tag begins it, and stands in the text.
void on_foreign_root(Markup& m);
/// Any tag inside foreign content: in the text, its names in their own case.
void on_foreign_tag(Markup& m);
/// A SCRIPT or STYLE element inside foreign content: copied as it stands, tags and all.
void on_foreign_script_or_style(Markup& m);
/// A SCRIPT or STYLE start tag inside foreign content whose end tag is not in the rest
/// of its file: with -p as anywhere else, else an inline tag.
void on_foreign_script_or_style_start(Markup& m);
/// At the end of input, with -p: the foreign content still open gets its end tags, so
/// that a second run reads the rest of the document as this one did.
void end_open_foreign(Markup& m);

// Lists (lists.cpp).
void on_list(Markup& m);
void on_list_header(Markup& m);
void on_list_item(Markup& m);
void close_list_item(Markup& m, std::string_view tag);

// Verbatim text, scripts and style sheets, and white space (verbatim.cpp, white_space.cpp).
void on_verbatim(Markup& m);
void copy_verbatim(Markup& m);
/// At the end of input, with -p: an environment still open gets its end tag, so that a
/// second run reads the document as this one did. False after PLAINTEXT, which nothing
/// may follow, with or without -p.
bool end_open_verbatim(Markup& m);
/// With -p, "<!--" with no end in the rest of its file: the rest copied as a comment.
void on_comment_start(Markup& m);
/// The current token, a SCRIPT or STYLE element with its end tag, as it stands but for
/// the quote a value left open in either tag needs (the scanner ended the tag at the
/// first ">" after it, and a second run must read the same).
void put_raw_text_element_as_it_stands(Markup& m);
/// Before the input after a script left escaped: what ends that script.
void end_script_left_escaped(Markup& m);
/// With -p, "<!", "<?" or "</" and no ">" in the rest of its file: the rest copied with
/// the ">" that makes it the same comment whole.
void on_bogus_comment_start(Markup& m);
/// At the end of input, the end tag of a TITLE left open.
void end_open_title(Markup& m);
/// A SCRIPT or STYLE element with its end tag, one token: copied as it stands.
void on_script_or_style(Markup& m);
/// A SCRIPT or STYLE start tag whose end tag is not in the rest of its file: a tag of
/// its own, or with -p the start of content copied as it stands to the file's end.
void on_script_or_style_start(Markup& m);
/// A TEXTAREA element with its end tag, one token: a form control in the running text,
/// its content copied as it stands (a browser shows it as written).
void on_textarea(Markup& m);
/// A TEXTAREA start tag whose end tag is not in the rest of its file: a container, or
/// with -p the start of content copied as it stands to the file's end.
void on_textarea_start(Markup& m);
/// With -p, the start tag of an element whose content is copied as it stands (NOSCRIPT,
/// TEMPLATE, NOFRAMES, NOEMBED, IFRAME) with no end tag in the rest of its file.
void on_copied_start(Markup& m);
/// A NOSCRIPT or TEMPLATE element with its end tag, one token, where the head's content
/// comes next: copied as it stands on lines of its own in the head.
void on_noscript_or_template(Markup& m);
void on_newline(Markup& m);
void on_spaces(Markup& m);
/// A single space of running text after a word: on_spaces, only appended where it can.
void put_space_after_word(Markup& m);

}  // namespace tagfold
