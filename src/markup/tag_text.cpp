// Tag text: the nesting level, normalising a tag in place, repairing an unbalanced
// double quote, and the table of elements that may stand inside running text.
#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

#include "markup/markup.hpp"
#include "common/char_class.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

using char_class::is_letter;
using char_class::is_white_space;
using char_class::upper_letter;

namespace {

/// The longest tag that a repair can hold: the buffer holds it, the added quote and a
/// terminator.
constexpr std::size_t LONGEST_REPAIRABLE_TAG = REPAIR_BUFFER_SIZE - 2;

struct InlineElement {
  constexpr InlineElement(const char* name_) : name(name_), length(std::char_traits<char>::length(name_)) {}
  const char* name;
  std::size_t length;
};
// Laid out by hand.
// clang-format off
constexpr InlineElement inline_elements[] = {
    {"#PCDATA"}, {"A"},      {"B"},     {"BR"},     {"CITE"},     {"CODE"},
    {"DFN"},     {"EM"},     {"I"},     {"IMG"},    {"INPUT"},    {"KBD"},
    {"SAMP"},    {"STRONG"}, {"TEXTAREA"}, {"TT"},  {"U"},        {"VAR"},
    // Phrasing elements of later HTML that no tag rule names, what stands inside them,
    // and the obsolete inline ones: they stand inside a paragraph without closing it.
    {"ABBR"},     {"AREA"},     {"AUDIO"},    {"BASEFONT"}, {"BDI"},
    {"BDO"},      {"BLINK"},    {"BUTTON"},   {"CANVAS"},   {"DATA"},
    {"DATALIST"}, {"EMBED"},    {"FONT"},     {"IFRAME"},   {"LABEL"},
    {"MAP"},      {"MARK"},     {"METER"},    {"NOBR"},     {"NOSCRIPT"},
    {"OBJECT"},   {"OUTPUT"},   {"PARAM"},    {"PICTURE"},  {"PROGRESS"},
    {"RB"},       {"RP"},       {"RT"},       {"RTC"},      {"RUBY"},
    {"SLOT"},     {"SOURCE"},   {"SPAN"},     {"STRIKE"},   {"SVG"},
    {"TEMPLATE"}, {"TIME"},     {"TRACK"},    {"VIDEO"},    {"WBR"},
    {""},
};
// clang-format on
constexpr std::size_t inline_element_count = std::size(inline_elements) - 1;
static_assert(inline_element_count == 58);

constexpr std::size_t longest_inline_name() {
  std::size_t longest = 0;
  for (const InlineElement& entry : inline_elements) longest = std::max(longest, entry.length);
  return longest;
}
static_assert(longest_inline_name() == LONGEST_INLINE_NAME);

/// For each first character and length, the entries of inline_elements that have them:
/// most names are ruled out by one look, and the others are compared with one or two
/// entries. by_shape lists the entries grouped so, in table order within a group; a
/// range indexes into it.
struct EntryRange {
  unsigned char begin = 0;
  unsigned char end = 0;
};
struct EntryIndex {
  std::array<unsigned char, inline_element_count> by_shape{};
  std::array<std::array<EntryRange, LONGEST_INLINE_NAME + 1>, 256> ranges{};
};
constexpr EntryIndex make_entry_index() {
  EntryIndex index;
  unsigned char filled = 0;
  for (int first = 0; first < 256; ++first) {
    for (std::size_t length = 0; length <= LONGEST_INLINE_NAME; ++length) {
      EntryRange& range = index.ranges[static_cast<std::size_t>(first)][length];
      range.begin = filled;
      for (unsigned char i = 0; i < inline_element_count; ++i)
        if (static_cast<unsigned char>(inline_elements[i].name[0]) == first && inline_elements[i].length == length)
          index.by_shape[filled++] = i;
      range.end = filled;
    }
  }
  return index;
}
constexpr EntryIndex entry_index = make_entry_index();

/// The bytes at which the walk over a tag's attributes has something to do: white space,
/// the two quotes and "="; every other byte is copied as it stands.
constexpr std::array<bool, 256> make_walk_stops() {
  std::array<bool, 256> stops{};
  for (int b = 0; b < 256; ++b) stops[static_cast<std::size_t>(b)] = is_white_space(static_cast<char>(b));
  stops['"'] = stops['\''] = stops['='] = true;
  return stops;
}
constexpr std::array<bool, 256> walk_stops = make_walk_stops();
constexpr bool is_walk_stop(char c) { return walk_stops[static_cast<unsigned char>(c)]; }

/// Upper-cases the letters that stand just before an "=": an attribute's name.
void upper_case_name_before(char* text, std::size_t equals) {
  for (std::size_t i = equals; i > 0 && is_letter(text[i - 1]); --i) text[i - 1] = upper_letter(text[i - 1]);
}

/// Where the walk stands with respect to attribute values.
enum class Value : unsigned char {
  none,      ///< between attributes: the next "=" follows a name
  quoted,    ///< inside a value whose quote followed its "=": runs to the same quote
  unquoted,  ///< inside a value that runs to the next white space
};

/// One walk over a tag from the end of its name, in place: upper-cases the name before
/// each "=" that follows no value and makes each run of white space one space (a run at
/// the very end goes). An "=" inside a value follows no name: a quoted value runs to its
/// closing quote (to the end of the tag when there is none), an unquoted one, such as a
/// query string ("?subject=x"), to the next white space. The quote of a value is the
/// first byte after its "=" that is not white space; a quote anywhere else (in a name, in
/// an unquoted value, a double quote inside single quotes) opens nothing.
/// With keep_quoted_values the white space inside a quoted value is left as it stands;
/// a tag of foreign content keeps the case of its names (upper_case false).
/// Returns false for a tag whose value opened by a double quote runs to its end unclosed.
bool normalise_attributes(char* text, std::size_t& length, std::size_t i, bool keep_quoted_values, bool upper_case) {
  Value value = Value::none;
  char closing_quote = 0;
  std::size_t kept = i;
  while (i < length) {
    // Most bytes are passed by one look; they are moved only once white space has been
    // collapsed before them.
    if (kept == i) {
      while (i < length && !is_walk_stop(text[i])) ++i;
      kept = i;
    } else {
      while (i < length && !is_walk_stop(text[i])) text[kept++] = text[i++];
    }
    if (i == length) break;
    const char c = text[i];
    if (is_white_space(c) && !(keep_quoted_values && value == Value::quoted)) {
      if (value == Value::unquoted) value = Value::none;
      for (++i; i < length && is_white_space(text[i]); ++i) {
      }
      if (i < length) text[kept++] = ' ';
      continue;
    }
    text[kept++] = c;
    ++i;
    if (value == Value::quoted) {
      if (c == closing_quote) value = Value::none;
    } else if (c == '=' && value == Value::none) {
      if (upper_case) upper_case_name_before(text, kept - 1);
      // A browser reads a quote after white space as the value's quote too: what stands
      // inside it is the value, which no "=" in it may change.
      std::size_t quote = i;
      while (quote < length && is_white_space(text[quote])) ++quote;
      if (quote > i && quote < length && (text[quote] == '"' || text[quote] == '\'')) {
        text[kept++] = ' ';
        i = quote;
      }
      if (i < length && (text[i] == '"' || text[i] == '\'')) {
        closing_quote = text[i];
        text[kept++] = text[i++];
        value = Value::quoted;
      } else {
        value = Value::unquoted;
      }
    }
  }
  length = kept;
  return value != Value::quoted;
}

/// The quote that would close the value a tag, normalised, ends inside, or 0 for none,
/// its values read as normalise_attributes reads them: the tag ended at the first ">"
/// after the opening quote, as one whose value is not closed in its file ends. A
/// declaration has no "=": a quote opens an identifier wherever none is open, and one
/// in single quotes may hold double quotes; only a double quote there is supplied.
char open_value_quote(std::string_view text) {
  const bool declaration = is_declaration(text);
  Value value = Value::none;
  char closing_quote = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (value == Value::quoted) {
      if (c == closing_quote) value = Value::none;
    } else if (declaration) {
      if (c == '"' || c == '\'') {
        closing_quote = c;
        value = Value::quoted;
      }
    } else if (is_white_space(c)) {
      value = Value::none;
    } else if (c == '=' && value == Value::none) {
      std::size_t quote = i + 1;
      while (quote < text.size() && is_white_space(text[quote])) ++quote;
      if (quote < text.size() && (text[quote] == '"' || text[quote] == '\'')) {
        closing_quote = text[quote];
        value = Value::quoted;
        i = quote;
      } else {
        value = Value::unquoted;
      }
    }
  }
  if (value != Value::quoted || (declaration && closing_quote != '"')) return '\0';
  return closing_quote;
}

/// Normalises a tag (see normalise_tag) and notes what the tests on it need later.
TagNotes normalise_tag_noting(char* text, std::size_t& length, bool keep_quoted_values, bool upper_case) {
  TagNotes notes;
  if (length == 0 || text[0] != '<') return notes;
  notes.comment = is_comment({text, length});
  if (notes.comment) return notes;
  std::size_t i = length > 1 && text[1] == '/' ? 2 : 1;
  if (upper_case) {
    for (; i < length && is_letter(text[i]); ++i) text[i] = upper_letter(text[i]);
  } else {
    while (i < length && is_letter(text[i])) ++i;
  }
  notes.name_end = i;
  notes.quotes_balanced = normalise_attributes(text, length, i, keep_quoted_values, upper_case);
  return notes;
}

}  // namespace

bool is_inline_name(std::string_view name) {
  if (name.empty() || name.size() > LONGEST_INLINE_NAME) return false;
  const EntryRange range = entry_index.ranges[static_cast<unsigned char>(name[0])][name.size()];
  for (unsigned i = range.begin; i < range.end; ++i) {
    const char* entry = inline_elements[entry_index.by_shape[i]].name;
    std::size_t same = 1;
    while (same < name.size() && name[same] == entry[same]) ++same;
    if (same == name.size()) return true;
  }
  return false;
}

namespace {

/// Where the current tag's name begins: after "<", or after "</" in an end tag.
std::size_t token_name_start(Markup& m) { return token_is_end_tag(m) ? 2 : 1; }

}  // namespace

bool is_declaration(std::string_view text) {
  if (text.substr(0, 2) == "</") text.remove_prefix(1);
  return text.substr(0, 2) == "<!" && char_class::begins_doctype(text.substr(2));
}

void adjust_level(Markup& m, std::int64_t delta) { set_level(m.out, std::max<std::int64_t>(0, m.out.level + delta)); }

bool normalise_tag(char* text, std::size_t& length, bool keep_quoted_values) {
  return normalise_tag_noting(text, length, keep_quoted_values, true).quotes_balanced;
}

std::string_view repair_quotes(Markup& m, std::string_view text) {
  if (text.empty() || text[0] != '<' || is_comment(text)) return text;
  const char quote = open_value_quote(text);
  if (quote == '\0') return text;
  const std::size_t last_close = text.rfind('>');
  if (last_close != std::string_view::npos && text.size() <= LONGEST_REPAIRABLE_TAG) {
    std::memcpy(m.repair_buffer, text.data(), last_close);
    m.repair_buffer[last_close] = quote;
    std::memcpy(m.repair_buffer + last_close + 1, text.data() + last_close, text.size() - last_close);
    m.repair_buffer[text.size() + 1] = '\0';
    warn(m.diagnostics, "unbalanced quotes in tag repaired");
    return {m.repair_buffer, text.size() + 1};
  }
  warn(m.diagnostics, "unbalanced quotes in tag -- NOT repaired");
  return text;
}

bool token_names_block_container(Markup& m) {
  normalise_token(m);
  const std::size_t name_start = token_name_start(m);
  const std::size_t name_end = std::max(m.tag.name_end, name_start);
  const std::string_view name(m.scanner.token().data() + name_start, name_end - name_start);
  return name == "ADDRESS" || name == "BLOCKQUOTE" || name == "CAPTION" || name == "FORM" || name == "TABLE";
}

bool token_is_end_tag(Markup& m) {
  const std::string_view token = m.scanner.token();
  return token.size() > 1 && token[1] == '/';
}

bool token_names_inline_element(Markup& m) {
  normalise_token(m);
  const std::string_view token = m.scanner.token();
  const char* text = token.data();
  const std::size_t length = token.size();
  const std::size_t name_start = token_name_start(m);
  // The name runs to the first ">" or white space. Normalising has passed its letters;
  // one that begins with something else (#PCDATA) is measured here.
  std::size_t name_end = std::max(m.tag.name_end, name_start);
  if (name_end == name_start) {
    while (name_end < length && text[name_end] != '>' && !is_white_space(text[name_end])) ++name_end;
  }
  if (name_end >= length || !(text[name_end] == '>' || is_white_space(text[name_end]))) return false;
  return is_inline_name({text + name_start, name_end - name_start});
}

namespace {

void normalise_current_token(Markup& m, bool upper_case) {
  if (m.token.normalised) return;
  // In place: every later test on the token, and its writing, reads it normalised.
  std::size_t length = m.scanner.token().size();
  // With -p a quoted value is kept byte for byte: it is what a form sends or a title shows.
  m.tag = normalise_tag_noting(m.scanner.token_bytes(), length, m.out.preserve, upper_case);
  m.scanner.shorten_token(length);
  m.token.normalised = true;
}

}  // namespace

namespace {

/// Whether the current token, normalised, is a start tag of one of the names ("<META").
bool token_names_start_of(Markup& m, std::initializer_list<std::string_view> tags) {
  normalise_token(m);
  const std::string_view token = m.scanner.token();
  for (const std::string_view tag : tags) {
    if (token.substr(0, tag.size()) != tag || token.size() == tag.size()) continue;
    const char after = token[tag.size()];
    if (after == '>' || after == '/' || is_white_space(after)) return true;
  }
  return false;
}

}  // namespace

bool token_names_head_element(Markup& m) { return token_names_start_of(m, {"<BASEFONT", "<BGSOUND"}); }

bool token_names_hidden_empty_element(Markup& m) { return token_names_start_of(m, {"<META", "<LINK", "<BASE"}); }

bool token_names_paragraph_closer(Markup& m) {
  // The elements whose start tag closes an open P in a browser's parser.
  static constexpr std::string_view closers[] = {
      "ADDRESS", "ARTICLE",  "ASIDE",      "BLOCKQUOTE", "CENTER", "DETAILS", "DIALOG",  "DIR",     "DIV",
      "DL",      "FIELDSET", "FIGCAPTION", "FIGURE",     "FOOTER", "FORM",    "H1",      "H2",      "H3",
      "H4",      "H5",       "H6",         "HEADER",     "HGROUP", "HR",      "LISTING", "MAIN",    "MENU",
      "NAV",     "OL",       "P",          "PLAINTEXT",  "PRE",    "SEARCH",  "SECTION", "SUMMARY", "TABLE",
      "UL",      "XMP",      "LI",         "DD",         "DT",
  };
  normalise_token(m);
  const std::string_view token = m.scanner.token();
  const std::size_t name_start = token_name_start(m);
  std::size_t name_end = name_start;
  while (name_end < token.size() && char_class::is(token[name_end], char_class::ALPHANUMERIC)) ++name_end;
  // "<div-x>" is another element.
  if (name_end < token.size() && token[name_end] != '>' && token[name_end] != '/' && !is_white_space(token[name_end]))
    return false;
  // The longest closer is ten letters; a name is compared in upper case, without a copy
  // on the heap.
  char upper_name[10];
  const std::size_t length = name_end - name_start;
  if (length > sizeof upper_name) return false;
  for (std::size_t i = 0; i < length; ++i) upper_name[i] = char_class::upper(token[name_start + i]);
  const std::string_view name(upper_name, length);
  for (std::string_view closer : closers)
    if (name == closer) return true;
  return false;
}

void normalise_token(Markup& m) { normalise_current_token(m, true); }

void normalise_token_keeping_case(Markup& m) { normalise_current_token(m, false); }

}  // namespace tagfold
