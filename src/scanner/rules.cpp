// The token rules: at each position the longest match of the ordered rules (ties to the
// earlier rule) becomes the current match, named by its action. Tag-like matches count
// their line feeds as input lines. A tag's name is read once and looked up in the
// element table (tag_names.hpp), and its row goes on with the match; where a match ends
// is searched for ahead (lookahead.cpp).
#include <algorithm>
#include <array>
#include <cstring>

#include "common/char_class.hpp"
#include "common/text_scan.hpp"
#include "scanner/legacy_references.hpp"
#include "scanner/lookahead.hpp"
#include "scanner/rules.hpp"
#include "scanner/tag_names.hpp"

namespace tagfold {

namespace {

using namespace char_class;

/// Length of the run of bytes of the given classes from offset k of the current match.
std::int64_t scan_run(ScanState& state, std::int64_t k, unsigned char mask) {
  for (;;) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(state.buffer);
    std::int64_t i = state.position + k;
    const std::int64_t end = state.held;
    while (i < end && (table[bytes[i]] & mask) != 0) ++i;
    k = i - state.position;
    if (i < end || !refill(state)) return k;
  }
}

/// scan_run for text bytes.
std::int64_t text_run(ScanState& state, std::int64_t k) {
  for (;;) {
    const char* const held_end = state.buffer + state.held;
    const char* const stop = find_text_end(state.buffer, state.buffer + state.position + k, held_end);
    k = stop - (state.buffer + state.position);
    if (stop < held_end || !refill(state)) return k;
  }
}

/// The offset of the first byte at or after i that is not a text byte, or held.
[[gnu::always_inline]] inline std::int64_t held_text_end(const ScanState& state, std::int64_t i) {
  return find_text_end(state.buffer, state.buffer + i, state.buffer + state.held) - state.buffer;
}

/// The action for a "<" ... ">" text of the given length, or bare_character when only
/// the "<" matches; element is the row of what follows the "<" or "</".
Action classify_angle_token(const char* t, std::size_t length, const Element* element) {
  // A processing instruction, such as an XML declaration, is left alone like a comment.
  if (t[1] == '?') return Action::comment;
  const std::size_t name_start = t[1] == '/' ? 2 : 1;
  const std::size_t end = length - 1;  // the ">"
  if (t[name_start] == '!' && begins_doctype({t + name_start + 1, end - name_start - 1})) return Action::doctype;
  // Any other "<!" (not "<!--", which ends only at "-->"), and "</" before anything but a
  // letter or ">", begins what a browser reads as a comment up to the first ">": left alone.
  if (name_start == 1 && t[1] == '!' && !(t[2] == '-' && t[3] == '-')) return Action::comment;
  if (name_start == 2 && !is(t[2], LETTER) && t[2] != '>') return Action::comment;
  if (element != nullptr && (name_start == 1 || !element->is(start_form_only))) return element->action;
  // Any other tag: a letter or "#" after "<" or "</", or "</" not followed by a digit.
  const int first = static_cast<unsigned char>(t[name_start]);
  if (is(first, LETTER) || first == '#' || (name_start == 2 && !is(first, DIGIT))) return Action::unknown_tag;
  return Action::bare_character;
}

constexpr Match bare_character = {1, Action::bare_character, Match::LineFeeds::none};

/// The longest end of a file that is held in one piece (file_ends_soon).
constexpr std::int64_t LONGEST_HELD_END = 65536;

/// Where an element's content is copied as it stands.
enum class Where : unsigned char {
  everywhere,
  head_only,  ///< where the markup expects the head's content
  /// as head_only, and elsewhere as browser_reading
  head_or_browser_reading,
  /// where the rules read as a browser does, copied in the running text, but for inside
  /// SVG and MathML
  browser_reading,
};

/// Elements whose content is copied as it stands (the rows of the element table that are
/// raw_text): the start tag, everything up to the element's own end tag, and the end tag
/// are one token.
struct RawTextElement {
  std::string_view name;
  Lookahead Lookaheads::*end_tag;  ///< what the search for its end tag has learned
  bool script_data;                ///< its end is found as a browser finds a script's
  Action whole;                    ///< the element as one token
  Action start_alone;              ///< a start tag with no end tag later in its file
  Where where;
};
constexpr RawTextElement raw_text_elements[] = {
    {"SCRIPT", &Lookaheads::script_end, true, Action::script_or_style, Action::script_or_style_start,
     Where::everywhere},
    {"STYLE", &Lookaheads::style_end, false, Action::script_or_style, Action::script_or_style_start, Where::everywhere},
    {"TEXTAREA", &Lookaheads::textarea_end, false, Action::textarea, Action::textarea_start, Where::everywhere},
    {"NOSCRIPT", &Lookaheads::noscript_end, false, Action::noscript_or_template, Action::unknown_tag,
     Where::head_or_browser_reading},
    {"TEMPLATE", &Lookaheads::template_end, false, Action::noscript_or_template, Action::unknown_tag, Where::head_only},
    {"NOFRAMES", &Lookaheads::noframes_end, false, Action::noscript_or_template, Action::noframes,
     Where::head_or_browser_reading},
    {"NOEMBED", &Lookaheads::noembed_end, false, Action::copied_in_text, Action::unknown_tag, Where::browser_reading},
    {"IFRAME", &Lookaheads::iframe_end, false, Action::copied_in_text, Action::unknown_tag, Where::browser_reading},
};

/// This table and the raw_text rows of the element table name the same elements.
constexpr bool raw_text_rows_match() {
  std::size_t rows = 0;
  for (const Element& element : elements) {
    if (!element.is(raw_text)) continue;
    ++rows;
    bool listed = false;
    for (const RawTextElement& raw : raw_text_elements) listed = listed || raw.name == element.name;
    if (!listed) return false;
  }
  return rows == std::size(raw_text_elements);
}
static_assert(raw_text_rows_match());

/// An element whose content is raw text where it stands, and the action for it whole.
struct RawText {
  const RawTextElement* element = nullptr;
  Action whole = Action::text;
};

bool head_content_expected(const ScanState& state) {
  return state.head_content_expected != nullptr && state.head_content_expected(state.head_content_context);
}

bool in_foreign_content(const ScanState& state) {
  return state.in_foreign_content != nullptr && state.in_foreign_content(state.foreign_content_context);
}

/// The element that a start tag opens, if its content is raw text where it stands;
/// named is the row of what follows the "<".
RawText raw_text_element(const ScanState& state, const char* t, const Element* named) {
  if (t[1] == '/' || named == nullptr || !named->is(raw_text)) return {};
  for (const RawTextElement& element : raw_text_elements) {
    if (element.name != named->name) continue;
    switch (element.where) {
      case Where::everywhere: return {&element, element.whole};
      case Where::head_only: return head_content_expected(state) ? RawText{&element, element.whole} : RawText{};
      case Where::head_or_browser_reading:
        if (head_content_expected(state)) return {&element, element.whole};
        [[fallthrough]];
      case Where::browser_reading:
        // Inside SVG or MathML a browser reads such an element as one of that language,
        // with markup inside.
        if (!state.reads_as_browser || in_foreign_content(state)) return {};
        return {&element, Action::copied_in_text};
    }
  }
  return {};
}

/// Whether the bytes after a "<" can begin a tag, comment or declaration at all. Looking
/// before searching for the ">" keeps a "<" in running text from reading ahead.
bool may_begin_tag(ScanState& state) {
  const int second = peek_byte(state, 1);
  if (is(second, LETTER) || second == '#') return true;
  if (second == '/') return peek_byte(state, 2) >= 0;
  return second == '!' || second == '?';
}

bool begins_comment(ScanState& state) {
  return peek_byte(state, 1) == '!' && peek_byte(state, 2) == '-' && peek_byte(state, 3) == '-';
}

/// Whether the current match begins "<![CDATA[" where the markup is inside SVG or
/// MathML.
bool begins_cdata_section(ScanState& state) {
  constexpr std::string_view opening = "<![CDATA[";
  for (std::size_t k = 1; k < opening.size(); ++k)
    if (peek_byte(state, static_cast<std::int64_t>(k)) != opening[k]) return false;
  return in_foreign_content(state);
}

/// Offset from the current match, a "<" that no ">" follows anywhere in the input, of the
/// end of the glued text that begins with it. Every later "<" is then a bare character,
/// as every double quote is, so the run of those and of the words between them is one
/// token. A word is taken only where a bare character follows it within the bytes held
/// (elsewhere it may join running text or be read on); "&", white space and a lone
/// punctuation mark end the run.
std::int64_t glued_text_end(const ScanState& state) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(state.buffer);
  const std::int64_t held = state.held;
  std::int64_t i = state.position + 1;
  while (i < held) {
    const unsigned char c = bytes[i];
    if (c == '<' || c == '"') {
      ++i;
      continue;
    }
    if ((table[c] & TEXT) == 0) break;
    // Most words glued between bare characters are a byte or two long.
    std::int64_t word_end = i + 1;
    if (word_end < held && (table[bytes[word_end]] & TEXT) != 0) word_end = held_text_end(state, word_end + 1);
    if (word_end == held || (bytes[word_end] != '<' && bytes[word_end] != '"')) break;
    if (word_end == i + 1 && (table[c] & PUNCTUATION) != 0) break;
    i = word_end;
  }
  return i - state.position;
}

/// Whether the file ends within LONGEST_HELD_END bytes of the current match: the most
/// of its end that is held in one piece, as a comment to the end of the file or a tag it
/// ends inside. Past that, the "<" is read as it is without -p, so memory stays bounded.
bool file_ends_soon(ScanState& state) { return peek_byte(state, LONGEST_HELD_END) < 0; }

/// Whether the current match, a "<", begins a start or end tag's name.
bool begins_tag_name(ScanState& state) {
  const int second = peek_byte(state, 1);
  return is(second, LETTER) || (second == '/' && is(peek_byte(state, 2), LETTER));
}

/// Whether the current match, a "<", begins what a browser reads as a comment up to the
/// next ">": "<?", "<!" or "</!" but for a declaration, or "</" before another byte that
/// begins no name ("</" at the very end is text).
bool begins_bogus_comment(ScanState& state) {
  const int second = peek_byte(state, 1);
  if (second == '?') return true;
  std::int64_t bang = 1;
  if (second == '/') {
    const int third = peek_byte(state, 2);
    if (third != '!') return third >= 0 && !is(third, LETTER) && third != '>';
    bang = 2;
  } else if (second != '!') {
    return false;
  }
  // "<!DOCTYPE" and "</!DOCTYPE" are declarations here whatever follows them.
  constexpr std::string_view doctype = "DOCTYPE";
  for (std::size_t k = 0; k < doctype.size(); ++k)
    if (upper(static_cast<char>(peek_byte(state, bang + 1 + static_cast<std::int64_t>(k)))) != doctype[k]) return true;
  return false;
}

/// Whether the current match begins "</TITLE" in any case and white space, "/" or ">":
/// the end tag, whatever follows up to its ">".
bool begins_title_end_tag(ScanState& state) {
  constexpr std::string_view end_tag = "</TITLE";
  std::int64_t k = 1;
  for (; k < static_cast<std::int64_t>(end_tag.size()); ++k)
    if (upper(static_cast<char>(peek_byte(state, k))) != end_tag[static_cast<std::size_t>(k)]) return false;
  const int after = peek_byte(state, k);
  return after == '>' || after == '/' || is_white_space(after);
}

/// Whether the "<" at the current match is a bare character of a TITLE's text.
bool in_title_text(ScanState& state) {
  if (state.title_content == TitleContent::markup || begins_title_end_tag(state)) return false;
  return state.title_content == TitleContent::text || !begins_comment(state);
}

Match match_angle(ScanState& state) {
  if (!may_begin_tag(state) || in_title_text(state)) return bare_character;
  if (begins_comment(state)) {
    // "<!-->" and "<!--->" are whole, empty comments to a browser.
    if (peek_byte(state, 4) == '>') return {5, Action::comment, Match::LineFeeds::none};
    if (peek_byte(state, 4) == '-' && peek_byte(state, 5) == '>') return {6, Action::comment, Match::LineFeeds::none};
    // With no "-->" (or "--!>") later in the file, "<!--" is matched as any other "<".
    if (const std::int64_t end = find_comment_end(state); end > 0)
      return {end, Action::comment, Match::LineFeeds::some};
    if (state.reads_as_browser) return {1, Action::comment_start, Match::LineFeeds::none};
  }
  // Elsewhere, as any other "<!", it is a comment to a browser up to the first ">".
  if (peek_byte(state, 2) == '[' && begins_cdata_section(state)) {
    if (const std::int64_t end = find_cdata_end(state); end > 0) return {end, Action::comment, Match::LineFeeds::some};
    if (state.reads_as_browser) return {9, Action::comment_start, Match::LineFeeds::none};
  }
  std::int64_t close = find_tag_end(state);
  if (close < 0) {
    if (state.reads_as_browser && !state.replaying_tail && begins_tag_name(state) && file_ends_soon(state))
      return {1, Action::unfinished_tag, Match::LineFeeds::none};
    if (state.reads_as_browser && begins_bogus_comment(state) && file_ends_soon(state))
      return {1, Action::bogus_comment_start, Match::LineFeeds::none};
    const std::int64_t end = glued_text_end(state);
    return end > 1 ? Match{end, Action::glued_text, Match::LineFeeds::none} : bare_character;
  }
  const char* tag = state.buffer + state.position;
  const std::size_t tag_length = static_cast<std::size_t>(close + 1);
  const std::size_t name_start = tag[1] == '/' ? 2 : 1;
  const TagName name = read_tag_name(tag, name_start, tag_length - 1);
  const Element* row = find_element(name);
  Action action = classify_angle_token(tag, tag_length, row);
  if (action == Action::bare_character) return bare_character;
  state.named = {row, name_end_at(static_cast<unsigned char>(tag[name_start + name.length]))};
  if (const RawText raw = raw_text_element(state, tag, row); raw.element != nullptr) {
    const RawTextElement& element = *raw.element;
    // With no end tag later in the file, the start tag is matched as a tag alone.
    Lookahead& memo = state.lookahead.*element.end_tag;
    if (const std::int64_t end = element.script_data ? find_script_end(state, memo, close + 1)
                                                     : find_raw_text_end(state, memo, element.name, close + 1);
        end > 0)
      return {end, raw.whole, Match::LineFeeds::some};
    // With -p its content is then the rest of the file, as a browser reads it.
    const bool copied_start = state.reads_as_browser && element.where != Where::everywhere;
    return {close + 1, copied_start ? Action::copied_start : element.start_alone, Match::LineFeeds::some};
  }
  return {close + 1, action, Match::LineFeeds::some};
}

/// A reference is one word, written as it stands; so is one that a browser reads without
/// its ";" (a number, or one of the older names followed by anything), which written
/// as "&amp;..." would show its own text instead of the character. Every other "&" is a
/// bare character.
Match match_reference(ScanState& state) {
  int second = peek_byte(state, 1);
  std::int64_t end = 0;
  bool read_without_semicolon = false;
  if (second == '#') {
    // A hexadecimal reference ("&#x2192;") is one as well: taken apart, it would show
    // its own text instead of the character.
    const int third = peek_byte(state, 2);
    const bool hexadecimal = third == 'x' || third == 'X';
    const std::int64_t digits_from = hexadecimal ? 3 : 2;
    end = scan_run(state, digits_from, hexadecimal ? HEX_DIGIT : DIGIT);
    if (end == digits_from) end = 0;
    read_without_semicolon = end > 0;
  } else if (is(second, LETTER)) {
    end = scan_run(state, 2, ALPHANUMERIC);
    if (peek_byte(state, end) == ';') return {end + 1, Action::text, Match::LineFeeds::none};
    // scan_run has read the run in: it is held.
    read_without_semicolon =
        begins_with_legacy_reference_name({state.buffer + state.position + 1, static_cast<std::size_t>(end - 1)});
  }
  if (end > 0 && peek_byte(state, end) == ';') return {end + 1, Action::text, Match::LineFeeds::none};
  if (read_without_semicolon) return {end, Action::text, Match::LineFeeds::none};
  return bare_character;
}

/// Offset from the current match of the end of the running text that begins with the
/// word ending at offset k: each further word after a single space, as long as the bytes
/// already held show where it ends. A lone punctuation mark, two spaces and any byte
/// another rule matches end it; so does the end of the bytes held, so that no read is
/// made for it.
std::int64_t running_text_end(const ScanState& state, std::int64_t k) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(state.buffer);
  const std::int64_t held = state.held;
  std::int64_t end = state.position + k;
  while (end + 1 < held && bytes[end] == ' ' && (table[bytes[end + 1]] & TEXT) != 0) {
    const std::int64_t i = held_text_end(state, end + 2);
    if (i == held || (i == end + 2 && (table[bytes[end + 1]] & PUNCTUATION) != 0)) break;
    end = i;
  }
  return end - state.position;
}

}  // namespace

Match find_match(ScanState& state) {
  state.named = {};
  const int c = static_cast<unsigned char>(state.buffer[state.position]);
  switch (c) {
    case '<': return match_angle(state);
    case '&': return match_reference(state);
    case '"': return bare_character;
    case '>': return bare_character;
    case ' ': return {scan_run(state, 1, SPACE), Action::spaces, Match::LineFeeds::none};
    case '\t':
    case '\v':
    case '\f':
    case '\r': return {1, Action::control_space, Match::LineFeeds::none};
    case '\n': return {1, Action::newline, Match::LineFeeds::one};
    default: break;
  }
  const std::int64_t length = text_run(state, 1);
  if (length == 1 && is(c, PUNCTUATION)) return {1, Action::punctuation, Match::LineFeeds::none};
  const std::int64_t stretch = running_text_end(state, length);
  return {stretch, stretch > length ? Action::running_text : Action::text, Match::LineFeeds::none};
}

}  // namespace tagfold
