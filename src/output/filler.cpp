// Word filling: text is written word by word, and a word that would pass the line
// width starts a new, indented line. Only the space character separates words.
#include <algorithm>
#include <cstring>

#include "output/output.hpp"
#include "common/char_class.hpp"
#include "common/tag_attributes.hpp"

namespace tagfold {

using char_class::is_white_space;

namespace {

/// What a line feed in a text filled is: none is there, it ends the line (in a
/// declaration without -p), or it is copied as it stands with the lines around it (in a
/// comment, or a quoted value of a tag with -p).
enum class LineFeeds { none, end_lines, copied };

/// The stretch that put_text measures: from its first character or a space up to the next
/// space after it (or the end of the text).
struct Stretch {
  std::size_t end;
  /// The stretch's first line feed, or end where it holds none (possible only in a few
  /// texts, such as a declaration or a comment).
  std::size_t line_feed;
  bool holds_line_feed() const { return line_feed != end; }
};

/// The stretch from i up to end, with its first line feed where the text may hold one.
Stretch stretch_to(std::string_view s, std::size_t i, std::size_t end, bool text_holds_line_feed) {
  if (!text_holds_line_feed) return {end, end};
  const void* line_feed = std::memchr(s.data() + i, '\n', end - i);
  return {end, line_feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - s.data()) : end};
}

Stretch stretch_from(std::string_view s, std::size_t i, bool text_holds_line_feed) {
  const void* space = i + 1 < s.size() ? std::memchr(s.data() + i + 1, ' ', s.size() - i - 1) : nullptr;
  std::size_t end = space != nullptr ? static_cast<std::size_t>(static_cast<const char*>(space) - s.data()) : s.size();
  return stretch_to(s, i, end, text_holds_line_feed);
}

/// Appends a copied text without line feeds to the pending line, handing the line on
/// without a line end wherever it reaches the handover length.
void append_copied_line(Output& out, std::string_view text) {
  while (!text.empty()) {
    // Text that begins the pending line stands at column 0.
    if (out.line_fill == 0) out.glued.begin_in_text();
    const std::size_t room = static_cast<std::size_t>(LINE_HANDOVER_LENGTH + 1 - out.line_fill);
    const std::size_t n = std::min(room, text.size());
    std::memcpy(out.line + out.line_fill, text.data(), n);
    out.line_fill += static_cast<int>(n);
    text.remove_prefix(n);
    if (out.line_fill > LINE_HANDOVER_LENGTH) hand_over_line(out);
  }
  check_glued_text(out);
}

/// A text copied as it stands after the pending line that holds a line feed: the pending
/// line goes on in it, handed on without a line end; its lines up to its last line feed
/// go into the document buffer as they stand, and its last line stays pending, at column
/// 0, where the line goes on and is measured from.
void put_copied_lines(Output& out, std::string_view text) {
  const std::size_t last_line_feed = text.rfind('\n');
  flush_line(out);
  doc_put_raw(out, text.substr(0, last_line_feed + 1));
  // The line the copy ends in is a new one: nothing is glued to it.
  out.glued.begin_line(out.indent_column);
  append_copied_line(out, text.substr(last_line_feed + 1));
}

/// put_stretch where the stretch holds a line feed or reaches the handover length; kept
/// apart so that the short copy inlines where fill calls it. A line feed copied as it
/// stands takes the rest of the stretch with it, as copied lines.
[[gnu::noinline]] void put_long_stretch(Output& out, std::string_view s, std::size_t i, Stretch stretch,
                                        LineFeeds line_feeds) {
  if (line_feeds == LineFeeds::copied && stretch.holds_line_feed()) {
    put_copied_lines(out, s.substr(i, stretch.end - i));
    return;
  }
  while (i < stretch.end) {
    if (s[i] == '\n') {
      put_char(out, '\n');
      ++i;
      continue;
    }
    std::size_t run = stretch.end - i;
    if (stretch.holds_line_feed()) {
      const void* line_feed = std::memchr(s.data() + i, '\n', run);
      if (line_feed != nullptr) run = static_cast<std::size_t>(static_cast<const char*>(line_feed) - (s.data() + i));
    }
    std::size_t room = static_cast<std::size_t>(LINE_HANDOVER_LENGTH + 1 - out.line_fill);
    if (run > room) run = room;
    std::memcpy(out.line + out.line_fill, s.data() + i, run);
    out.line_fill += static_cast<int>(run);
    i += run;
    if (out.line_fill > LINE_HANDOVER_LENGTH) hand_over_line(out);
  }
}

/// Writes s[i] up to end as put_char would write each character, a run at a time: below
/// the width a space is a plain character, and a line feed ends the line, or where line
/// feeds are copied, goes on as put_copied_lines copies it.
inline void put_stretch(Output& out, std::string_view s, std::size_t i, Stretch stretch, LineFeeds line_feeds) {
  const std::size_t length = stretch.end - i;
  if (!stretch.holds_line_feed() && out.line_fill + static_cast<std::int64_t>(length) <= LINE_HANDOVER_LENGTH) {
    // Most often: the stretch only goes on, in one short copy.
    copy_short(out.line + out.line_fill, s.data() + i, length);
    out.line_fill += static_cast<int>(length);
    return;
  }
  put_long_stretch(out, s, i, stretch, line_feeds);
}

/// Where a text may be broken: at every space, at the spaces of a tag that stand outside
/// its quoted attribute values, or nowhere (the text is one word).
enum class BreakPoints { every_space, outside_quoted_values, none };

/// The end of the stretch from i of a tag: the next space after i that stands outside a
/// quoted value, the values read as a browser reads them (common/tag_attributes.hpp), so
/// that a second run reads the same values. attributes holds the reading of the tag up
/// to i and is left with that up to the stretch's end. Normalising keeps a line feed only
/// inside a quoted value (with -p), so only there is one looked for.
[[gnu::noinline]] Stretch stretch_outside_quoted_values(std::string_view s, std::size_t i,
                                                        TagAttributeReader& attributes) {
  std::size_t line_feed = std::string_view::npos;
  std::size_t j = i;
  if (i == 0) j = s.substr(0, 2) == "</" ? 2 : 1;  // the reading starts after "<" or "</"
  for (; j < s.size(); ++j) {
    if (const char quote = attributes.open_quote()) {
      // The value runs to its closing quote, or to the end of the tag.
      while (j < s.size() && s[j] != quote) {
        if (s[j] == '\n' && line_feed == std::string_view::npos) line_feed = j;
        ++j;
      }
      if (j == s.size()) break;
    } else if (s[j] == ' ' && j > i && !attributes.in_value()) {
      return {j, std::min(line_feed, j)};  // never between an "=" and its value
    }
    attributes.step(s[j]);
  }
  return {s.size(), std::min(line_feed, s.size())};
}

/// attributes: the reading of a tag up to i, for BreakPoints::outside_quoted_values.
inline Stretch next_stretch(std::string_view s, std::size_t i, bool holds_line_feed, BreakPoints breaks,
                            TagAttributeReader& attributes) {
  switch (breaks) {
    case BreakPoints::none: return stretch_to(s, i, s.size(), holds_line_feed);
    case BreakPoints::outside_quoted_values: return stretch_outside_quoted_values(s, i, attributes);
    case BreakPoints::every_space: break;
  }
  return stretch_from(s, i, holds_line_feed);
}

/// Whether s stays on the line without a width test: it is glued to the line's last
/// character, and a break there would put white space where the input had none.
bool glued_to_line(const Output& out, std::string_view s) {
  if (!out.preserve || out.line_fill <= text_column(out) || s[0] == ' ') return false;
  const char last = out.line[out.line_fill - 1];
  return last != ' ' && last != '\t';
}

/// Notes that the text glued to the line starts at offset start of the line, just after a
/// point where it could have been broken, and would go on at column on a new line.
void note_glued_run(Output& out, std::int64_t start, std::int64_t column) {
  if (!out.preserve) return;
  out.glued.note_run(static_cast<int>(start), column);
}

/// Before text of n characters is appended to the text glued to the line: where that
/// would pass the width, the glued text moves to a new line first, as it would have if
/// it had come in one piece with the text after it.
void move_glued_run_if_it_passes(Output& out, std::int64_t n) {
  if (out.glued.run_column < 0 || out.line_fill + n <= out.line_width) return;
  const int start = out.glued.run_start;
  const int length = out.line_fill - start;
  // Moved, it must still fit the pending line (it always does: it passed the width
  // only now, by less than a word).
  if (out.glued.run_column + length > LINE_HANDOVER_LENGTH) return;
  char run[LINE_BUFFER_SIZE];
  std::memcpy(run, out.line + start, static_cast<std::size_t>(length));
  out.line_fill = start;
  break_line(out, out.glued.run_column);
  std::memcpy(out.line + out.line_fill, run, static_cast<std::size_t>(length));
  out.line_fill += length;
  check_glued_text(out);
}

/// put_text, told what the caller knows of s: whether it may hold a line feed and what
/// one is, and where it may be broken.
void fill(Output& out, std::string_view s, LineFeeds line_feeds, BreakPoints breaks) {
  const bool holds_line_feed = line_feeds != LineFeeds::none;
  const std::int64_t indent = out.indent_column;
  put_indent_if_short(out);
  std::int64_t text_start = text_column(out);
  if (out.line_fill <= text_start && (s.empty() || (s[0] == ' ' && s.find_first_not_of(' ') == std::string_view::npos)))
    return;

  // Each step starts at the first character of s or at a space, and measures the stretch
  // up to the next space: the space (if any) and the word after it.
  const std::size_t n = s.size();
  std::size_t i = 0;
  TagAttributeReader attributes;  // up to i
  while (i < n) {
    TagAttributeReader at_i = attributes;
    Stretch stretch = next_stretch(s, i, holds_line_feed, breaks, attributes);
    std::int64_t needed = static_cast<std::int64_t>(stretch.end - i);
    const bool may_break = i > 0 || !glued_to_line(out, s);
    // A break inside one string continues one level deeper.
    const std::int64_t break_column = i > 0 ? out.continuation_column : indent;
    if (!may_break) {
      move_glued_run_if_it_passes(out, needed);
    } else if (out.line_fill + needed > out.line_width && out.line_fill > text_start) {
      break_line(out, break_column);
      text_start = indent;  // a new line
      if (s[i] == ' ') {
        // The space at the break, and white space after it, are dropped.
        attributes = at_i;
        while (i < n && is_white_space(s[i])) attributes.step(s[i++]);
        if (i == n) break;
        stretch = next_stretch(s, i, holds_line_feed, breaks, attributes);
      }
    } else if (out.line_fill > text_start) {
      // The text glued to the line starts at the first character after the space, if
      // the stretch has one: a run never starts at a blank, which trimming could take.
      const std::size_t start = s[i] == ' ' ? i + 1 : i;
      if (start < n && !is_white_space(s[start]))
        note_glued_run(out, out.line_fill + static_cast<std::int64_t>(start - i), break_column);
    }
    put_stretch(out, s, i, stretch, line_feeds);
    // After copied lines the pending line holds the last of them, at column 0.
    if (line_feeds == LineFeeds::copied && stretch.holds_line_feed()) text_start = text_column(out);
    i = stretch.end;
  }
  check_glued_text(out);
}

/// The line feeds that s, copied as it stands, holds.
LineFeeds copied_line_feeds(std::string_view s) {
  return !s.empty() && std::memchr(s.data(), '\n', s.size()) != nullptr ? LineFeeds::copied : LineFeeds::none;
}

}  // namespace

void put_text(Output& out, std::string_view s) {
  const bool holds_line_feed = !s.empty() && std::memchr(s.data(), '\n', s.size()) != nullptr;
  fill(out, s, holds_line_feed ? LineFeeds::end_lines : LineFeeds::none, BreakPoints::every_space);
}

namespace {

/// A tag goes on an indented line that has room for all of it: filling would find no
/// break, so it is one copy (the width is far below the handover length). False, with
/// nothing written, where filling has more to do.
bool copy_whole_if_it_fits(Output& out, std::string_view s) {
  put_indent_if_short(out);
  const std::int64_t fill_after = out.line_fill + static_cast<std::int64_t>(s.size());
  // With -p copy_width is -1: a tag goes through fill, which notes the glued text at its
  // spaces.
  if (fill_after > out.glued.copy_width || s.empty() || (out.line_fill <= text_column(out) && s[0] == ' '))
    return false;
  copy_short(out.line + out.line_fill, s.data(), s.size());
  out.line_fill = static_cast<int>(fill_after);
  check_glued_text(out);
  return true;
}

}  // namespace

void put_text_without_line_feeds(Output& out, std::string_view s) {
  if (!copy_whole_if_it_fits(out, s)) fill(out, s, LineFeeds::none, BreakPoints::every_space);
}

void put_tag_keeping_quoted_values(Output& out, std::string_view tag) {
  // With -p a quoted value may hold a line feed, copied as it stands.
  if (!copy_whole_if_it_fits(out, tag)) fill(out, tag, LineFeeds::copied, BreakPoints::outside_quoted_values);
}

void put_unbreakable(Output& out, std::string_view text) {
  fill(out, text, copied_line_feeds(text), BreakPoints::none);
}

namespace {

/// fill_word's break before a word where text glued to the line is
/// kept: glued to it, the word may move the glued text; after a space, it may start a
/// new line or the text glued to it.
[[gnu::noinline]] void place_word_keeping_glued_text(Output& out, std::string_view word) {
  const auto n = static_cast<std::int64_t>(word.size());
  if (glued_to_line(out, word)) {
    move_glued_run_if_it_passes(out, n);
  } else if (out.line_fill > text_column(out)) {
    if (out.line_fill + n > out.line_width) {
      break_line(out, out.indent_column);
    } else {
      note_glued_run(out, out.line_fill, out.indent_column);
    }
  }
}

}  // namespace

void fill_word(Output& out, std::string_view word) {
  // fill for one stretch, without the loop: a word that starts a line, or moves to the
  // next one, and fits below the handover length there.
  if (word.empty() || word[0] == ' ') {
    fill(out, word, LineFeeds::none, BreakPoints::none);
    return;
  }
  put_indent_if_short(out);
  const std::int64_t n = static_cast<std::int64_t>(word.size());
  if (out.preserve) {
    place_word_keeping_glued_text(out, word);
  } else if (out.line_fill > text_column(out) && out.line_fill + n > out.line_width) {
    break_line(out, out.indent_column);
  }
  if (out.line_fill + n <= LINE_HANDOVER_LENGTH) {
    copy_short(out.line + out.line_fill, word.data(), word.size());
    out.line_fill += static_cast<int>(n);
  } else {
    put_stretch(out, word, 0, {word.size(), word.size()}, LineFeeds::none);
  }
  check_glued_text(out);
}

void put_mark(Output& out, char c) {
  if (glued_to_line(out, std::string_view(&c, 1))) {
    // Glued, it is part of a word as any other character (a second run may read it so).
    move_glued_run_if_it_passes(out, 1);
  } else if (out.line_fill > text_column(out)) {
    note_glued_run(out, out.line_fill, out.indent_column);
  }
  put_char(out, c);
  check_glued_text(out);
}

void put_copied_text(Output& out, std::string_view text) {
  if (text.empty()) return;
  const std::size_t line_feed = text.find('\n');
  if (line_feed == std::string_view::npos) {
    move_glued_run_if_it_passes(out, static_cast<std::int64_t>(text.size()));
    append_copied_line(out, text);
    return;
  }
  move_glued_run_if_it_passes(out, static_cast<std::int64_t>(line_feed));
  put_copied_lines(out, text);
}

void put_space(Output& out) {
  if (out.line_fill > text_column(out)) {
    put_char(out, ' ');
    return;
  }
  // A line may end in text short of its indentation: the rest of a line handed on, or
  // with preserve a tag glued to text whose level rose after it. The space after the
  // text stays, or what follows would be glued to it (with preserve, on the next run).
  if (!out.preserve && !out.glued.line_handed_over) return;
  const int last = line_char(out, 0);
  if (last >= 0 && last != ' ' && last != '\t') put_char(out, ' ');
}

void put_indent(Output& out) { put_spaces(out, out.indent_column); }

void indent_line_not_empty(Output& out) {
  // With preserve the rest of a line handed on is glued text: indenting it would put
  // white space inside it.
  if (out.line_fill >= text_column(out) || (out.preserve && out.glued.line_handed_over)) return;
  // With -p a short line that holds text is a start tag glued to the text that follows:
  // it hangs out to the left, and the text starts where the level's lines start.
  if (out.preserve && !line_is_blank(out)) {
    align_line_end(out, out.indent_column);
    return;
  }
  trim_line(out, 0);
  put_indent(out);
}

void trim_to_indent(Output& out) { trim_line(out, text_column(out)); }

}  // namespace tagfold
