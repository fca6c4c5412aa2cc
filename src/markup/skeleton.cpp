// The document skeleton: the declaration, HTML, HEAD with TITLE and LINK, and BODY are
// supplied lazily and in document order; skeleton tags of the input are counted, checked
// and placed, and the open skeleton is closed at the end of input.
#include <string>

#include "driver/diagnostics.hpp"
#include "markup/markup.hpp"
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

std::string level_message;  // reused: no allocation per warning once grown

}  // namespace

void ensure_doctype() {
  close_paragraph();
  if (markup.doctype_count == 0) put_doctype(default_doctype);
}

void ensure_html() {
  ensure_doctype();
  if (markup.html_seen == 0) {
    open_skeleton_tag("<HTML>");
    ++markup.html_seen;
    ++markup.html_open;
    markup.base_level = markup.level;
  }
}

void ensure_head() {
  ensure_html();
  if (markup.head_seen == 0) {
    open_skeleton_tag("<HEAD>");
    ++markup.head_seen;
    ++markup.head_open;
  }
}

void ensure_body() {
  ensure_head();
  close_head();
  if (markup.body_seen == 0) {
    open_skeleton_tag("<BODY>");
    ++markup.body_seen;
    ++markup.body_open;
    markup.base_level = markup.level;
  }
}

void supply_body() {
  if (markup.body_seen == 0) ensure_body();
}

void close_head() {
  if (markup.head_open <= 0) return;
  close_paragraph();
  supply_title();
  supply_link();
  close_skeleton_tag("</HEAD>");
  --markup.head_open;
}

void close_body() {
  if (markup.body_open <= 0) return;
  close_paragraph();
  close_skeleton_tag("</BODY>");
  --markup.body_open;
}

void close_document() {
  ensure_body();
  close_body();
  if (markup.html_open > 0) {
    close_skeleton_tag("</HTML>");
    --markup.html_open;
  }
}

void supply_title() {
  if (markup.title_seen != 0) return;
  open_skeleton_tag("<TITLE>");
  put_tag_line(title_placeholder);
  close_skeleton_tag("</TITLE>");
  ++markup.title_seen;
}

void supply_link() {
  if (markup.link_count != 0) return;
  put_tag_line(link_comment);
  put_tag_line(link_placeholder);
  ++markup.link_count;
}

void put_doctype(std::string_view text) {
  if (markup.level > 0) warn("<!DOCTYPE...> not at level 0");
  ++markup.doctype_count;
  put_text(repair_quotes(text));
  new_line();
  new_line();
}

void check_level(std::int64_t expected) {
  const bool end_tag = token_is_end_tag();
  const std::int64_t stood = end_tag ? markup.level : markup.level - 1;
  if (stood == expected) return;
  // Both numbers are always written in full; only the tag text is cut.
  std::string_view tag = current_token().substr(1, LEVEL_WARNING_TAG_TEXT);
  level_message.clear();
  level_message += '<';
  level_message.append(tag);
  level_message.append(" at level ");
  level_message.append(std::to_string(stood));
  level_message.append(" should be at level ");
  level_message.append(std::to_string(expected));
  warn(level_message);
}

void on_doctype() {
  if (markup.doctype_count > 0) warn("illegal extra <!DOCTYPE...> declaration");
  put_doctype(current_token());
}

void on_html() {
  if (token_is_end_tag()) {
    --markup.html_open;
  } else {
    if (markup.html_seen > 0) warn("illegal extra <HTML> tag");
    ++markup.html_seen;
    ++markup.html_open;
  }
  ensure_doctype();
  element_tag();
  check_level(0);
  markup.base_level = markup.level;
}

void on_head() {
  if (token_is_end_tag()) {
    supply_title();
    supply_link();
    --markup.head_open;
  } else {
    ensure_html();
    if (markup.head_seen > 0) warn("illegal extra <HEAD> tag");
    ++markup.head_seen;
    ++markup.head_open;
  }
  element_tag();
  check_level(1);
  markup.base_level = markup.level;
}

void on_body() {
  if (token_is_end_tag()) {
    --markup.body_open;
  } else {
    ensure_head();
    close_head();
    if (markup.body_seen > 0) warn("illegal extra <BODY> tag");
    ++markup.body_seen;
    ++markup.body_open;
  }
  element_tag();
  check_level(1);
  markup.base_level = markup.level;
}

void on_title() {
  if (token_is_end_tag()) {
    --markup.title_open;
  } else {
    ensure_head();
    markup.base_level = markup.level;
    if (markup.title_seen > 0) warn("illegal extra <TITLE> tag");
    ++markup.title_seen;
    ++markup.title_open;
  }
  element_tag();
  check_level(markup.base_level);
}

void on_heading() {
  ensure_body();
  if (!token_is_end_tag()) close_paragraph();
  normalise_token();
  element_tag();
  check_level(markup.base_level);
}

}  // namespace tagfold
