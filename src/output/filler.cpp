// Word filling: text is written word by word, and a word that would pass the line
// width starts a new, indented line. Only the space character separates words.
#include <cstring>

#include "output/output.hpp"
#include "common/char_class.hpp"

namespace tagfold {

using char_class::is_white_space;

namespace {

/// The stretch that put_text measures: from its first character or a space up to the next
/// space after it (or the end of the text).
struct Stretch {
  std::size_t end;
  bool holds_line_feed;  ///< possible only in a few texts, such as a declaration
};

Stretch stretch_from(std::string_view s, std::size_t i, bool text_holds_line_feed) {
  const void* space = i + 1 < s.size() ? std::memchr(s.data() + i + 1, ' ', s.size() - i - 1) : nullptr;
  std::size_t end = space != nullptr ? static_cast<std::size_t>(static_cast<const char*>(space) - s.data()) : s.size();
  return {end, text_holds_line_feed && std::memchr(s.data() + i, '\n', end - i) != nullptr};
}

/// Writes s[i] up to end as put_char would write each character, a run at a time: below
/// the width a space is a plain character, and a line feed ends the line.
void put_stretch(Output& out, std::string_view s, std::size_t i, Stretch stretch) {
  while (i < stretch.end) {
    if (s[i] == '\n') {
      put_char(out, '\n');
      ++i;
      continue;
    }
    std::size_t run = stretch.end - i;
    if (stretch.holds_line_feed) {
      const void* line_feed = std::memchr(s.data() + i, '\n', run);
      if (line_feed != nullptr) run = static_cast<std::size_t>(static_cast<const char*>(line_feed) - (s.data() + i));
    }
    std::size_t room = static_cast<std::size_t>(LINE_HANDOVER_LENGTH + 1 - out.line_fill);
    if (run > room) run = room;
    std::memcpy(out.line_buffer + out.line_fill, s.data() + i, run);
    out.line_fill += static_cast<int>(run);
    i += run;
    if (out.line_fill > LINE_HANDOVER_LENGTH) flush_line(out);
  }
}

/// put_text, told what the caller knows of s: whether it may hold a line feed, and whether
/// it is one word (no space at all), which is then one stretch.
void fill(Output& out, std::string_view s, bool holds_line_feed, bool one_word) {
  const std::int64_t indent = out.indent;
  if (out.line_fill < indent) {
    trim_line(out, 0);
    put_indent(out);
  }
  if (out.line_fill == indent && (s.empty() || (s[0] == ' ' && s.find_first_not_of(' ') == std::string_view::npos)))
    return;

  // Each step starts at the first character of s or at a space, and measures the stretch
  // up to the next space: the space (if any) and the word after it.
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    Stretch stretch = one_word ? Stretch{n, false} : stretch_from(s, i, holds_line_feed);
    std::int64_t needed = static_cast<std::int64_t>(stretch.end - i);
    if (out.line_fill + needed > out.line_width && out.line_fill > indent) {
      new_line(out);
      if (i > 0) {
        // A break inside one string continues one level deeper.
        put_spaces(out, out.continuation_indent);
      } else {
        put_indent(out);
      }
      if (s[i] == ' ') {
        // The space at the break, and white space after it, are dropped.
        while (i < n && is_white_space(s[i])) ++i;
        if (i == n) break;
        stretch = stretch_from(s, i, holds_line_feed);
      }
    }
    put_stretch(out, s, i, stretch);
    i = stretch.end;
  }
}

}  // namespace

void put_text(Output& out, std::string_view s) {
  fill(out, s, !s.empty() && std::memchr(s.data(), '\n', s.size()) != nullptr, false);
}

void put_text_without_line_feeds(Output& out, std::string_view s) {
  // Most tags go on an indented line that has room for all of them: filling would find
  // no break, so they are one copy (the width is far below the handover length).
  if (out.line_fill < out.indent) {
    trim_line(out, 0);
    put_indent(out);
  }
  const std::int64_t fill_after = out.line_fill + static_cast<std::int64_t>(s.size());
  if (out.line_fill >= out.indent && fill_after <= out.line_width && !s.empty() &&
      (out.line_fill > out.indent || s[0] != ' ')) {
    copy_short(out.line_buffer + out.line_fill, s.data(), s.size());
    out.line_fill = static_cast<int>(fill_after);
    return;
  }
  fill(out, s, false, false);
}

void fill_word(Output& out, std::string_view word) { fill(out, word, false, true); }

void put_space(Output& out) {
  if (out.line_fill > out.indent) put_char(out, ' ');
}

void put_indent(Output& out) { put_spaces(out, out.indent); }

void trim_to_indent(Output& out) { trim_line(out, out.indent); }

}  // namespace tagfold
