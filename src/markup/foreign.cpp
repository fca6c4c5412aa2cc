// Foreign content: an SVG element, and with -p a MATH element, from its start tag to its
// own end tag. A browser reads the tags inside as elements of that language, in the
// case they are written in (viewBox, linearGradient): a TITLE, A, STYLE or TEXT there
// is no HTML element of that name. So each tag stands in the text where it was, as an
// inline unknown tag does, with its names in their own case: no paragraph is closed, no
// level changes and nothing is supplied. Where a browser would leave the content at an
// HTML tag inside (a P, a DIV), the tags still come in the order they came, so it reads
// the output as it read the input. Text, white space and comments go on as anywhere.
//
// Only the kind of element that opened the content is counted: a browser ends the
// content at that element's end tag however the elements inside were nested, and a
// self-closing "<path/>" inside opens nothing to count.
//
// MATH is foreign with -p only. There every MATH is, whatever names it holds: a browser
// reads its content as MathML in any case, and the tags of the older MATH (SUB, SUP,
// BOX, ROW) already stood in the text with -p, so only their case is kept. Without -p
// MATH and its tags are placed as they always were.
#include "common/char_class.hpp"
#include "markup/markup.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

using char_class::is_white_space;

namespace {

/// Whether the current tag is one of the element that began the foreign content: its
/// name is that element's whole, in any case.
bool names_foreign_root(const Markup& m) {
  const NamedElement named = m.scanner.named();
  return named.element == m.foreign_root && named.end != NameEnd::longer;
}

/// Whether the current start tag, normalised, closes itself: "/" just before its ">",
/// unless the "/" ends an unquoted attribute value ("<svg width=10/>" opens an element
/// 10/ wide). One whose value opened by a double quote is not closed is written with a
/// quote added before its ">", and the next run finds that it opens an element.
bool closes_itself(Markup& m) {
  const std::string_view tag = m.scanner.token();
  if (!m.tag.quotes_balanced || tag.size() < 3 || tag[tag.size() - 2] != '/') return false;
  const std::size_t end = tag.size() - 1;  // the ">"
  std::size_t i = 1 + token_element(m)->name.size();
  while (i < end) {
    if (tag[i++] != '=') continue;
    while (i < end && is_white_space(tag[i])) ++i;
    if (i < end && (tag[i] == '"' || tag[i] == '\'')) {
      // A value whose quote is not closed runs to the ">".
      const std::size_t close = tag.find(tag[i], i + 1);
      if (close >= end) return false;
      i = close + 1;
    } else {
      while (i < end && !is_white_space(tag[i])) ++i;
      if (i == end) return false;
    }
  }
  return true;
}

/// The element whose start tag begins foreign content here, or none: SVG, and with -p
/// MATH.
const Element* foreign_root_named(const Markup& m) {
  const NamedElement named = m.scanner.named();
  if (named.element == nullptr || !named.element->is(foreign_root) || named.end == NameEnd::longer) return nullptr;
  if (named.element->name == "MATH" && !m.out.preserve) return nullptr;
  return named.element;
}

}  // namespace

void on_foreign_root(Markup& m) {
  const Element* root = foreign_root_named(m);
  if (root == nullptr || token_is_end_tag(m)) {
    // An end tag with none open, a MATH without -p, or a longer name that begins with
    // one of the two ("<svg-icon>"): as before, an unknown tag or the MATH container.
    if (token_element(m)->name == "SVG") {
      on_unknown_tag(m);
    } else {
      on_container_tag(m);
    }
    return;
  }
  supply_body(m);
  normalise_token_keeping_case(m);
  emit_token(m);
  if (closes_itself(m)) return;
  m.foreign_root = root;
  m.foreign_open = 1;
}

void on_foreign_tag(Markup& m) {
  normalise_token_keeping_case(m);
  emit_token(m);
  if (!names_foreign_root(m)) return;
  if (token_is_end_tag(m)) {
    --m.foreign_open;
  } else if (!closes_itself(m)) {
    ++m.foreign_open;
  }
}

void on_foreign_script_or_style(Markup& m) {
  // As a SCRIPT or STYLE element anywhere else, at the level's indentation, but with its
  // tags as they stand too.
  end_pending_line(m.out);
  put_indent(m.out);
  flush_line(m.out);
  put_raw_text_element_as_it_stands(m);
  new_line(m.out);
}

void on_foreign_script_or_style_start(Markup& m) {
  // With -p the rest of the file is copied as it stands and the end tag supplied, as
  // anywhere else: a second run, reading the files as one, may find the end tag in a
  // later one, and then takes the element whole.
  if (m.out.preserve) {
    on_script_or_style_start(m);
  } else {
    on_foreign_tag(m);
  }
}

void end_open_foreign(Markup& m) {
  if (!m.out.preserve) return;
  // Where the next run's tag would go: in the text, after what stands on the line.
  // Each end tag written from its own constant: its length is then known where it is copied.
  const bool svg = m.foreign_root != nullptr && m.foreign_root->name == "SVG";
  for (; m.foreign_open > 0; --m.foreign_open) put_tag_keeping_quoted_values(m.out, svg ? "</svg>" : "</math>");
}

}  // namespace tagfold
