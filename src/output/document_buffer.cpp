// The document buffer in front of standard output. It keeps the most recent output so
// that an empty paragraph start tag can still be withdrawn; when full it hands its
// older half on. It is a window sliding along a larger store, so handing on moves
// nothing, and standard output gets the store's released text in large blocks.
#include <algorithm>
#include <cstring>

#include "output/output.hpp"
#include "scanner/char_class.hpp"

namespace tagfold {

using char_class::is_white_space;

namespace {

/// Writes out the released text and moves the document buffer to the front of the store.
void make_room_in_store() {
  sink_write(output.document_store + output.released_from, output.window_start - output.released_from);
  std::memmove(output.document_store, document_buffer(), static_cast<std::size_t>(output.document_fill));
  output.released_from = 0;
  output.window_start = 0;
}

/// The older half of the document buffer goes to standard output.
void release_older_half() {
  int half = output.document_fill / 2;
  output.window_start += static_cast<std::size_t>(half);
  output.document_fill -= half;
  output.raw_fill = std::max(0, output.raw_fill - half);
}

void append(const char* text, std::size_t n) {
  if (output.window_start + static_cast<std::size_t>(output.document_fill) + n > DOCUMENT_STORE_SIZE)
    make_room_in_store();
  std::memcpy(document_buffer() + output.document_fill, text, n);
  output.document_fill += static_cast<int>(n);
}

}  // namespace

void doc_write(const char* text, std::size_t n) {
  if (static_cast<std::size_t>(output.document_fill) + n > DOCUMENT_FILL_LIMIT) release_older_half();
  append(text, n);
}

void doc_write_all() {
  output.window_start += static_cast<std::size_t>(output.document_fill);
  output.document_fill = 0;
  output.raw_fill = 0;
  make_room_in_store();
}

void doc_put_char(char c) {
  doc_write(&c, 1);
  output.raw_fill = output.document_fill;
}

void doc_put_raw(std::string_view text) {
  // The same as one doc_put_char per character, a run at a time: the buffer releases
  // its older half exactly where single characters would have made it do so.
  while (!text.empty()) {
    if (output.document_fill == DOCUMENT_FILL_LIMIT) release_older_half();
    std::size_t room = static_cast<std::size_t>(DOCUMENT_FILL_LIMIT - output.document_fill);
    std::size_t n = std::min(room, text.size());
    append(text.data(), n);
    text.remove_prefix(n);
  }
  output.raw_fill = output.document_fill;
}

bool drop_empty_paragraph() {
  const char* buffer = document_buffer();
  if (output.document_fill < 3) return false;
  int p = output.document_fill - 1;
  while (p >= 2 && is_white_space(buffer[p])) --p;
  if (p < 2 || buffer[p - 2] != '<' || buffer[p - 1] != 'P' || buffer[p] != '>') return false;
  int q = p - 3;
  while (q >= 0 && buffer[q] != '\n' && is_white_space(buffer[q])) --q;
  // A "<P>" line inside copied text, such as a processing instruction, is not the
  // program's own.
  if (q >= 0 && buffer[q] == '\n' && q + 1 >= output.raw_fill) {
    output.document_fill = q + 1;
    return true;
  }
  return false;
}

}  // namespace tagfold
