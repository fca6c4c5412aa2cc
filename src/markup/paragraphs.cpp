// Paragraph closing, the one place where a missing "</P>" is supplied.
#include "markup/markup.hpp"
#include "output/output.hpp"

namespace tagfold {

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
