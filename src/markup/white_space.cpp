// White space in running text: a newline becomes one space, a run of blank lines one
// empty line, and a run of spaces one space, or two after the end of a sentence.
#include "driver/driver.hpp"
#include "markup/markup.hpp"
#include "output/output.hpp"
#include "scanner/char_class.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

using char_class::is_white_space;

namespace {

bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(int c) { return c >= 'a' && c <= 'z'; }

/// Whether the text that ends in c0 (c1 and c2 before it) ends a sentence.
bool ends_sentence(int c0, int c1, int c2) {
  if (c0 == '!' || c0 == ':' || c0 == '?') return true;
  if (c0 != '.') return false;
  if (is_upper(c1)) return !is_white_space(c2);  // a single capital is an initial
  if (is_lower(c1) && c2 == '.') return false;   // an abbreviation such as "e.g."
  return true;
}

}  // namespace

void on_newline() {
  std::int64_t newlines = 1;
  ++driver.line_number;
  for (;;) {
    // White space already read in is passed over in place; input() reads on past it.
    std::string_view held = input_held();
    std::size_t run = 0;
    while (run < held.size() && is_white_space(held[run])) {
      if (held[run] == '\n') {
        ++driver.line_number;
        ++newlines;
      }
      ++run;
    }
    input_skip(run);
    if (run < held.size()) break;
    int c = input();
    if (c < 0) break;
    if (!is_white_space(c)) {
      unput(c);
      break;
    }
    // Counted as they are read: at the start of the next file the count begins anew.
    if (c == '\n') {
      ++driver.line_number;
      ++newlines;
    }
  }
  if (newlines >= 2) {
    // Any run of blank lines gives one empty line.
    trim_line(0);
    if (line_length() > 0) new_line();
    new_line();
  } else {
    trim_to_indent();
    put_space();
  }
}

void on_spaces() {
  trim_to_indent();
  const int c0 = line_char(0);
  const int c1 = line_char(-1);
  const int c2 = line_char(-2);
  put_space();
  // A second space only where the first did not end the line.
  if (ends_sentence(c0, c1, c2)) put_space();
}

}  // namespace tagfold
