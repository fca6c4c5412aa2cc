// The document skeleton: the declaration, HTML, HEAD with TITLE and LINK, and BODY are
// supplied lazily and in document order; skeleton tags of the input are counted, checked
// and placed, and the open skeleton is closed at the end of input.
#include <string>

#include "markup/markup.hpp"
#include "markup/placement.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

namespace {

constexpr std::string_view default_doctype = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">";
constexpr std::string_view title_placeholder = "<!-- Please supply a descriptive title here -->";
constexpr std::string_view link_comment = "<!-- Please supply a correct e-mail address here -->";
constexpr std::string_view link_placeholder = "<LINK REV=\"made\" HREF=\"mailto:USERNAME@HOSTNAME\">";

/// Characters of the tag shown in a level warning.
constexpr std::size_t LEVEL_WARNING_TAG_TEXT = 13;

}  // namespace

void ensure_doctype(Markup& m) {
  if (m.fragment) return;
  close_paragraph(m);
  if (m.doctype_count == 0) put_doctype(m, default_doctype);
}

void ensure_html(Markup& m) {
  if (m.fragment) return;
  ensure_doctype(m);
  if (m.html_seen == 0) {
    open_skeleton_tag(m, "<HTML>");
    ++m.html_seen;
    ++m.html_open;
    m.base_level = m.out.level;
  }
}

void ensure_head(Markup& m) {
  if (m.fragment) return;
  ensure_html(m);
  if (m.head_seen == 0) {
    open_skeleton_tag(m, "<HEAD>");
    ++m.head_seen;
    ++m.head_open;
  }
}

void ensure_body(Markup& m) {
  if (m.fragment) return;
  ensure_head(m);
  close_head(m);
  if (m.body_seen == 0 && !m.frameset_in_place_of_body) {
    open_skeleton_tag(m, "<BODY>");
    ++m.body_seen;
    ++m.body_open;
    m.base_level = m.out.level;
  }
}

bool body_in_place(const Markup& m) { return m.body_seen > 0 || m.frameset_in_place_of_body || m.fragment; }

bool head_content_expected(const Markup& m) { return !body_in_place(m) && (m.head_open > 0 || m.head_seen == 0); }

void supply_body(Markup& m) {
  if (!body_in_place(m)) ensure_body(m);
}

void close_head(Markup& m) {
  if (m.fragment) return;
  // With -p every HEAD left open is closed, as every BODY is at the end.
  while (m.head_open > 0) {
    close_paragraph(m);
    supply_title(m);
    supply_link(m);
    close_skeleton_tag(m, "</HEAD>");
    --m.head_open;
    if (!m.out.preserve) break;
  }
}

void close_body(Markup& m) {
  if (m.body_open <= 0) return;
  close_paragraph(m);
  close_skeleton_tag(m, "</BODY>");
  --m.body_open;
}

void close_document(Markup& m) {
  if (m.fragment) {
    // Only what the program supplies within the text: the paragraph's end tag.
    close_paragraph(m);
    return;
  }
  ensure_body(m);
  // One BODY and one HTML are closed; with -p every one left open (an extra start tag
  // in the input opens another), so that a second run finds none open and supplies
  // nothing more.
  do {
    close_body(m);
  } while (m.out.preserve && m.body_open > 0);
  while (m.html_open > 0) {
    close_skeleton_tag(m, "</HTML>");
    --m.html_open;
    if (!m.out.preserve) break;
  }
}

void supply_title(Markup& m) {
  if (m.title_seen != 0 || m.fragment) return;
  // A TITLE holds text only: with -p, where a browser would show the placeholder as the
  // title, it stands before the TITLE, which is left empty.
  if (m.out.preserve) put_tag_line(m, title_placeholder);
  open_skeleton_tag(m, "<TITLE>");
  if (!m.out.preserve) put_tag_line(m, title_placeholder);
  close_skeleton_tag(m, "</TITLE>");
  ++m.title_seen;
}

void supply_link(Markup& m) {
  if (m.link_count != 0 || m.fragment) return;
  put_tag_line(m, link_comment);
  put_tag_line(m, link_placeholder);
  ++m.link_count;
}

void put_doctype(Markup& m, std::string_view text) {
  if (m.out.level > 0) warn(m.diagnostics, "<!DOCTYPE...> not at level 0");
  ++m.doctype_count;
  const std::string_view declaration = repair_quotes(m, text);
  // With -p one of a line met once the body has begun stays in the text where it
  // stands: a browser ignores it, and a line break beside it would show.
  if (m.out.preserve && body_in_place(m) && declaration.find('\n') == std::string_view::npos) {
    put_unbreakable(m.out, declaration);
    return;
  }
  // With -p it starts a line, as the next run places it, where text stands before it.
  if (m.out.preserve && !line_is_blank(m.out)) new_line(m.out);
  if (!m.out.preserve) {
    put_text(m.out, declaration);
  } else if (declaration.find('\n') == std::string_view::npos) {
    // With -p a declaration stands as a comment does: on one line it is never broken,
    // and one of several lines is copied as it stands, so a second run reads it back
    // as it was.
    put_unbreakable(m.out, declaration);
  } else {
    doc_put_raw(m.out, declaration);
  }
  new_line(m.out);
  new_line(m.out);
}

void check_level(Markup& m, std::int64_t expected) {
  if (m.fragment) return;  // a part of a page may stand at any level
  const bool end_tag = token_is_end_tag(m);
  const std::int64_t stood = end_tag ? m.out.level : m.out.level - 1;
  if (stood == expected) return;
  // Both numbers are always written in full; only the tag text is cut.
  std::string_view tag = m.scanner.token().substr(1, LEVEL_WARNING_TAG_TEXT);
  m.level_message.clear();
  m.level_message += '<';
  m.level_message.append(tag);
  m.level_message.append(" at level ");
  m.level_message.append(std::to_string(stood));
  m.level_message.append(" should be at level ");
  m.level_message.append(std::to_string(expected));
  warn(m.diagnostics, m.level_message);
}

void on_doctype(Markup& m) {
  if (m.doctype_count > 0) warn(m.diagnostics, "illegal extra <!DOCTYPE...> declaration");
  put_doctype(m, m.scanner.token());
}

namespace {

/// An HTML, HEAD, BODY, TITLE, FRAMESET or NOFRAMES tag, counted, placed as decided.
void place_skeleton_tag(Markup& m, Placement placement) {
  normalise_token(m);
  write_placed(m, placement);
}

void place_skeleton_tag(Markup& m, Action as) { place_skeleton_tag(m, place_tag(m, as)); }

}  // namespace

// An HTML, HEAD or BODY tag that place_tag puts in the text (with -p, once the body has
// begun, a browser ignores it) stays where it stands, and closes and opens nothing, as
// a line break beside it would show. Its placement is asked before the counting.

void on_html(Markup& m) {
  const Placement placement = place_tag(m, Action::html);
  if (token_is_end_tag(m)) {
    --m.html_open;
  } else {
    if (m.html_seen > 0) warn(m.diagnostics, "illegal extra <HTML> tag");
    ++m.html_seen;
    if (placement.shape == Shape::in_text) {
      place_skeleton_tag(m, placement);
      return;
    }
    ++m.html_open;
  }
  ensure_doctype(m);
  place_skeleton_tag(m, placement);
  check_level(m, 0);
  m.base_level = m.out.level;
}

void on_head(Markup& m) {
  const Placement placement = place_tag(m, Action::head);
  const bool in_text = placement.shape == Shape::in_text;
  if (token_is_end_tag(m)) {
    if (in_text) {
      place_skeleton_tag(m, placement);
      return;
    }
    // With -p an end tag that comes first ends a HEAD that starts there, as in a
    // browser: what it supplies follows the declaration and HTML.
    if (m.out.preserve) ensure_head(m);
    supply_title(m);
    supply_link(m);
    --m.head_open;
  } else {
    // Once the body has begun the HTML is there: the declaration would close a paragraph.
    if (!in_text) ensure_html(m);
    if (m.head_seen > 0) warn(m.diagnostics, "illegal extra <HEAD> tag");
    ++m.head_seen;
    if (in_text) {
      place_skeleton_tag(m, placement);
      return;
    }
    ++m.head_open;
  }
  place_skeleton_tag(m, placement);
  check_level(m, 1);
  m.base_level = m.out.level;
}

void on_body(Markup& m) {
  const Placement placement = place_tag(m, Action::body);
  if (token_is_end_tag(m)) {
    --m.body_open;
  } else {
    if (m.body_seen > 0) warn(m.diagnostics, "illegal extra <BODY> tag");
    if (placement.shape == Shape::in_text) {
      ++m.body_seen;
      place_skeleton_tag(m, placement);
      return;
    }
    ensure_head(m);
    close_head(m);
    ++m.body_seen;
    ++m.body_open;
  }
  place_skeleton_tag(m, placement);
  check_level(m, 1);
  m.base_level = m.out.level;
}

namespace {

/// What the rules read inside an open TITLE: its text, to its end tag. Without -p a
/// comment there is still a comment, as the title's placeholder is one.
void read_title_content(Markup& m) {
  if (m.title_open <= 0) {
    m.scanner.read_title_content(TitleContent::markup);
  } else {
    m.scanner.read_title_content(m.out.preserve ? TitleContent::text : TitleContent::text_and_comments);
  }
}

}  // namespace

void end_open_title(Markup& m) {
  // Everything after a TITLE start tag is its text up to its end tag: the end of the
  // document comes after that.
  if (m.title_open <= 0) return;
  adjust_level(m, -1);
  put_supplied_end_tag_line(m, "</TITLE>");
  m.title_open = 0;
  read_title_content(m);
}

void on_title(Markup& m) {
  if (token_is_end_tag(m)) {
    // One that ends no TITLE is ignored, as a browser ignores it: counted, it would keep
    // a TITLE open for good. Before the body it stands in the head, after the declaration.
    if (m.title_open > 0) {
      --m.title_open;
    } else if (!body_in_place(m)) {
      ensure_head(m);
    }
  } else {
    ensure_head(m);
    m.base_level = m.out.level;
    if (m.title_seen > 0) warn(m.diagnostics, "illegal extra <TITLE> tag");
    ++m.title_seen;
    ++m.title_open;
  }
  read_title_content(m);
  place_skeleton_tag(m, Action::title);
  check_level(m, m.base_level);
}

void on_frameset(Markup& m) {
  if (!token_is_end_tag(m) && !body_in_place(m)) {
    ensure_head(m);
    close_head(m);
    m.frameset_in_place_of_body = true;
  }
  place_skeleton_tag(m, Action::frameset);
}

void on_noframes(Markup& m) {
  // A start tag here where the head's content may come has no end tag in its file (one
  // with it is copied whole): a browser reads the rest of the file as its text. As a
  // STYLE with none, it stands on a line of the head, after the skeleton up to it, and
  // the level stays.
  if (!token_is_end_tag(m) && head_content_expected(m)) {
    ensure_head(m);
    place_skeleton_tag(m, Action::empty_tag);
    return;
  }
  place_skeleton_tag(m, Action::noframes);
}

void on_heading(Markup& m) {
  ensure_body(m);
  if (!token_is_end_tag(m)) close_paragraph(m);
  normalise_token(m);
  write_placed(m, place_tag(m, Action::heading));
  check_level(m, m.base_level);
}

}  // namespace tagfold
