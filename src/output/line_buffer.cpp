// The pending output line: soft breaks at the line width, trailing blanks and carriage
// returns dropped at every line end, carriage return and line feed written here,
// indentation by level.
#include <algorithm>
#include <cstring>

#include "driver/driver.hpp"
#include "markup/markup.hpp"
#include "output/output.hpp"

namespace tagfold {

OutputState output;

std::int64_t indent_column_at(std::int64_t nesting_level) {
  std::int64_t column = driver.indent_per_level * nesting_level;
  return std::max<std::int64_t>(0, std::min(column, driver.line_width - 16));
}

std::int64_t indent_column() { return indent_column_at(markup.level); }

void put_spaces(std::int64_t n) {
  // Below the width a space is only appended (the width is far below the handover
  // length), so those go in one piece; the rest take put_char's soft break.
  std::int64_t plain = std::min<std::int64_t>(n, driver.line_width - output.line_fill);
  if (plain > 0) {
    std::memset(output.line_buffer + output.line_fill, ' ', static_cast<std::size_t>(plain));
    output.line_fill += static_cast<int>(plain);
    n -= plain;
  }
  for (; n > 0; --n) put_char(' ');
}

void put_char(char c) {
  bool soft_break = false;
  if (output.line_fill >= driver.line_width && c == ' ') {
    c = '\n';
    soft_break = true;
  }
  if (c == '\n') {
    trim_line(0);
    output.line_buffer[output.line_fill++] = '\r';
  }
  output.line_buffer[output.line_fill++] = c;
  if (c == '\n' || output.line_fill > LINE_HANDOVER_LENGTH) {
    flush_line();
    if (soft_break) put_spaces(indent_column());
  }
}

void new_line() { put_char('\n'); }

void flush_line() {
  if (output.line_fill == 0) return;
  doc_write(output.line_buffer, static_cast<std::size_t>(output.line_fill));
  output.line_fill = 0;
}

void trim_line(std::int64_t n) {
  while (output.line_fill > n) {
    char last = output.line_buffer[output.line_fill - 1];
    // A carriage return of the input (in a declaration) would come before the
    // program's own line end.
    if (last != ' ' && last != '\t' && last != '\r') break;
    --output.line_fill;
  }
}

int line_length() { return output.line_fill; }

bool line_is_blank() {
  for (int i = 0; i < output.line_fill; ++i)
    if (output.line_buffer[i] != ' ' && output.line_buffer[i] != '\t') return false;
  return true;
}

int line_char(int k) {
  if (k > 0) return -1;
  int index = output.line_fill - 1 + k;
  if (index < 0) return -1;
  return static_cast<unsigned char>(output.line_buffer[index]);
}

}  // namespace tagfold
