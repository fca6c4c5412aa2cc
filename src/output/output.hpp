// The output engine: the pending line, the document buffer in front of the run's sink,
// indentation and word filling. Text is bytes; a NUL byte is an ordinary one. The
// layout (width, indentation step and the current nesting level) is set from above.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tagfold/tagfold.hpp"

namespace tagfold {

/// The columns every line keeps for text past its indentation: as many as the narrowest
/// width, where no line is indented.
inline constexpr std::int64_t TEXT_ROOM = Options::smallest_width;
/// The most a pending line can hold: the handover length and a line end.
inline constexpr int LINE_BUFFER_SIZE = 2048;
/// A pending line longer than this is handed on even without a line end.
inline constexpr int LINE_HANDOVER_LENGTH = 2044;
/// The most characters the document buffer holds.
inline constexpr int DOCUMENT_FILL_LIMIT = 4095;
/// The document buffer is a window that slides along a larger store: releasing its older
/// half moves nothing, and released text is written out a store at a time.
inline constexpr std::size_t DOCUMENT_STORE_SIZE = 1 << 16;

/// The state of the text glued to the pending line: where a text that may not move by
/// itself starts, whether the line goes on from text handed on before it, and the columns
/// that follow from both. Only the output engine changes it (through the functions
/// below), and each of its operations that changes it, or that shortens or shifts the
/// pending line under it (trim_line, align_line_end), ends with check_glued_text, which
/// asserts these invariants in a debug build (text only appended keeps them):
///  - copy_width == (preserve ? -1 : line_width);
///  - text_start == (starts_in_text ? 0 : indent_column);
///  - run_column is -1, or a column where a line of some level starts (0 up to
///    Options::largest_width - TEXT_ROOM); a run is noted only with preserve, and a line
///    end, a handover or a copied line feed sets run_column back to -1;
///  - where run_column is not -1, the run lies on the pending line and starts just after
///    a point where it could break: 0 < run_start < line_fill, the character at run_start
///    is not blank (so trimming never takes it) and the one before it is a space or a tab.
/// Inside an operation a run may be noted just before its first character is written.
struct GluedText {
  /// A tag that ends within this column on an indented line is only copied: the line
  /// width, or -1 with preserve, where each goes through filling, which follows
  /// the glued text at each space of the tag.
  std::int64_t copy_width = 72;
  /// With preserve, the text glued to the end of the line, which holds no point
  /// where it may break: it starts at run_start, just after the last point where a
  /// break could have gone, and would go on at run_column on a new line; -1 when
  /// it starts the line and so cannot move. A later text glued to it that passes the
  /// width moves it as a whole, so that the line breaks where it would if all of it had
  /// come in one piece (as a second run, or one input instead of several, reads it). It
  /// always starts at a character that is not blank, so trimming never takes it.
  int run_start = 0;
  std::int64_t run_column = -1;
  /// The pending line goes on from text handed on at the handover length. With
  /// preserve it keeps the last character handed on (see hand_over_line), so that
  /// what follows finds the line's end as the whole line would show it.
  bool line_handed_over = false;
  /// The pending line starts with text that goes on from the line before it without a
  /// line end, at column 0 rather than at its indentation: the last line of a text
  /// copied as it stands (see put_copied_text), or with preserve the last character of
  /// a line handed on. It holds text however short it is, and no indentation is put
  /// before what follows on it.
  bool starts_in_text = false;
  /// The column past which the pending line holds text: indent_column, or 0 where it
  /// starts in text; kept in step with both, so that a test on it reads one field.
  std::int64_t text_start = 0;

  /// The layout or preserve changed: the columns that follow from them.
  void set_copy_width(bool preserve, std::int64_t line_width) { copy_width = preserve ? -1 : line_width; }
  void set_indent_column(std::int64_t indent_column) { text_start = starts_in_text ? 0 : indent_column; }
  /// With preserve, the text glued to the line starts at offset start and would go on
  /// at column on a new line.
  void note_run(int start, std::int64_t column) {
    run_start = start;
    run_column = column;
  }
  /// The pending line's text from offset from moved pad columns right: a run there
  /// moved with it.
  void shift_run(int from, int pad) {
    if (run_start >= from) run_start += pad;
  }
  /// The pending line now starts with text at column 0.
  void begin_in_text() {
    starts_in_text = true;
    text_start = 0;
  }
  /// The pending line was handed on at the handover length: what was glued to it went
  /// with it.
  void hand_over() {
    run_column = -1;
    line_handed_over = true;
  }
  /// A new line starts at its indentation: nothing is glued to it yet.
  void begin_line(std::int64_t indent_column) {
    run_column = -1;
    line_handed_over = false;
    if (starts_in_text) [[unlikely]] {
      starts_in_text = false;
      text_start = indent_column;
    }
  }
};

struct Output {
  // Layout, and the columns it implies (set_layout and set_level keep them).
  std::int64_t line_width = 72;
  std::int64_t indent_per_level = 4;
  std::int64_t level = 0;                ///< the nesting level, never below 0 (set_level)
  std::int64_t indent_column = 0;        ///< where a line of the current level starts
  std::int64_t continuation_column = 0;  ///< where a text broken inside itself goes on
  /// -p, keep what a browser shows: here, a text glued to the end of the line (no space
  /// or tab between them) is never moved to a new line by itself: the line passes the
  /// width up to its next space instead. Markup reads it for the rest of -p.
  bool preserve = false;
  /// The state of the text glued to the pending line (see GluedText).
  GluedText glued;

  /// The output of a run goes to sink.
  explicit Output(Sink& sink_) : sink(&sink_) {}
  Output(const Output&) = delete;  // line points into the store
  Output& operator=(const Output&) = delete;

  /// The document buffer ends at most DOCUMENT_STORE_SIZE characters in; the pending
  /// line may go on past that point.
  char document_store[DOCUMENT_STORE_SIZE + LINE_BUFFER_SIZE];
  std::size_t released_from = 0;  ///< released text not yet written starts here
  std::size_t window_start = 0;   ///< the document buffer's first character
  int document_fill = 0;
  /// The pending line. It is built where it will be written, directly after the
  /// document buffer's text, so that ending it only takes it into the document buffer.
  char* line = document_store;
  int line_fill = 0;
  /// The document buffer's text before this offset may hold text copied as it stands,
  /// which is never withdrawn.
  int raw_fill = 0;

  bool lf = false;  ///< a line end is a line feed alone, not carriage return and line feed
  Sink* sink = nullptr;
  bool failed = false;
};

/// The document buffer: the most recent output, which can still be withdrawn.
inline char* document_buffer(Output& out) { return out.document_store + out.window_start; }

/// Asserts the invariants of out.glued (see GluedText); nothing in a release build.
#ifdef NDEBUG
inline void check_glued_text(const Output&) {}
#else
void check_glued_text(const Output& out);
#endif

// Layout (line_buffer.cpp).
void set_layout(Output& out, std::int64_t line_width, std::int64_t indent_per_level);
void set_level(Output& out, std::int64_t level);
void set_preserve(Output& out, bool preserve);

// Pending line (line_buffer.cpp).
/// put_char where the character may end the line: a line feed, a space at the width, or
/// a character that fills the line up to the handover length.
void put_char_at_line_end(Output& out, char c);
/// One character onto the pending line; most only append.
inline void put_char(Output& out, char c) {
  const int fill = out.line_fill;
  if (c == '\n' || (c == ' ' && fill >= out.line_width) || fill >= LINE_HANDOVER_LENGTH) {
    put_char_at_line_end(out, c);
    return;
  }
  out.line[fill] = c;
  out.line_fill = fill + 1;
}
/// Hands the pending line on without a line end, as it passes the handover length; with
/// preserve its last character stays pending, at column 0.
void hand_over_line(Output& out);
void new_line(Output& out);
/// Ends the pending line unless it holds nothing but blanks, which go, indentation
/// included: what follows starts a line.
void end_pending_line(Output& out);
/// new_line, then spaces up to column (below the width): the line that a break in filling
/// starts.
void break_line(Output& out, std::int64_t column);
/// Drops the trailing spaces, tabs and carriage returns of the pending line, down to n.
void trim_line(Output& out, std::int64_t n);
int line_length(const Output& out);
/// Moves the text of the pending line right so that it ends at column, where it ends
/// short of it: text glued after it then starts where a line of the level starts.
void align_line_end(Output& out, std::int64_t column);
/// The column past which the pending line holds text: its indentation, or 0 where it
/// starts in text.
inline std::int64_t text_column(const Output& out) { return out.glued.text_start; }
/// Whether the pending line holds nothing but spaces and tabs (or nothing).
bool line_is_blank(const Output& out);
/// The character k places before the pending line's last (k <= 0), or -1 where there is
/// none. A line handed on goes on from the document buffer's end, just before the
/// pending line, which keeps at least half its size once it has handed anything on.
inline int line_char(const Output& out, int k) {
  const int index = out.line_fill - 1 + k;
  if (k > 0 || (index < 0 && !(out.glued.line_handed_over && -index <= out.document_fill))) return -1;
  return static_cast<unsigned char>(out.line[index]);
}
/// Spaces for every run of them that a line takes, prepared once, so that writing a run
/// is one copy whatever its length. No run passes the width: indentation and the
/// column a broken line goes on at stop TEXT_ROOM short of it, and spaces past it take
/// put_char's soft break.
inline constexpr std::array<char, Options::largest_width> SPACES = [] {
  std::array<char, Options::largest_width> block{};
  block.fill(' ');
  return block;
}();
/// n spaces at `to`, n at most the width.
inline void write_spaces(char* to, std::size_t n) { std::memcpy(to, SPACES.data(), n); }
void put_spaces(Output& out, std::int64_t n);

// Document buffer (document_buffer.cpp).
/// flush_line where the document buffer must hand text on or the store make room.
void flush_line_making_room(Output& out);
/// The pending line becomes the document buffer's newest text, in place. Most often the
/// buffer has room, and that only moves the line's start.
/// After flush_line and text put into the document buffer past the pending line: nothing
/// on the pending line is glued to text before it any more.
inline void forget_glued_text(Output& out) { out.glued.run_column = -1; }

inline void flush_line(Output& out) {
  const int n = out.line_fill;
  if (n == 0) return;
  if (out.document_fill + n > DOCUMENT_FILL_LIMIT ||
      out.window_start + static_cast<std::size_t>(out.document_fill + n) > DOCUMENT_STORE_SIZE) {
    flush_line_making_room(out);
    return;
  }
  out.document_fill += n;
  out.line += n;
  out.line_fill = 0;
}
void doc_write(Output& out, const char* text, std::size_t n);
/// doc_write with no text: everything held goes to the sink.
void doc_write_all(Output& out);
void doc_put_char(Output& out, char c);
void doc_put_raw(Output& out, std::string_view text);
bool drop_empty_paragraph(Output& out);
/// Whether the output so far ends in an empty line.
bool output_ends_in_empty_line(const Output& out);
/// Whether nothing has been written yet, the pending line apart.
inline bool nothing_written(const Output& out) { return out.document_fill == 0; }

// Word filling and indentation (filler.cpp).
void put_text(Output& out, std::string_view s);
/// put_text for a text known to hold no line feed, such as a token of running text or a
/// normalised tag: the same output without looking for one.
void put_text_without_line_feeds(Output& out, std::string_view s);
/// put_text_without_line_feeds for a tag in which a space inside a quoted attribute value
/// (from a quote that directly follows "=" to the same quote again) is no break point. A
/// line feed that such a value keeps with -p is copied as put_copied_text copies one:
/// the line goes on from the value's last line, and is measured from there.
void put_tag_keeping_quoted_values(Output& out, std::string_view tag);
/// put_text for a text that is one word however many spaces it holds: none of them is a
/// break point, at the width or before it. Its line feeds, as in a comment of several
/// lines, are copied as put_copied_text copies them.
void put_unbreakable(Output& out, std::string_view text);
/// Text copied as it stands into the running text, such as a TEXTAREA's content: it
/// goes on after the pending line with no break and nothing trimmed or added. Its lines
/// up to its last line feed go into the document buffer; its last line stays pending,
/// at column 0, and the line goes on after it. With preserve, the text glued to the
/// line moves to a new line first where the copy's first line would pass the width.
void put_copied_text(Output& out, std::string_view text);
/// memcpy for the short texts of running text (words, entity references, most tags), in
/// two overlapping moves that read and write only the n bytes, without a library call.
inline void copy_short(char* to, const char* from, std::size_t n) {
  // Shortest first: most words and entity references take two tests.
  if (n < 4) {
    if (n >= 2) {
      std::uint16_t head, tail;
      std::memcpy(&head, from, 2);
      std::memcpy(&tail, from + n - 2, 2);
      std::memcpy(to, &head, 2);
      std::memcpy(to + n - 2, &tail, 2);
    } else if (n == 1) {
      to[0] = from[0];
    }
  } else if (n <= 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else {
    std::memcpy(to, from, n);
  }
}

/// put_word where the word does not simply go on after text on the line.
void fill_word(Output& out, std::string_view word);
/// With preserve, a word that goes on the line after a space starts the text glued
/// to the line.
inline void note_word_after_space(Output& out) {
  const int fill = out.line_fill;
  if (fill <= text_column(out) || (out.line[fill - 1] != ' ' && out.line[fill - 1] != '\t')) return;
  out.glued.note_run(fill, out.indent_column);
}
/// put_text for one word: a text without spaces or line feeds, such as a text token.
/// Most words go on an indented line that has room for them: then filling is one copy
/// (the width is far below the handover length).
inline void put_word(Output& out, std::string_view word) {
  const std::int64_t fill_after = out.line_fill + static_cast<std::int64_t>(word.size());
  if (out.line_fill >= out.indent_column && fill_after <= out.line_width) {
    if (out.preserve) [[unlikely]]
      note_word_after_space(out);
    copy_short(out.line + out.line_fill, word.data(), word.size());
    out.line_fill = static_cast<int>(fill_after);
    check_glued_text(out);
    return;
  }
  fill_word(out, word);
}
void put_space(Output& out);
/// A punctuation mark, appended where the line stands: it never moves to a new line by
/// itself, but with preserve one after a space starts the text glued to the line,
/// and one glued to the line moves with it.
void put_mark(Output& out, char c);
/// put_space after a word, where it only appends: the line holds text past the
/// indentation, ends below the width and in no blank (so trimming it to the indentation
/// would change nothing). False, with nothing written, anywhere else.
inline bool append_space_after_word(Output& out) {
  const int fill = out.line_fill;
  if (fill <= out.indent_column || fill >= out.line_width) return false;
  const char last = out.line[fill - 1];
  if (last == ' ' || last == '\t' || last == '\r') return false;
  out.line[fill] = ' ';
  out.line_fill = fill + 1;
  return true;
}
void put_indent(Output& out);
/// put_indent_if_short for a line that holds something (blanks, or text shorter than
/// the indentation) or goes on from text handed on.
void indent_line_not_empty(Output& out);
/// A line that holds less than its indentation gets it, as text that starts a line does;
/// with preserve, one that holds text (a tag glued to what follows) is aligned to end there.
inline void put_indent_if_short(Output& out) {
  if (out.line_fill >= text_column(out)) return;
  if (out.line_fill > 0 || out.glued.line_handed_over) {
    indent_line_not_empty(out);
    return;
  }
  // Most often the line is empty: its indentation is one copy (it stops short of the width).
  write_spaces(out.line, static_cast<std::size_t>(out.indent_column));
  out.line_fill = static_cast<int>(out.indent_column);
}
void trim_to_indent(Output& out);

// The sink (sink.cpp).
/// Writes to the sink; a failed write ends the run (status 2).
void sink_write(Output& out, const char* data, std::size_t n);
/// Writes out the released text that the store still holds, but not the document
/// buffer; false when a write failed.
bool write_released_output(Output& out);

}  // namespace tagfold
