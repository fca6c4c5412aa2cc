// The element table: every tag name the program knows, with the action of its tags'
// rule and what the element is. A name is read once, by the scanner: upper-cased into a
// key of fixed size padded with NULs and hashed on the same walk, so that finding its
// row, and telling it from another known name, compare two words rather than strings.
// The scanner hands the row on with the token; what markup asks of a tag is a read of it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/char_class.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

/// What an element is, beside the action of its tags. Each is read by one handler, whose
/// action its rows must have (checked below): a trait no tag of the name can reach cannot
/// stand in the table.
enum ElementTrait : std::uint16_t {
  no_traits = 0,
  /// No end form: "</NAME>" is an unknown tag (of this row all the same).
  start_form_only = 1u << 0,
  /// Shown inline: its tags stand inside a paragraph without closing it.
  inline_element = 1u << 1,
  /// With -p, its tags, unknown tags to the rules, close an open paragraph.
  closes_paragraph = 1u << 2,
  /// With -p, a container shown as a block; the other containers stand in the text.
  block_container = 1u << 3,
  /// Before the BODY its start tag stays in the HEAD.
  head_element = 1u << 4,
  /// With -p, in the body its start tag stays in the text, showing nothing.
  hidden_when_empty = 1u << 5,
  /// Its content is copied as it stands up to its own end tag (verbatim.cpp).
  verbatim = 1u << 6,
  /// Its content is raw text: the element is one token where it stands (rules.cpp).
  raw_text = 1u << 7,
  /// Its start tag begins foreign content (foreign.cpp).
  foreign_root = 1u << 8,
};
constexpr ElementTrait operator|(ElementTrait a, ElementTrait b) {
  return static_cast<ElementTrait>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

struct Element {
  std::string_view name;  ///< in upper case; a constant text, which outlives any token
  Action action;          ///< of its tags' rule; unknown_tag for a name with no rule
  ElementTrait traits;
  constexpr bool is(ElementTrait trait) const { return (traits & trait) != 0; }
};

// One row per known name: the names with a rule, in rule order, then those without.
// Laid out by hand.
// clang-format off
inline constexpr Element elements[] = {
    {"DIR", Action::list, no_traits},
    {"MENU", Action::list, no_traits},
    {"DL", Action::list, no_traits},
    {"OL", Action::list, no_traits},
    {"UL", Action::list, no_traits},
    {"LH", Action::list_header, no_traits},
    {"DD", Action::list_item, no_traits},
    {"DT", Action::list_item, no_traits},
    {"LI", Action::list_item, no_traits},
    {"A", Action::container_tag, inline_element},
    {"ABBREV", Action::container_tag, no_traits},
    {"ABSTRACT", Action::container_tag, no_traits},
    {"ACRONYM", Action::container_tag, no_traits},
    {"ADDED", Action::container_tag, no_traits},
    {"ADDRESS", Action::container_tag, block_container},
    {"ARG", Action::container_tag, no_traits},
    {"AROW", Action::container_tag, no_traits},
    {"ARRAY", Action::container_tag, no_traits},
    {"AU", Action::container_tag, no_traits},
    {"BLOCKQUOTE", Action::container_tag, block_container},
    {"BQ", Action::container_tag, no_traits},
    {"CAPTION", Action::container_tag, block_container},
    {"CITE", Action::container_tag, inline_element},
    {"CMD", Action::container_tag, no_traits},
    {"DIV1", Action::container_tag, no_traits},
    {"DIV2", Action::container_tag, no_traits},
    {"DIV3", Action::container_tag, no_traits},
    {"DIV4", Action::container_tag, no_traits},
    {"DIV5", Action::container_tag, no_traits},
    {"DIV6", Action::container_tag, no_traits},
    {"FIG", Action::container_tag, no_traits},
    {"FN", Action::container_tag, no_traits},
    {"FOOTNOTE", Action::container_tag, no_traits},
    {"FORM", Action::container_tag, block_container},
    {"HIDE", Action::container_tag, no_traits},
    {"LANG", Action::container_tag, no_traits},
    {"MARGIN", Action::container_tag, no_traits},
    {"MATH", Action::foreign_root, foreign_root},
    {"MESSAGE", Action::container_tag, no_traits},
    {"NOTE", Action::container_tag, no_traits},
    {"OPTION", Action::container_tag, no_traits},
    {"OVERLAY", Action::container_tag, no_traits},
    {"PERSON", Action::container_tag, no_traits},
    {"QUOTE", Action::container_tag, no_traits},
    {"REMOVED", Action::container_tag, no_traits},
    {"SELECT", Action::container_tag, no_traits},
    {"TABLE", Action::container_tag, block_container},
    {"TEXTAREA", Action::container_tag, inline_element | raw_text},
    {"BODY", Action::body, no_traits},
    {"H1", Action::heading, no_traits},
    {"H2", Action::heading, no_traits},
    {"H3", Action::heading, no_traits},
    {"H4", Action::heading, no_traits},
    {"H5", Action::heading, no_traits},
    {"H6", Action::heading, no_traits},
    {"HEAD", Action::head, no_traits},
    {"HTML", Action::html, no_traits},
    {"P", Action::paragraph, no_traits},
    {"TITLE", Action::title, no_traits},
    {"B", Action::phrase_tag, inline_element},
    {"BIG", Action::phrase_tag, no_traits},
    {"CODE", Action::phrase_tag, inline_element},
    {"DFN", Action::phrase_tag, inline_element},
    {"EM", Action::phrase_tag, inline_element},
    {"I", Action::phrase_tag, inline_element},
    {"KBD", Action::phrase_tag, inline_element},
    {"Q", Action::phrase_tag, no_traits},
    {"REV", Action::phrase_tag, no_traits},
    {"S", Action::phrase_tag, no_traits},
    {"SAMP", Action::phrase_tag, inline_element},
    {"SMALL", Action::phrase_tag, no_traits},
    {"STRONG", Action::phrase_tag, inline_element},
    {"TT", Action::phrase_tag, inline_element},
    {"U", Action::phrase_tag, inline_element},
    {"VAR", Action::phrase_tag, inline_element},
    {"ABOVE", Action::math_tag, no_traits},
    {"BELOW", Action::math_tag, no_traits},
    {"BOX", Action::math_tag, no_traits},
    {"ROOT", Action::math_tag, no_traits},
    {"SUB", Action::math_tag, no_traits},
    {"SUP", Action::math_tag, no_traits},
    {"BR", Action::line_break, start_form_only | inline_element},
    {"ITEM", Action::inline_tag, start_form_only},
    {"OVER", Action::inline_tag, start_form_only},
    {"TAB", Action::inline_tag, start_form_only},
    {"TD", Action::inline_tag, start_form_only},
    {"TH", Action::inline_tag, start_form_only},
    {"TR", Action::inline_tag, start_form_only},
    {"CHANGED", Action::body_empty_tag, start_form_only},
    {"HR", Action::body_empty_tag, start_form_only | closes_paragraph},
    {"IMG", Action::body_empty_tag, start_form_only | inline_element},
    {"INPUT", Action::body_empty_tag, start_form_only | inline_element},
    {"RENDER", Action::body_empty_tag, start_form_only},
    {"STYLES", Action::body_empty_tag, start_form_only},
    {"BASE", Action::empty_tag, start_form_only | hidden_when_empty},
    {"ISINDEX", Action::empty_tag, start_form_only},
    {"META", Action::empty_tag, start_form_only | hidden_when_empty},
    {"STYLE", Action::empty_tag, start_form_only | raw_text},
    {"NEXTID", Action::empty_tag, start_form_only},
    {"LINK", Action::link, start_form_only | hidden_when_empty},
    {"CDATA", Action::verbatim, verbatim},
    {"LISTING", Action::verbatim, verbatim},
    {"PLAINTEXT", Action::verbatim, verbatim},
    {"PRE", Action::verbatim, verbatim},
    {"XMP", Action::verbatim, verbatim},
    {"BAR", Action::math_tag, no_traits},
    {"DDOT", Action::math_tag, no_traits},
    {"DEL", Action::math_tag, no_traits},
    {"DOT", Action::math_tag, no_traits},
    {"HAT", Action::math_tag, no_traits},
    {"INS", Action::math_tag, no_traits},
    {"ROW", Action::math_tag, no_traits},
    {"SQRT", Action::math_tag, no_traits},
    {"TILDE", Action::math_tag, no_traits},
    {"VEC", Action::math_tag, no_traits},
    {"BT", Action::phrase_tag, no_traits},
    {"T", Action::phrase_tag, no_traits},
    {"CREDIT", Action::container_tag, no_traits},
    {"FRAMESET", Action::frameset, no_traits},
    {"NOFRAMES", Action::noframes, raw_text},
    {"FRAME", Action::empty_tag, start_form_only},
    {"SVG", Action::foreign_root, inline_element | foreign_root},
    // Names with no rule of their own: their tags are unknown tags, read by what they are.
    {"#PCDATA", Action::unknown_tag, inline_element},
    {"ABBR", Action::unknown_tag, inline_element},
    {"AREA", Action::unknown_tag, inline_element},
    {"ARTICLE", Action::unknown_tag, closes_paragraph},
    {"ASIDE", Action::unknown_tag, closes_paragraph},
    {"AUDIO", Action::unknown_tag, inline_element},
    {"BASEFONT", Action::unknown_tag, inline_element | head_element},
    {"BDI", Action::unknown_tag, inline_element},
    {"BDO", Action::unknown_tag, inline_element},
    {"BGSOUND", Action::unknown_tag, head_element},
    {"BLINK", Action::unknown_tag, inline_element},
    {"BUTTON", Action::unknown_tag, inline_element},
    {"CANVAS", Action::unknown_tag, inline_element},
    {"CENTER", Action::unknown_tag, closes_paragraph},
    {"DATA", Action::unknown_tag, inline_element},
    {"DATALIST", Action::unknown_tag, inline_element},
    {"DETAILS", Action::unknown_tag, closes_paragraph},
    {"DIALOG", Action::unknown_tag, closes_paragraph},
    {"DIV", Action::unknown_tag, closes_paragraph},
    {"EMBED", Action::unknown_tag, inline_element},
    {"FIELDSET", Action::unknown_tag, closes_paragraph},
    {"FIGCAPTION", Action::unknown_tag, closes_paragraph},
    {"FIGURE", Action::unknown_tag, closes_paragraph},
    {"FONT", Action::unknown_tag, inline_element},
    {"FOOTER", Action::unknown_tag, closes_paragraph},
    {"HEADER", Action::unknown_tag, closes_paragraph},
    {"HGROUP", Action::unknown_tag, closes_paragraph},
    {"IFRAME", Action::unknown_tag, inline_element | raw_text},
    {"LABEL", Action::unknown_tag, inline_element},
    {"MAIN", Action::unknown_tag, closes_paragraph},
    {"MAP", Action::unknown_tag, inline_element},
    {"MARK", Action::unknown_tag, inline_element},
    {"METER", Action::unknown_tag, inline_element},
    {"NAV", Action::unknown_tag, closes_paragraph},
    {"NOBR", Action::unknown_tag, inline_element},
    {"NOEMBED", Action::unknown_tag, raw_text},
    {"NOSCRIPT", Action::unknown_tag, inline_element | raw_text},
    {"OBJECT", Action::unknown_tag, inline_element},
    {"OUTPUT", Action::unknown_tag, inline_element},
    {"PARAM", Action::unknown_tag, inline_element},
    {"PICTURE", Action::unknown_tag, inline_element},
    {"PROGRESS", Action::unknown_tag, inline_element},
    {"RB", Action::unknown_tag, inline_element},
    {"RP", Action::unknown_tag, inline_element},
    {"RT", Action::unknown_tag, inline_element},
    {"RTC", Action::unknown_tag, inline_element},
    {"RUBY", Action::unknown_tag, inline_element},
    {"SCRIPT", Action::unknown_tag, raw_text},
    {"SEARCH", Action::unknown_tag, closes_paragraph},
    {"SECTION", Action::unknown_tag, closes_paragraph},
    {"SLOT", Action::unknown_tag, inline_element},
    {"SOURCE", Action::unknown_tag, inline_element},
    {"SPAN", Action::unknown_tag, inline_element},
    {"STRIKE", Action::unknown_tag, inline_element},
    {"SUMMARY", Action::unknown_tag, closes_paragraph},
    {"TEMPLATE", Action::unknown_tag, inline_element | raw_text},
    {"TIME", Action::unknown_tag, inline_element},
    {"TRACK", Action::unknown_tag, inline_element},
    {"VIDEO", Action::unknown_tag, inline_element},
    {"WBR", Action::unknown_tag, inline_element},
};
// clang-format on

/// Each trait is read only where a tag of its rows can come.
constexpr bool traits_reachable() {
  for (const Element& element : elements) {
    const Action action = element.action;
    // Read where the rules give the tag no rule of its own: the end form of a start-form
    // rule comes there too.
    const bool unknown = action == Action::unknown_tag || element.is(start_form_only);
    if (element.is(closes_paragraph) && !unknown) return false;
    if (element.is(head_element) && action != Action::unknown_tag) return false;
    if (element.is(block_container) && action != Action::container_tag) return false;
    if (element.is(hidden_when_empty) && action != Action::empty_tag && action != Action::link) return false;
    if (element.is(verbatim) && action != Action::verbatim) return false;
    if (element.is(foreign_root) && action != Action::foreign_root) return false;
  }
  return true;
}
static_assert(traits_reachable(), "a trait stands on a row whose tags never reach the handler that reads it");

inline constexpr std::size_t NAME_KEY_SIZE = 16;
using NameKey = std::array<char, NAME_KEY_SIZE>;

inline constexpr std::size_t FNV_OFFSET = 2166136261u;
inline constexpr std::size_t FNV_PRIME = 16777619u;

struct TagName {
  std::size_t length = 0;  ///< of the run of letters and digits
  NameKey key{};           ///< its first NAME_KEY_SIZE bytes in upper case, then NULs
  std::size_t hash = FNV_OFFSET;
};

/// The name that starts at text[from]: the run of letters and digits before end. One
/// that begins with "#" ("#PCDATA") keeps its case, as the tag is written in it.
inline TagName read_tag_name(const char* text, std::size_t from, std::size_t end) {
  TagName name;
  std::size_t i = from;
  if (i < end && text[i] == '#') {
    for (++i; i < end && char_class::is(text[i], char_class::ALPHANUMERIC); ++i) {
    }
    name.length = i - from;
    for (std::size_t n = 0; n < name.length && n < NAME_KEY_SIZE; ++n) {
      name.key[n] = text[from + n];
      name.hash = (name.hash ^ static_cast<unsigned char>(name.key[n])) * FNV_PRIME;
    }
    return name;
  }
  for (; i < end && char_class::is(text[i], char_class::ALPHANUMERIC); ++i) {
    const std::size_t n = i - from;
    if (n >= NAME_KEY_SIZE) continue;
    name.key[n] = char_class::upper(text[i]);
    name.hash = (name.hash ^ static_cast<unsigned char>(name.key[n])) * FNV_PRIME;
  }
  name.length = i - from;
  return name;
}

/// How the name that ends just before c ends.
constexpr NameEnd name_end_at(int c) {
  if (c == '>' || char_class::is_white_space(c)) return NameEnd::whole;
  return c == '/' ? NameEnd::slash : NameEnd::longer;
}

inline bool same_key(const NameKey& a, const NameKey& b) {
  std::uint64_t a_words[2], b_words[2];
  std::memcpy(a_words, a.data(), sizeof a_words);
  std::memcpy(b_words, b.data(), sizeof b_words);
  return ((a_words[0] ^ b_words[0]) | (a_words[1] ^ b_words[1])) == 0;
}

/// The key of a name as written in the table, shorter than NAME_KEY_SIZE.
constexpr NameKey key_of(std::string_view table_name) {
  NameKey key{};
  for (std::size_t i = 0; i < table_name.size(); ++i) key[i] = table_name[i];
  return key;
}

/// The row of a name, or null.
const Element* find_element(const TagName& name);

}  // namespace tagfold
