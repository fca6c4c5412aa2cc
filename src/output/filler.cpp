// Word filling: text is written word by word, and a word that would pass the line
// width starts a new, indented line. Only the space character separates words.
#include <cstring>

#include "driver/driver.hpp"
#include "markup/markup.hpp"
#include "output/output.hpp"
#include "scanner/char_class.hpp"

namespace tagfold {

using char_class::is_white_space;

namespace {


/// Writes s[i] up to end, a stretch without spaces. It does what put_char would do for
/// each character, copying a run at a time. A line feed (possible only in a few texts,
/// such as a declaration from the input) ends the line as put_char would.
void put_word_rest(std::string_view s, std::size_t i, std::size_t end, bool may_hold_line_feed) {
  while (i < end) {
    if (s[i] == '\n') {
      put_char('\n');
      ++i;
      continue;
    }
    const char* start = s.data() + i;
    const void* line_feed = may_hold_line_feed ? std::memchr(start, '\n', end - i) : nullptr;
    std::size_t run = line_feed ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - start)
                                : end - i;
    std::size_t room = static_cast<std::size_t>(LINE_HANDOVER_LENGTH + 1 - output.line_fill);
    if (run > room) run = room;
    std::memcpy(output.line_buffer + output.line_fill, start, run);
    output.line_fill += static_cast<int>(run);
    i += run;
    if (output.line_fill > LINE_HANDOVER_LENGTH) flush_line();
  }
}

}  // namespace

void put_text(std::string_view s) {
  const std::int64_t indent = indent_column();
  if (output.line_fill < indent) {
    trim_line(0);
    put_indent();
  }
  if (output.line_fill == indent && s.find_first_not_of(' ') == std::string_view::npos) return;

  const std::size_t n = s.size();
  const bool may_hold_line_feed = n > 0 && std::memchr(s.data(), '\n', n) != nullptr;
  auto next_space_after = [&](std::size_t i) {
    std::size_t space = s.find(' ', i + 1);
    return space == std::string_view::npos ? n : space;
  };
  // Each step starts at the first character of s or at a space, and measures the stretch
  // up to the next space: the space (if any) and the word after it.
  std::size_t i = 0;
  while (i < n) {
    std::size_t word_end = next_space_after(i);
    std::int64_t needed = static_cast<std::int64_t>(word_end - i);
    if (output.line_fill + needed > driver.line_width && output.line_fill > indent) {
      new_line();
      if (i > 0) {
        // A break inside one string continues one level deeper.
        put_spaces(indent_column_at(markup.level + 1));
      } else {
        put_indent();
      }
      if (s[i] == ' ') {
        // The space at the break, and white space after it, are dropped.
        while (i < n && is_white_space(s[i])) ++i;
        if (i == n) break;
        word_end = next_space_after(i);
      }
    }
    // Below the width a space is a plain character, so the stretch goes in one piece.
    put_word_rest(s, i, word_end, may_hold_line_feed);
    i = word_end;
  }
}

void put_space() {
  if (output.line_fill > indent_column()) put_char(' ');
}

void put_indent() { put_spaces(indent_column()); }

void trim_to_indent() { trim_line(indent_column()); }

}  // namespace tagfold
