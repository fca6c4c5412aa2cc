// The document buffer in front of the run's sink. It keeps the most recent output so
// that an empty paragraph start tag can still be withdrawn; when full it hands its
// older half on. It is a window sliding along a larger store, so handing on moves
// nothing, and the sink gets the store's released text in large blocks. The pending line
// is built right after it in the store, so ending a line copies nothing.
#include <algorithm>
#include <cstring>

#include "output/output.hpp"
#include "common/char_class.hpp"

namespace tagfold {

using char_class::is_white_space;

namespace {

/// Writes out the released text and moves the document buffer, and the pending line after
/// it, to the front of the store.
void make_room_in_store(Output& out) {
  sink_write(out, out.document_store + out.released_from, out.window_start - out.released_from);
  std::memmove(out.document_store, document_buffer(out), static_cast<std::size_t>(out.document_fill + out.line_fill));
  out.released_from = 0;
  out.window_start = 0;
  out.line = out.document_store + out.document_fill;
}

/// Makes room for the document buffer to take n more characters. The store holds a whole
/// pending line past its size, so where the buffer can end the line has room after it;
/// the released text is written exactly where a copy of the line would have written it.
void keep_room_in_store(Output& out, std::size_t n) {
  if (out.window_start + static_cast<std::size_t>(out.document_fill) + n > DOCUMENT_STORE_SIZE) make_room_in_store(out);
}

/// The older half of the document buffer goes to the sink. The buffer's end, and so the
/// pending line, stays where it is.
void release_older_half(Output& out) {
  int half = out.document_fill / 2;
  out.window_start += static_cast<std::size_t>(half);
  out.document_fill -= half;
  out.raw_fill = std::max(0, out.raw_fill - half);
}

/// Text that does not come from the pending line goes in before it: the pending line
/// moves up.
void append(Output& out, const char* text, std::size_t n) {
  keep_room_in_store(out, n);
  char* at = out.line;
  if (out.line_fill > 0) std::memmove(at + n, at, static_cast<std::size_t>(out.line_fill));
  std::memcpy(at, text, n);
  out.document_fill += static_cast<int>(n);
  out.line = at + n;
}

}  // namespace

void flush_line_making_room(Output& out) {
  const int n = out.line_fill;
  // doc_write of the pending line, which already stands where it would be copied to.
  if (out.document_fill + n > DOCUMENT_FILL_LIMIT) release_older_half(out);
  keep_room_in_store(out, static_cast<std::size_t>(n));
  out.document_fill += n;
  out.line += n;
  out.line_fill = 0;
}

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
    // The pending line (blank, but it may hold the indentation) follows the buffer's end.
    char* line = document_buffer(out) + q + 1;
    std::memmove(line, out.line, static_cast<std::size_t>(out.line_fill));
    out.line = line;
    out.document_fill = q + 1;
    return true;
  }
  return false;
}

bool output_ends_in_empty_line(const Output& out) {
  // The document buffer keeps at least half its size once it has handed anything on, so
  // its last line ends are always in it.
  const char* buffer = out.document_store + out.window_start;
  int p = out.document_fill;
  if (p == 0) return false;
  if (buffer[--p] != '\n') return false;
  if (p > 0 && buffer[p - 1] == '\r') --p;
  return p == 0 || buffer[p - 1] == '\n';
}

}  // namespace tagfold
