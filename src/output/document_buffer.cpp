// The document buffer in front of the run's sink. It keeps the most recent output so
// that an empty paragraph start tag can still be withdrawn; when full it hands its
// older half on. It is a window sliding along a larger store, so handing on moves
// nothing, and the sink gets the store's released text in large blocks.
#include <algorithm>
#include <cstring>

#include "output/output.hpp"
#include "common/char_class.hpp"

namespace tagfold {

using char_class::is_white_space;

namespace {

/// Writes out the released text and moves the document buffer to the front of the store.
void make_room_in_store(Output& out) {
  sink_write(out, out.document_store + out.released_from, out.window_start - out.released_from);
  std::memmove(out.document_store, document_buffer(out), static_cast<std::size_t>(out.document_fill));
  out.released_from = 0;
  out.window_start = 0;
}

/// The older half of the document buffer goes to the sink.
void release_older_half(Output& out) {
  int half = out.document_fill / 2;
  out.window_start += static_cast<std::size_t>(half);
  out.document_fill -= half;
  out.raw_fill = std::max(0, out.raw_fill - half);
}

void append(Output& out, const char* text, std::size_t n) {
  if (out.window_start + static_cast<std::size_t>(out.document_fill) + n > DOCUMENT_STORE_SIZE) make_room_in_store(out);
  const int fill = out.document_fill;  // the copy might otherwise be taken to change it
  std::memcpy(document_buffer(out) + fill, text, n);
  out.document_fill = fill + static_cast<int>(n);
}

}  // namespace

void doc_write(Output& out, const char* text, std::size_t n) {
  if (static_cast<std::size_t>(out.document_fill) + n > DOCUMENT_FILL_LIMIT) release_older_half(out);
  append(out, text, n);
}

void doc_write_all(Output& out) {
  out.window_start += static_cast<std::size_t>(out.document_fill);
  out.document_fill = 0;
  out.raw_fill = 0;
  make_room_in_store(out);
}

void doc_put_char(Output& out, char c) {
  doc_write(out, &c, 1);
  out.raw_fill = out.document_fill;
}

void doc_put_raw(Output& out, std::string_view text) {
  // The same as one doc_put_char per character, a run at a time: the buffer releases
  // its older half exactly where single characters would have made it do so.
  while (!text.empty()) {
    if (out.document_fill == DOCUMENT_FILL_LIMIT) release_older_half(out);
    std::size_t room = static_cast<std::size_t>(DOCUMENT_FILL_LIMIT - out.document_fill);
    std::size_t n = std::min(room, text.size());
    append(out, text.data(), n);
    text.remove_prefix(n);
  }
  out.raw_fill = out.document_fill;
}

bool drop_empty_paragraph(Output& out) {
  const char* buffer = document_buffer(out);
  if (out.document_fill < 3) return false;
  int p = out.document_fill - 1;
  while (p >= 2 && is_white_space(buffer[p])) --p;
  if (p < 2 || buffer[p - 2] != '<' || buffer[p - 1] != 'P' || buffer[p] != '>') return false;
  int q = p - 3;
  while (q >= 0 && buffer[q] != '\n' && is_white_space(buffer[q])) --q;
  // A "<P>" line inside copied text, such as a processing instruction, is not the
  // program's own.
  if (q >= 0 && buffer[q] == '\n' && q + 1 >= out.raw_fill) {
    out.document_fill = q + 1;
    return true;
  }
  return false;
}

}  // namespace tagfold
