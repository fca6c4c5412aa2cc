// Lists, laid out two levels deep: the list tags at the level where the list starts,
// item tags one level in, item content two. Each open list remembers the end tag its
// open item still owes; the next item or the end of the list writes it.
#include "markup/markup.hpp"
#include "markup/placement.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

namespace {

std::string_view owed_end_tag(Markup& m) {
  const char* tag = m.item_end_tag[m.list_depth];
  return tag != nullptr ? tag : "";
}

void start_list(Markup& m) {
  write_placed(m, place_tag(m, Action::list));
  if (m.list_depth >= MAXLISTNEST)
    fatal(m.diagnostics, "list nesting too deep: rebuild program with larger MAXLISTNEST");
  ++m.list_depth;
  m.open_item_count[m.list_depth] = 0;
  m.item_end_tag[m.list_depth] = "";
  emit_block_tag(m);
  adjust_level(m, +1);
}

void end_list(Markup& m) {
  write_placed(m, place_tag(m, Action::list));
  if (m.list_depth > 0) {
    if (m.open_item_count[m.list_depth] > 0) close_list_item(m, owed_end_tag(m));
    m.item_end_tag[m.list_depth] = "";
    m.open_item_count[m.list_depth] = 0;
    --m.list_depth;
  }
  adjust_level(m, -1);
  emit_block_tag(m);
}

/// The end tag that an item start tag will owe, by its element's name.
const char* end_tag_for_item(const Element* item) {
  if (item == nullptr) return nullptr;
  if (item->name == "LI") return "</LI>";
  if (item->name == "DD") return "</DD>";
  if (item->name == "DT") return "</DT>";
  return nullptr;
}

/// Before an item's end tag: the item's content is over, and the tag stands one level out.
void leave_item(Markup& m) {
  close_paragraph(m);
  adjust_level(m, -1);
}

/// After an item's end tag: the item is closed, and the level is back where it was.
void after_item_end(Markup& m) {
  --m.open_item_count[m.list_depth];
  adjust_level(m, +1);
}

}  // namespace

void on_list(Markup& m) {
  if (token_is_end_tag(m)) {
    end_list(m);
  } else {
    start_list(m);
  }
}

void on_list_header(Markup& m) {
  write_placed(m, place_tag(m, Action::list_header));
  if (token_is_end_tag(m)) {
    emit_block_tag(m);
    adjust_level(m, +1);
  } else {
    adjust_level(m, -1);
    emit_block_tag(m);
  }
}

void on_list_item(Markup& m) {
  if (token_is_end_tag(m)) {
    // The input's own end tag: written as other tags of the input are, its quotes
    // repaired and, with -p, its quoted values kept whole.
    normalise_token(m);
    leave_item(m);
    put_end_tag_line(m);
    after_item_end(m);
    return;
  }
  write_placed(m, place_tag(m, Action::list_item));
  if (m.open_item_count[m.list_depth] > 0) close_list_item(m, owed_end_tag(m));
  adjust_level(m, -1);
  normalise_token(m);
  const char* end_tag = end_tag_for_item(token_element(m));
  if (end_tag == nullptr) fatal(m.diagnostics, "unrecognized list item begin tag");
  m.item_end_tag[m.list_depth] = end_tag;
  emit_block_tag(m);
  ++m.open_item_count[m.list_depth];
}

void close_list_item(Markup& m, std::string_view tag) {
  leave_item(m);
  put_supplied_end_tag_line(m, tag);
  after_item_end(m);
}

}  // namespace tagfold
