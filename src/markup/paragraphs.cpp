// Paragraph closing, the one place where a missing "</P>" is supplied.
#include <array>
#include <string>

#include "common/char_class.hpp"
#include "markup/markup.hpp"
#include "output/output.hpp"

namespace tagfold {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_named(const Element* element, std::string_view name) { return element != nullptr && element->name == name; }

bool is_cell(const Element* element) { return is_named(element, "TD") || is_named(element, "TH"); }

/// Whether an end tag of `ended` reaches past the open element `open` to an element of
/// its own name further out: a table's parts reach past anything but a TABLE, the others
/// only past a BUTTON.
bool reaches_past(const Element* ended, const Element* open) {
  if (is_cell(ended) || is_named(ended, "CAPTION")) return !is_named(open, "TABLE");
  if (is_named(ended, "TABLE")) return true;
  return is_named(open, "BUTTON");
}

/// The depth below the open element of the current tag's name that its end tag ends,
/// or -1 when none is in reach.
std::int64_t depth_ended(const Markup& m, const Element* ended) {
  const std::int64_t kept = m.scope_depth < Markup::MAX_SCOPE_DEPTH ? m.scope_depth : Markup::MAX_SCOPE_DEPTH;
  if (kept < m.scope_depth) return m.scope_depth - 1;  // the deepest are only counted
  for (std::int64_t i = kept - 1; i >= 0; --i) {
    if (m.scope_element[i] == ended) return i;
    if (!reaches_past(ended, m.scope_element[i])) return -1;
  }
  return -1;
}

/// Ends the open elements down to `depth`: the paragraph begun in the innermost gets its
/// end tag, one hidden further in ends silently with its element, and the paragraph the
/// outermost hid is in reach again.
void leave_scope_to(Markup& m, std::int64_t depth) {
  close_paragraph(m);
  while (m.scope_depth > depth) {
    if (m.paragraph_level > 0) {
      if (m.out.level == m.paragraph_level) adjust_level(m, -1);
      m.paragraph_level = 0;
    }
    --m.scope_depth;
    if (m.scope_depth < Markup::MAX_SCOPE_DEPTH) m.paragraph_level = m.hidden_paragraph_level[m.scope_depth];
  }
}

bool top_is_cell(const Markup& m) {
  return m.scope_depth > 0 && m.scope_depth <= Markup::MAX_SCOPE_DEPTH && is_cell(m.scope_element[m.scope_depth - 1]);
}

/// The public identifiers, in lower case, that put a page in quirks mode as their
/// beginning; "*" at the end of one asks for no system identifier after it, and "=" at
/// its beginning for the whole identifier.
constexpr std::string_view quirks_identifiers[] = {
    "+//silmaril//dtd html pro v0r11 19970101//",
    "-//as//dtd html 3.0 aswedit + extensions//",
    "-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    "-//ietf//dtd html 2.0 level 1//",
    "-//ietf//dtd html 2.0 level 2//",
    "-//ietf//dtd html 2.0 strict level 1//",
    "-//ietf//dtd html 2.0 strict level 2//",
    "-//ietf//dtd html 2.0 strict//",
    "-//ietf//dtd html 2.0//",
    "-//ietf//dtd html 2.1e//",
    "-//ietf//dtd html 3.0//",
    "-//ietf//dtd html 3.2 final//",
    "-//ietf//dtd html 3.2//",
    "-//ietf//dtd html 3//",
    "-//ietf//dtd html level 0//",
    "-//ietf//dtd html level 1//",
    "-//ietf//dtd html level 2//",
    "-//ietf//dtd html level 3//",
    "-//ietf//dtd html strict level 0//",
    "-//ietf//dtd html strict level 1//",
    "-//ietf//dtd html strict level 2//",
    "-//ietf//dtd html strict level 3//",
    "-//ietf//dtd html strict//",
    "-//ietf//dtd html//",
    "-//metrius//dtd metrius presentational//",
    "-//microsoft//dtd internet explorer 2.0 html strict//",
    "-//microsoft//dtd internet explorer 2.0 html//",
    "-//microsoft//dtd internet explorer 2.0 tables//",
    "-//microsoft//dtd internet explorer 3.0 html strict//",
    "-//microsoft//dtd internet explorer 3.0 html//",
    "-//microsoft//dtd internet explorer 3.0 tables//",
    "-//netscape comm. corp.//dtd html//",
    "-//netscape comm. corp.//dtd strict html//",
    "-//o'reilly and associates//dtd html 2.0//",
    "-//o'reilly and associates//dtd html extended 1.0//",
    "-//o'reilly and associates//dtd html extended relaxed 1.0//",
    "-//sq//dtd html 2.0 hotmetal + extensions//",
    "-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    "-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    "-//spyglass//dtd html 2.0 extended//",
    "-//sun microsystems corp.//dtd hotjava html//",
    "-//sun microsystems corp.//dtd hotjava strict html//",
    "-//w3c//dtd html 3 1995-03-24//",
    "-//w3c//dtd html 3.2 draft//",
    "-//w3c//dtd html 3.2 final//",
    "-//w3c//dtd html 3.2//",
    "-//w3c//dtd html 3.2s draft//",
    "-//w3c//dtd html 4.0 frameset//",
    "-//w3c//dtd html 4.0 transitional//",
    "-//w3c//dtd html experimental 19960712//",
    "-//w3c//dtd html experimental 970421//",
    "-//w3c//dtd w3 html//",
    "-//w3o//dtd w3 html 3.0//",
    "-//webtechs//dtd mozilla html 2.0//",
    "-//webtechs//dtd mozilla html//",
    "-//w3c//dtd html 4.01 frameset//*",
    "-//w3c//dtd html 4.01 transitional//*",
    "=-//w3o//dtd w3 html strict 3.0//en//",
    "=-/w3c/dtd html 4.0 transitional/en",
    "=html",
};

/// The quoted value that begins at `at` (after white space), in lower case, `at` moved
/// past it; false where none does.
bool read_quoted(std::string_view text, std::size_t& at, std::string& value) {
  while (at < text.size() && char_class::is_white_space(text[at])) ++at;
  if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return false;
  const std::size_t close = text.find(text[at], at + 1);
  if (close == std::string_view::npos) return false;
  value.clear();
  for (std::size_t i = at + 1; i < close; ++i) value += lower(text[i]);
  at = close + 1;
  return true;
}

bool puts_page_in_quirks(std::string_view declaration) {
  // "<!DOCTYPE", white space, the name "html", then PUBLIC or SYSTEM with their values.
  std::size_t at = 9;
  while (at < declaration.size() && char_class::is_white_space(declaration[at])) ++at;
  std::string word;
  while (at < declaration.size() && !char_class::is_white_space(declaration[at]) && declaration[at] != '>')
    word += lower(declaration[at++]);
  if (word != "html") return true;
  while (at < declaration.size() && char_class::is_white_space(declaration[at])) ++at;
  word.clear();
  while (at < declaration.size() && char_class::is_letter(declaration[at])) word += lower(declaration[at++]);
  std::string public_id;
  std::string system_id;
  bool has_system = false;
  if (word == "public") {
    if (!read_quoted(declaration, at, public_id)) return true;
    has_system = read_quoted(declaration, at, system_id);
  } else if (word == "system") {
    if (!read_quoted(declaration, at, system_id)) return true;
    has_system = true;
  } else if (!word.empty()) {
    return true;
  }
  if (word.empty()) return false;
  if (has_system && system_id == "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd") return true;
  if (word != "public") return false;
  const std::string_view id = public_id;
  for (std::string_view known : quirks_identifiers) {
    if (known.front() == '=') {
      if (id == known.substr(1)) return true;
    } else if (known.back() == '*') {
      if (!has_system && id.substr(0, known.size() - 1) == known.substr(0, known.size() - 1)) return true;
    } else if (id.substr(0, known.size()) == known) {
      return true;
    }
  }
  return false;
}

}  // namespace

void note_declaration_mode(Markup& m, std::string_view declaration) {
  if (m.doctype_count > 0 || body_in_place(m)) return;
  m.quirks_mode = puts_page_in_quirks(declaration);
}

void leave_paragraph_scope(Markup& m) {
  const NamedElement named = m.scanner.named();
  const Element* element = named.element;
  if (element == nullptr || named.end == NameEnd::longer) return;
  const bool end_tag = token_is_end_tag(m);
  // A cell ends at the next cell or row, or at its table's section's tags.
  if ((element->is(ends_cell) || (!end_tag && is_cell(element))) && top_is_cell(m)) {
    leave_scope_to(m, m.scope_depth - 1);
    return;
  }
  if (!element->is(scope_boundary) || (!end_tag && !is_named(element, "BUTTON"))) return;
  // A BUTTON start tag ends the BUTTON open, as its end tag would.
  const std::int64_t depth = depth_ended(m, element);
  if (depth >= 0) leave_scope_to(m, depth);
}

void end_paragraph_scopes(Markup& m) {
  if (m.scope_depth == 0) return;
  close_paragraph(m);
  for (std::int64_t i = m.scope_depth < Markup::MAX_SCOPE_DEPTH ? m.scope_depth : Markup::MAX_SCOPE_DEPTH; i-- > 0;) {
    if (m.hidden_paragraph_level[i] > 0) adjust_level(m, -1);
  }
  m.scope_depth = 0;
  m.paragraph_level = 0;
}

void enter_paragraph_scope(Markup& m) {
  const NamedElement named = m.scanner.named();
  const Element* element = named.element;
  if (element == nullptr || named.end == NameEnd::longer) return;
  const bool heading = element->action == Action::heading;
  if (token_is_end_tag(m)) {
    if (heading && m.heading_open > 0) --m.heading_open;
    return;
  }
  if (heading) ++m.heading_open;
  if (!element->is(scope_boundary)) return;
  if (m.scope_depth < Markup::MAX_SCOPE_DEPTH) {
    m.scope_element[m.scope_depth] = element;
    m.hidden_paragraph_level[m.scope_depth] = m.paragraph_level;
  }
  ++m.scope_depth;
  m.paragraph_level = 0;
}

bool close_paragraph(Markup& m) {
  if (m.paragraph_level <= 0) return false;
  if (m.out.level != m.paragraph_level) {
    // The paragraph stays open; every later attempt reports it again.
    warn(m.diagnostics, "unclosed previous paragraph");
    return false;
  }
  adjust_level(m, -1);
  // With -p an empty paragraph stays: a browser gives it room.
  if (m.out.preserve || !(line_is_blank(m.out) && drop_empty_paragraph(m.out))) put_supplied_end_tag_line(m, "</P>");
  m.paragraph_level = 0;
  return true;
}

void put_unmatched_paragraph_end(Markup& m) {
  if (body_in_place(m)) {
    // It stands in the text as an unknown tag does: a browser makes an empty paragraph of
    // it there.
    supply_body(m);
    emit_token(m);
    return;
  }
  // Before the BODY a browser ignores it, and supplied after the BODY it would make a
  // paragraph of it: it stays where it was, on a line of the head, and a second run
  // finds it there again.
  ensure_head(m);
  put_token_line(m);
}

}  // namespace tagfold
