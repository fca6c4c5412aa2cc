// The pending output line: soft breaks at the line width, trailing blanks and carriage
// returns dropped at every line end, the line end (carriage return and line feed, or a
// line feed alone) written here, indentation by level.
#include <algorithm>
#include <cstring>

#include "output/output.hpp"

namespace tagfold {

namespace {

/// The column where a line of the given nesting level starts; sixteen columns are always left.
std::int64_t indent_column_at(const Output& out, std::int64_t nesting_level) {
  std::int64_t column = out.indent_per_level * nesting_level;
  return std::max<std::int64_t>(0, std::min(column, out.line_width - 16));
}

void update_indents(Output& out) {
  out.indent = indent_column_at(out, out.level);
  out.continuation_indent = indent_column_at(out, out.level + 1);
}

}  // namespace

void set_layout(Output& out, std::int64_t line_width, std::int64_t indent_per_level) {
  out.line_width = line_width;
  out.indent_per_level = indent_per_level;
  update_indents(out);
}

void set_level(Output& out, std::int64_t level) {
  out.level = level;
  update_indents(out);
}

void put_spaces(Output& out, std::int64_t n) {
  // Below the width a space is only appended (the width is far below the handover
  // length), so those go in one piece; the rest take put_char's soft break.
  std::int64_t plain = std::min<std::int64_t>(n, out.line_width - out.line_fill);
  if (plain > 0) {
    std::memset(out.line + out.line_fill, ' ', static_cast<std::size_t>(plain));
    out.line_fill += static_cast<int>(plain);
    n -= plain;
  }
  for (; n > 0; --n) put_char(out, ' ');
}

void put_char_at_line_end(Output& out, char c) {
  bool soft_break = false;
  if (out.line_fill >= out.line_width && c == ' ') {
    c = '\n';
    soft_break = true;
  }
  if (c == '\n') {
    trim_line(out, 0);
    if (!out.lf) out.line[out.line_fill++] = '\r';
  }
  out.line[out.line_fill++] = c;
  if (c == '\n' || out.line_fill > LINE_HANDOVER_LENGTH) {
    flush_line(out);
    if (soft_break) put_spaces(out, out.indent);
  }
}

void new_line(Output& out) { put_char(out, '\n'); }

void trim_line(Output& out, std::int64_t n) {
  int fill = out.line_fill;
  while (fill > n) {
    char last = out.line[fill - 1];
    // A carriage return of the input (in a declaration) would come before the
    // program's own line end.
    if (last != ' ' && last != '\t' && last != '\r') break;
    --fill;
  }
  out.line_fill = fill;
}

int line_length(const Output& out) { return out.line_fill; }

bool line_is_blank(const Output& out) {
  for (int i = 0; i < out.line_fill; ++i)
    if (out.line[i] != ' ' && out.line[i] != '\t') return false;
  return true;
}

int line_char(const Output& out, int k) {
  if (k > 0) return -1;
  int index = out.line_fill - 1 + k;
  if (index < 0) return -1;
  return static_cast<unsigned char>(out.line[index]);
}

}  // namespace tagfold
