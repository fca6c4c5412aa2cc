// Lists, laid out two levels deep: the list tags at the level where the list starts,
// item tags one level in, item content two. Each open list remembers the end tag its
// open item still owes; the next item or the end of the list writes it.
#include "driver/diagnostics.hpp"
#include "markup/markup.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

namespace {

std::string_view owed_end_tag() {
  const char* tag = markup.item_end_tag[markup.list_depth];
  return tag != nullptr ? tag : "";
}

void start_list() {
  supply_body();
  close_paragraph();
  if (markup.list_depth >= MAXLISTNEST)
    fatal("list nesting too deep: rebuild program with larger MAXLISTNEST");
  ++markup.list_depth;
  markup.open_item_count[markup.list_depth] = 0;
  markup.item_end_tag[markup.list_depth] = "";
  emit_block_tag();
  adjust_level(+1);
}

void end_list() {
  close_paragraph();
  if (markup.list_depth > 0) {
    if (markup.open_item_count[markup.list_depth] > 0) close_list_item(owed_end_tag());
    markup.item_end_tag[markup.list_depth] = "";
    markup.open_item_count[markup.list_depth] = 0;
    --markup.list_depth;
  }
  adjust_level(-1);
  emit_block_tag();
}

/// The end tag that an item start tag will owe, by its first three characters.
const char* end_tag_for_item(std::string_view tag) {
  std::string_view start = tag.substr(0, 3);
  if (start == "<LI") return "</LI>";
  if (start == "<DD") return "</DD>";
  if (start == "<DT") return "</DT>";
  return nullptr;
}

}  // namespace

void on_list() {
  if (token_is_end_tag()) {
    end_list();
  } else {
    start_list();
  }
}

void on_list_header() {
  if (token_is_end_tag()) {
    close_paragraph();
    emit_block_tag();
    adjust_level(+1);
  } else {
    supply_body();
    close_paragraph();
    adjust_level(-1);
    emit_block_tag();
  }
}

void on_list_item() {
  if (token_is_end_tag()) {
    normalise_token();
    close_list_item(current_token());
    return;
  }
  supply_body();
  close_paragraph();
  if (markup.open_item_count[markup.list_depth] > 0) close_list_item(owed_end_tag());
  adjust_level(-1);
  normalise_token();
  const char* end_tag = end_tag_for_item(current_token());
  if (end_tag == nullptr) fatal("unrecognized list item begin tag");
  markup.item_end_tag[markup.list_depth] = end_tag;
  emit_block_tag();
  ++markup.open_item_count[markup.list_depth];
}

void close_list_item(std::string_view tag) {
  close_paragraph();
  adjust_level(-1);
  put_tag_line(tag);
  --markup.open_item_count[markup.list_depth];
  adjust_level(+1);
}

}  // namespace tagfold
