// White space in running text: a newline becomes one space, a run of blank lines one
// empty line, and a run of spaces one space, or two after the end of a sentence.
#include "markup/markup.hpp"
#include "output/output.hpp"
#include "common/char_class.hpp"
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

void on_newline(Markup& m) {
  // This line feed and those in the white space after it.
  const std::int64_t newlines = 1 + m.scanner.skip_white_space();
  if (newlines >= 2) {
    // Any run of blank lines gives one empty line, and none where the output already
    // ends in one (after the declaration or the banner). With -p none opens the
    // document either: a browser shows neither, and a second run would drop it.
    end_pending_line(m.out);
    if (!output_ends_in_empty_line(m.out) && !(m.out.preserve && nothing_written(m.out))) new_line(m.out);
  } else if (m.out.preserve) {
    // A reader sees no difference between a line end and spaces, and the line that
    // filling breaks after the end of a sentence must read back as it was written.
    on_spaces(m);
  } else {
    trim_to_indent(m.out);
    put_space(m.out);
  }
}

void put_space_after_word(Markup& m) {
  // Only a mark that may end a sentence can make it two spaces.
  const int last = line_char(m.out, 0);
  if (last == '.' || last == '!' || last == ':' || last == '?' || !append_space_after_word(m.out)) on_spaces(m);
}

void on_spaces(Markup& m) {
  trim_to_indent(m.out);
  const int c0 = line_char(m.out, 0);
  const int c1 = line_char(m.out, -1);
  const int c2 = line_char(m.out, -2);
  put_space(m.out);
  // A second space only where the first did not end the line.
  if (ends_sentence(c0, c1, c2)) put_space(m.out);
}

}  // namespace tagfold
