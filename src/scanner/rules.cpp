// The token rules: at each position the longest match of the ordered rules (ties to the
// earlier rule) becomes the current match, and its action runs. Tag-like matches count
// their line feeds before their handler runs.
//
// Every tag, processing instruction and declaration ends at the first ">" after its "<",
// so that one search serves them all; a comment ends at the first "-->", and a SCRIPT
// or STYLE element at its own end tag. What each search has learned is kept, and a "<"
// with no ">" (or a comment or element with no end) later in the file costs nothing
// once the end of the file has been seen.
#include <algorithm>
#include <array>
#include <cstring>

#include "markup/markup.hpp"
#include "scanner/char_class.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

namespace {

struct TagRule {
  const char* name;
  bool start_form_only;  ///< no end form: "</NAME>" is another tag
  Handler handler;
};

// The known tag names, in rule order, with the handler of each.
constexpr TagRule tag_rules[] = {
    {"DIR", false, on_list}, {"MENU", false, on_list}, {"DL", false, on_list},
    {"OL", false, on_list}, {"UL", false, on_list},
    {"LH", false, on_list_header},
    {"DD", false, on_list_item}, {"DT", false, on_list_item}, {"LI", false, on_list_item},
    {"A", false, on_container_tag}, {"ABBREV", false, on_container_tag},
    {"ABSTRACT", false, on_container_tag}, {"ACRONYM", false, on_container_tag},
    {"ADDED", false, on_container_tag}, {"ADDRESS", false, on_container_tag},
    {"ARG", false, on_container_tag}, {"AROW", false, on_container_tag},
    {"ARRAY", false, on_container_tag}, {"AU", false, on_container_tag},
    {"BLOCKQUOTE", false, on_container_tag}, {"BQ", false, on_container_tag},
    {"CAPTION", false, on_container_tag}, {"CITE", false, on_container_tag},
    {"CMD", false, on_container_tag}, {"DIV1", false, on_container_tag},
    {"DIV2", false, on_container_tag}, {"DIV3", false, on_container_tag},
    {"DIV4", false, on_container_tag}, {"DIV5", false, on_container_tag},
    {"DIV6", false, on_container_tag}, {"FIG", false, on_container_tag},
    {"FN", false, on_container_tag}, {"FOOTNOTE", false, on_container_tag},
    {"FORM", false, on_container_tag}, {"HIDE", false, on_container_tag},
    {"LANG", false, on_container_tag}, {"MARGIN", false, on_container_tag},
    {"MATH", false, on_container_tag}, {"MESSAGE", false, on_container_tag},
    {"NOTE", false, on_container_tag}, {"OPTION", false, on_container_tag},
    {"OVERLAY", false, on_container_tag}, {"PERSON", false, on_container_tag},
    {"QUOTE", false, on_container_tag}, {"REMOVED", false, on_container_tag},
    {"SELECT", false, on_container_tag}, {"TABLE", false, on_container_tag},
    {"TEXTAREA", false, on_container_tag},
    {"BODY", false, on_body},
    {"H1", false, on_heading}, {"H2", false, on_heading}, {"H3", false, on_heading},
    {"H4", false, on_heading}, {"H5", false, on_heading}, {"H6", false, on_heading},
    {"HEAD", false, on_head},
    {"HTML", false, on_html},
    {"P", false, on_paragraph},
    {"TITLE", false, on_title},
    {"B", false, on_phrase_tag}, {"BIG", false, on_phrase_tag}, {"CODE", false, on_phrase_tag},
    {"DFN", false, on_phrase_tag}, {"EM", false, on_phrase_tag}, {"I", false, on_phrase_tag},
    {"KBD", false, on_phrase_tag}, {"Q", false, on_phrase_tag}, {"REV", false, on_phrase_tag},
    {"S", false, on_phrase_tag}, {"SAMP", false, on_phrase_tag}, {"SMALL", false, on_phrase_tag},
    {"STRONG", false, on_phrase_tag}, {"TT", false, on_phrase_tag}, {"U", false, on_phrase_tag},
    {"VAR", false, on_phrase_tag},
    {"ABOVE", false, on_math_tag}, {"BELOW", false, on_math_tag}, {"BOX", false, on_math_tag},
    {"ROOT", false, on_math_tag}, {"SUB", false, on_math_tag}, {"SUP", false, on_math_tag},
    {"BR", true, on_line_break},
    {"ITEM", true, on_inline_tag}, {"OVER", true, on_inline_tag}, {"TAB", true, on_inline_tag},
    {"TD", true, on_inline_tag}, {"TH", true, on_inline_tag}, {"TR", true, on_inline_tag},
    {"CHANGED", true, on_body_empty_tag}, {"HR", true, on_body_empty_tag},
    {"IMG", true, on_body_empty_tag}, {"INPUT", true, on_body_empty_tag},
    {"RENDER", true, on_body_empty_tag}, {"STYLES", true, on_body_empty_tag},
    {"BASE", true, on_empty_tag}, {"ISINDEX", true, on_empty_tag}, {"META", true, on_empty_tag},
    {"STYLE", true, on_empty_tag}, {"NEXTID", true, on_empty_tag},
    {"LINK", true, on_link},
    {"CDATA", false, on_verbatim}, {"LISTING", false, on_verbatim},
    {"PLAINTEXT", false, on_verbatim}, {"PRE", false, on_verbatim}, {"XMP", false, on_verbatim},
    {"BAR", false, on_math_tag}, {"DDOT", false, on_math_tag}, {"DEL", false, on_math_tag},
    {"DOT", false, on_math_tag}, {"HAT", false, on_math_tag}, {"INS", false, on_math_tag},
    {"ROW", false, on_math_tag}, {"SQRT", false, on_math_tag}, {"TILDE", false, on_math_tag},
    {"VEC", false, on_math_tag},
    {"BT", false, on_phrase_tag}, {"T", false, on_phrase_tag},
    {"CREDIT", false, on_container_tag},
};
constexpr std::size_t tag_rule_count = std::size(tag_rules);
static_assert(tag_rule_count == 118);
constexpr std::size_t LONGEST_TAG_NAME = 10;

using namespace char_class;

// The names in an open-addressing hash table, so that a tag costs one or two probes.
constexpr std::size_t NAME_TABLE_SIZE = 512;

constexpr std::size_t name_hash(const char* upper_name, std::size_t length) {
  std::size_t hash = 2166136261u;
  for (std::size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(upper_name[i])) * 16777619u;
  return hash % NAME_TABLE_SIZE;
}

constexpr std::size_t constant_length(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

constexpr std::array<const TagRule*, NAME_TABLE_SIZE> make_name_table() {
  std::array<const TagRule*, NAME_TABLE_SIZE> table{};
  for (const TagRule& rule : tag_rules) {
    std::size_t slot = name_hash(rule.name, constant_length(rule.name));
    while (table[slot] != nullptr) slot = (slot + 1) % NAME_TABLE_SIZE;
    table[slot] = &rule;
  }
  return table;
}
constexpr std::array<const TagRule*, NAME_TABLE_SIZE> name_table = make_name_table();

/// The rule for a name in either case, or null.
const TagRule* find_tag_rule(const char* name, std::size_t length) {
  if (length == 0 || length > LONGEST_TAG_NAME) return nullptr;
  char key[LONGEST_TAG_NAME];
  for (std::size_t i = 0; i < length; ++i) key[i] = upper(name[i]);
  for (std::size_t slot = name_hash(key, length); name_table[slot] != nullptr; slot = (slot + 1) % NAME_TABLE_SIZE) {
    const char* candidate = name_table[slot]->name;
    if (std::strncmp(candidate, key, length) == 0 && candidate[length] == '\0') return name_table[slot];
  }
  return nullptr;
}

/// Length of the run of bytes of the given classes from offset k of the current match.
std::int64_t scan_run(std::int64_t k, unsigned char mask) {
  for (;;) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(scanner.buffer);
    std::int64_t i = scanner.position + k;
    const std::int64_t end = scanner.held;
    while (i < end && (table[bytes[i]] & mask) != 0) ++i;
    k = i - scanner.position;
    if (i < end || !refill()) return k;
  }
}

/// Offset from the current "<" of the first ">" after it in this file, or -1.
std::int64_t find_close_angle() {
  if (scanner.next_close_angle > scanner.position) return scanner.next_close_angle - scanner.position;
  std::int64_t from = std::max(scanner.close_angle_searched_to, scanner.position + 1);
  for (;;) {
    const void* found = std::memchr(scanner.buffer + from, '>', static_cast<std::size_t>(scanner.held - from));
    if (found != nullptr) {
      scanner.next_close_angle = static_cast<const char*>(found) - scanner.buffer;
      scanner.close_angle_searched_to = scanner.next_close_angle;
      return scanner.next_close_angle - scanner.position;
    }
    scanner.close_angle_searched_to = scanner.held;
    if (!refill()) return -1;
    from = scanner.close_angle_searched_to;
  }
}

std::size_t alphanumeric_run(const char* text, std::size_t from, std::size_t end) {
  std::size_t i = from;
  while (i < end && is(text[i], ALPHANUMERIC)) ++i;
  return i - from;
}

bool equals_ignoring_case(const char* text, std::size_t length, const char* upper_word) {
  if (std::strlen(upper_word) != length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (upper(text[i]) != upper_word[i]) return false;
  return true;
}

/// The action for a "<" ... ">" text of the given length, or null when only the bare
/// "<" matches.
Handler classify_angle_token(const char* t, std::size_t length) {
  // A processing instruction, such as an XML declaration, is left alone like a comment.
  if (t[1] == '?') return on_comment;
  const std::size_t name_start = t[1] == '/' ? 2 : 1;
  const std::size_t end = length - 1;  // the ">"
  if (t[name_start] == '!') {
    std::size_t run = alphanumeric_run(t, name_start + 1, end);
    if (equals_ignoring_case(t + name_start + 1, run, "DOCTYPE")) return on_doctype;
  }
  std::size_t run = alphanumeric_run(t, name_start, end);
  if (const TagRule* rule = find_tag_rule(t + name_start, run)) {
    if (name_start == 1 || !rule->start_form_only) return rule->handler;
  }
  // Any other tag: a letter or "#" after "<" or "</", or "</" not followed by a digit.
  const int first = static_cast<unsigned char>(t[name_start]);
  if (is(first, LETTER) || first == '#' || (name_start == 2 && !is(first, DIGIT)))
    return on_unknown_tag;
  return nullptr;
}

Match bare_character(std::string_view entity) { return {nullptr, entity, 1, false}; }

/// Offset from the current "<!--" of the end of the first "-->" after it in this file
/// (the "-->" may not overlap the "<!--"), or -1. A ">" may stand inside a comment.
std::int64_t find_comment_end() {
  constexpr std::int64_t shortest = 7;  // "<!---->"
  Lookahead& memo = scanner.comment_end;
  if (memo.found >= scanner.position + shortest - 3) return memo.found_end - scanner.position;
  for (;;) {
    std::int64_t from = std::max(memo.searched_to, scanner.position + shortest - 1);
    while (from < scanner.held) {
      const void* found = std::memchr(scanner.buffer + from, '>', static_cast<std::size_t>(scanner.held - from));
      if (found == nullptr) break;
      const std::int64_t close = static_cast<const char*>(found) - scanner.buffer;
      if (scanner.buffer[close - 1] == '-' && scanner.buffer[close - 2] == '-') {
        memo.found = close - 2;
        memo.found_end = close + 1;
        memo.searched_to = close;
        return memo.found_end - scanner.position;
      }
      from = close + 1;
    }
    memo.searched_to = std::max(memo.searched_to, scanner.held);
    if (!refill()) return -1;
  }
}

/// Elements whose content is copied as it stands: the start tag, everything up to the
/// element's own end tag, and the end tag are one token.
struct RawTextElement {
  std::string_view name;
  Lookahead ScannerState::*end_tag;
};
constexpr RawTextElement raw_text_elements[] = {
    {"SCRIPT", &ScannerState::script_end},
    {"STYLE", &ScannerState::style_end},
};

/// The element that a start tag of the given length opens, if its content is raw text.
const RawTextElement* raw_text_element(const char* t, std::size_t length) {
  const std::size_t run = alphanumeric_run(t, 1, length - 1);
  for (const RawTextElement& element : raw_text_elements)
    if (equals_ignoring_case(t + 1, run, element.name.data())) return &element;
  return nullptr;
}

int upper_byte(int byte) { return byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte; }

/// Length of the end tag "</"NAME, white space, ">" at offset k of the current match,
/// or 0 when none stands there.
std::int64_t end_tag_length_at(std::int64_t k, std::string_view upper_name) {
  if (peek_byte(k + 1) != '/') return 0;
  const std::int64_t name_end = k + 2 + static_cast<std::int64_t>(upper_name.size());
  for (std::int64_t i = k + 2; i < name_end; ++i)
    if (upper_byte(peek_byte(i)) != upper_name[static_cast<std::size_t>(i - k - 2)]) return 0;
  const std::int64_t close = scan_run(name_end, WHITE_SPACE);
  return peek_byte(close) == '>' ? close + 1 - k : 0;
}

/// Offset from the current "<" of the end of the element's first end tag at offset
/// `from` or later in this file, or -1.
std::int64_t find_end_tag(const RawTextElement& element, std::int64_t from) {
  Lookahead& memo = scanner.*element.end_tag;
  if (memo.found >= scanner.position + from) return memo.found_end - scanner.position;
  std::int64_t k = std::max(memo.searched_to - scanner.position, from);
  for (;;) {
    const std::int64_t at = scanner.position + k;
    const void* found =
        at < scanner.held ? std::memchr(scanner.buffer + at, '<', static_cast<std::size_t>(scanner.held - at)) : nullptr;
    if (found == nullptr) {
      memo.searched_to = scanner.held;
      k = scanner.held - scanner.position;
      if (!refill()) return -1;
      continue;
    }
    k = static_cast<const char*>(found) - scanner.buffer - scanner.position;
    // Checking may read on; offsets from the match stay valid when the buffer moves.
    if (const std::int64_t length = end_tag_length_at(k, element.name); length > 0) {
      memo.found = scanner.position + k;
      memo.found_end = memo.found + length;
      memo.searched_to = memo.found;
      return k + length;
    }
    ++k;
  }
}

/// Whether the bytes after a "<" can begin a tag, comment or declaration at all. Looking
/// before searching for the ">" keeps a "<" in running text from reading ahead.
bool may_begin_tag() {
  const int second = peek_byte(1);
  if (is(second, LETTER) || second == '#') return true;
  if (second == '/') {
    const int third = peek_byte(2);
    return third >= 0 && !is(third, DIGIT);
  }
  if (second == '!') {
    const int third = peek_byte(2);
    return third == 'D' || third == 'd' || (third == '-' && peek_byte(3) == '-');
  }
  return second == '?';
}

bool begins_comment() { return peek_byte(1) == '!' && peek_byte(2) == '-' && peek_byte(3) == '-'; }

Match match_angle() {
  if (!may_begin_tag()) return bare_character("&lt;");
  if (begins_comment()) {
    // With no "-->" later in the file, "<!--" is matched as any other "<".
    if (const std::int64_t end = find_comment_end(); end > 0) return {on_comment, {}, end, true};
  }
  std::int64_t close = find_close_angle();
  if (close < 0) return bare_character("&lt;");
  const char* tag = scanner.buffer + scanner.position;
  const std::size_t tag_length = static_cast<std::size_t>(close + 1);
  Handler handler = classify_angle_token(tag, tag_length);
  if (handler == nullptr) return bare_character("&lt;");
  if (const RawTextElement* element = raw_text_element(tag, tag_length)) {
    // With no end tag later in the file, the start tag is matched as a tag alone.
    if (const std::int64_t end = find_end_tag(*element, close + 1); end > 0) return {on_script_or_style, {}, end, true};
  }
  return {handler, {}, close + 1, true};
}

Match match_reference() {
  int second = peek_byte(1);
  std::int64_t end = 0;
  if (second == '#') {
    // A hexadecimal reference ("&#x2192;") is one as well: taken apart, it would show
    // its own text instead of the character.
    const int third = peek_byte(2);
    const bool hexadecimal = third == 'x' || third == 'X';
    const std::int64_t digits_from = hexadecimal ? 3 : 2;
    end = scan_run(digits_from, hexadecimal ? HEX_DIGIT : DIGIT);
    if (end == digits_from) end = 0;
  } else if (is(second, LETTER)) {
    end = scan_run(2, ALPHANUMERIC);
  }
  if (end > 0 && peek_byte(end) == ';') return {on_text, {}, end + 1, false};
  return bare_character("&amp;");
}

}  // namespace

Match find_match() {
  const int c = static_cast<unsigned char>(scanner.buffer[scanner.position]);
  switch (c) {
    case '<': return match_angle();
    case '&': return match_reference();
    case '"': return bare_character("&quot;");
    case '>': return bare_character("&gt;");
    case ' ': return {on_spaces, {}, scan_run(1, SPACE), false};
    case '\t': case '\v': case '\f': case '\r': return {put_space, {}, 1, false};
    case '\n': return {on_newline, {}, 1, false};
    default: break;
  }
  const std::int64_t length = scan_run(1, TEXT);
  if (length == 1 && is(c, PUNCTUATION)) return {on_punctuation, {}, 1, false};
  return {on_text, {}, length, false};
}

void match_token() {
  const Match match = find_match();
  take_match(match.length);
  if (match.counts_newlines) count_newlines();
  if (match.handler != nullptr) {
    match.handler();
  } else if (!match.entity.empty()) {
    put_entity(match.entity);
  } else {
    scanner_fatal("fatal flex scanner internal error--no action found");
  }
}

}  // namespace tagfold
