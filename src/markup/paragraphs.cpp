// Paragraph closing, the one place where a missing "</P>" is supplied, and the
// placement of the start and end tags of nesting elements.
#include "driver/diagnostics.hpp"
#include "markup/markup.hpp"
#include "output/output.hpp"

namespace tagfold {

void close_paragraph() {
  if (markup.paragraph_level <= 0) return;
  if (markup.level != markup.paragraph_level) {
    // The paragraph stays open; every later attempt reports it again.
    warn("unclosed previous paragraph");
    return;
  }
  adjust_level(-1);
  if (!(line_is_blank() && drop_empty_paragraph())) put_tag_line("</P>");
  markup.paragraph_level = 0;
}

void element_start() {
  normalise_token();
  if (!token_names_inline_element()) close_paragraph();
  emit_block_tag();
}

void element_end() {
  // The same steps: emit_block_tag lowers the level before an end tag instead of
  // raising it after.
  element_start();
}

void element_tag() {
  if (token_is_end_tag()) {
    element_end();
  } else {
    element_start();
  }
}

}  // namespace tagfold
