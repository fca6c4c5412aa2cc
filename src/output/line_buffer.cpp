// The pending output line: soft breaks at the line width, trailing blanks and carriage
// returns dropped at every line end, the line end (carriage return and line feed, or a
// line feed alone) written here, indentation by level.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "output/output.hpp"

namespace tagfold {

namespace {

/// The column where a line of the given nesting level starts, leaving TEXT_ROOM.
std::int64_t indent_column_at(const Output& out, std::int64_t nesting_level) {
  const std::int64_t column = out.indent_per_level * nesting_level;
  return std::max<std::int64_t>(0, std::min(column, out.line_width - TEXT_ROOM));
}

void update_indents(Output& out) {
  out.indent_column = indent_column_at(out, out.level);
  out.continuation_column = indent_column_at(out, out.level + 1);
  out.glued.set_indent_column(out.indent_column);
  check_glued_text(out);
}

}  // namespace

void set_layout(Output& out, std::int64_t line_width, std::int64_t indent_per_level) {
  out.line_width = line_width;
  out.indent_per_level = indent_per_level;
  out.glued.set_copy_width(out.preserve, line_width);
  update_indents(out);
}

void set_preserve(Output& out, bool preserve) {
  out.preserve = preserve;
  out.glued.set_copy_width(preserve, out.line_width);
  check_glued_text(out);
}

void set_level(Output& out, std::int64_t level) {
  out.level = level;
  update_indents(out);
}

namespace {

/// The length of the pending line without its trailing spaces, tabs and carriage
/// returns, down to n.
int trimmed_length(const char* line, int fill, std::int64_t n) {
  while (fill > n) {
    const char last = line[fill - 1];
    // A carriage return of the input (in a declaration) would come before the
    // program's own line end.
    if (last != ' ' && last != '\t' && last != '\r') break;
    --fill;
  }
  return fill;
}

/// Ends the pending line: trailing blanks dropped, the line end written, the line handed on.
void end_line(Output& out) {
  char* const line = out.line;
  const bool carriage_return = !out.lf;
  int fill = trimmed_length(line, out.line_fill, 0);
  if (carriage_return) line[fill++] = '\r';
  line[fill++] = '\n';
  out.line_fill = fill;
  flush_line(out);
  out.glued.begin_line(out.indent_column);
  check_glued_text(out);
}

/// put_spaces where the line has reached the width: a space each, as put_char writes it.
void put_spaces_past_width(Output& out, std::int64_t n) {
  for (; n > 0; --n) put_char(out, ' ');
}

}  // namespace

void put_spaces(Output& out, std::int64_t n) {
  // Below the width a space is only appended (the width is far below the handover
  // length), so those go in one piece; the rest take put_char's soft break.
  const int fill = out.line_fill;
  const std::int64_t plain = std::min<std::int64_t>(n, out.line_width - fill);
  std::int64_t rest = n;
  if (plain > 0) {
    write_spaces(out.line + fill, static_cast<std::size_t>(plain));
    out.line_fill = fill + static_cast<int>(plain);
    rest -= plain;
  }
  if (rest > 0) [[unlikely]]
    put_spaces_past_width(out, rest);
}

void put_char_at_line_end(Output& out, char c) {
  if (c == '\n') {
    end_line(out);
    return;
  }
  if (c == ' ' && out.line_fill >= out.line_width) {
    // A soft break: the space becomes the line end, and the next line starts indented.
    end_line(out);
    put_spaces(out, out.indent_column);
    return;
  }
  out.line[out.line_fill++] = c;
  if (out.line_fill > LINE_HANDOVER_LENGTH) hand_over_line(out);
}

void hand_over_line(Output& out) {
  // With preserve the rest of the line is glued text that goes on at column 0. Its last
  // character stays pending, so that a space, a line end or a tag after it finds the
  // line's text there, as on a line not handed on: an empty rest reads as a line just
  // begun, which takes neither a space nor a line end.
  const bool keep_last = out.preserve && out.line_fill > 0;
  const char last = keep_last ? out.line[out.line_fill - 1] : '\0';
  if (keep_last) --out.line_fill;
  flush_line(out);
  out.glued.hand_over();
  if (keep_last) {
    // Making room may have moved the line: the character is written again where it now starts.
    out.line[0] = last;
    out.line_fill = 1;
    out.glued.begin_in_text();
  }
  check_glued_text(out);
}

void new_line(Output& out) { put_char(out, '\n'); }

void end_pending_line(Output& out) {
  trim_line(out, 0);
  if (out.line_fill > 0) new_line(out);
}

void break_line(Output& out, std::int64_t column) {
  end_line(out);
  // Ending the line leaves it empty, and no column is as far as the width. Without
  // indentation (-i 0) the column is most often 0: no copy then.
  if (column > 0) write_spaces(out.line, static_cast<std::size_t>(column));
  out.line_fill = static_cast<int>(column);
}

void trim_line(Output& out, std::int64_t n) {
  out.line_fill = trimmed_length(out.line, out.line_fill, n);
  check_glued_text(out);
}

int line_length(const Output& out) { return out.line_fill; }

void align_line_end(Output& out, std::int64_t column) {
  const int fill = out.line_fill;
  if (fill >= column) return;
  int start = 0;
  while (start < fill && (out.line[start] == ' ' || out.line[start] == '\t')) ++start;
  const int pad = static_cast<int>(column) - fill;
  std::memmove(out.line + start + pad, out.line + start, static_cast<std::size_t>(fill - start));
  write_spaces(out.line + start, static_cast<std::size_t>(pad));
  out.line_fill = fill + pad;
  out.glued.shift_run(start, pad);
  check_glued_text(out);
}

bool line_is_blank(const Output& out) {
  // From the end: a line that holds text most often ends in it, past its indentation.
  for (int i = out.line_fill - 1; i >= 0; --i)
    if (out.line[i] != ' ' && out.line[i] != '\t') return false;
  return true;
}

#ifndef NDEBUG
void check_glued_text(const Output& out) {
  const GluedText& glued = out.glued;
  assert(glued.copy_width == (out.preserve ? -1 : out.line_width));
  assert(glued.text_start == (glued.starts_in_text ? 0 : out.indent_column));
  if (glued.run_column == -1) return;
  assert(glued.run_column >= 0 && glued.run_column <= Options::largest_width - TEXT_ROOM);
  // The run lies on the pending line, just after a point where it could break, and
  // starts at a character that trimming never takes.
  assert(glued.run_start > 0 && glued.run_start < out.line_fill);
  const char first = out.line[glued.run_start];
  assert(first != ' ' && first != '\t' && first != '\r');
  const char before = out.line[glued.run_start - 1];
  assert(before == ' ' || before == '\t');
}
#endif

}  // namespace tagfold
