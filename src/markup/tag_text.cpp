// Tag text: the nesting level, normalising a tag in place (a step of writing it), and
// repairing an unbalanced double quote.
#include <algorithm>
#include <array>
#include <cstring>

#include "markup/markup.hpp"
#include "common/char_class.hpp"
#include "common/tag_attributes.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

using char_class::is_letter;
using char_class::is_white_space;
using char_class::upper_letter;

namespace {

/// The longest tag that a repair can hold: the buffer holds it, the added quote and a
/// terminator.
constexpr std::size_t LONGEST_REPAIRABLE_TAG = REPAIR_BUFFER_SIZE - 2;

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
/// an unquoted value, a double quote inside single quotes) opens nothing. An "=" where an
/// attribute's name would begin (after a "/", a value or a closing quote) begins the
/// name, and the tag's own name runs to white space or a "/", "=" and quotes and all,
/// as a browser reads them, so that the scanner and this walk agree on the values.
/// With keep_quoted_values the white space inside a quoted value is left as it stands;
/// a tag of foreign content keeps the case of its names (upper_case false).
/// Returns false for a tag whose value opened by a double quote runs to its end unclosed.
bool normalise_attributes(char* text, std::size_t& length, std::size_t i, bool keep_quoted_values, bool upper_case) {
  Value value = Value::none;
  char closing_quote = 0;
  bool after_name = true;   // an "=" now would follow a name
  bool in_tag_name = true;  // the tag's name runs on to white space or a "/"
  std::size_t kept = i;
  while (i < length) {
    // Most bytes are passed by one look; they are moved only once white space has been
    // collapsed before them.
    const std::size_t run_start = i;
    if (kept == i) {
      while (i < length && !is_walk_stop(text[i])) ++i;
      kept = i;
    } else {
      while (i < length && !is_walk_stop(text[i])) text[kept++] = text[i++];
    }
    if (i > run_start && value == Value::none) after_name = text[i - 1] != '/';
    if (in_tag_name && std::memchr(text + run_start, '/', i - run_start) != nullptr) in_tag_name = false;
    if (i == length) break;
    const char c = text[i];
    if (in_tag_name && !is_white_space(c)) {
      text[kept++] = text[i++];  // an "=" or a quote in the tag's name
      continue;
    }
    const bool ends_tag_name = in_tag_name;
    in_tag_name = false;
    if (is_white_space(c) && !(keep_quoted_values && value == Value::quoted)) {
      if (value != Value::none || ends_tag_name) after_name = false;
      if (value == Value::unquoted) value = Value::none;
      for (++i; i < length && is_white_space(text[i]); ++i) {
      }
      if (i < length) text[kept++] = ' ';
      continue;
    }
    text[kept++] = c;
    ++i;
    if (value == Value::quoted) {
      if (c == closing_quote) {
        value = Value::none;
        after_name = false;
      }
    } else if (value == Value::none && (c != '=' || !after_name)) {
      after_name = true;  // a quote or an "=" in a name
    } else if (c == '=' && value == Value::none) {
      if (upper_case) upper_case_name_before(text, kept - 1);
      // A browser reads the value from the first byte after white space, a quote too:
      // what stands inside it is the value, which no "=" in it may change.
      std::size_t quote = i;
      while (quote < length && is_white_space(text[quote])) ++quote;
      if (quote > i && quote < length && text[quote] != '>') {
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

/// The quote that would close the value a tag, normalised, ends inside, or 0 for none:
/// its attributes read as the scanner reads them (common/tag_attributes.hpp), which
/// ended the tag at the first ">" after that quote, as one whose value is not closed in
/// its file ends. A declaration has no "=": a quote opens an identifier wherever none is
/// open, and one in single quotes may hold double quotes; only a double quote there is
/// supplied.
char open_value_quote(std::string_view text) {
  const std::size_t from = text.substr(0, 2) == "</" ? 2 : 1;
  if (!is_declaration(text)) {
    TagAttributeReader attributes;
    if (text.size() > from) attributes.read(text.data() + from, text.size() - from);
    return attributes.open_quote();
  }
  bool quoted = false;
  char closing_quote = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (quoted) {
      quoted = text[i] != closing_quote;
    } else if (text[i] == '"' || text[i] == '\'') {
      closing_quote = text[i];
      quoted = true;
    }
  }
  return quoted && closing_quote == '"' ? '"' : '\0';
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
  notes.quotes_balanced = normalise_attributes(text, length, i, keep_quoted_values, upper_case);
  return notes;
}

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

void normalise_token(Markup& m) { normalise_current_token(m, true); }

void normalise_token_keeping_case(Markup& m) { normalise_current_token(m, false); }

}  // namespace tagfold
