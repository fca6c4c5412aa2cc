// The output engine: the pending line, the document buffer in front of standard
// output, indentation and word filling. Text is bytes; a NUL byte is an ordinary one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tagfold {

inline constexpr int LINE_BUFFER_SIZE = 2048;
/// A pending line longer than this is handed on even without a line end.
inline constexpr int LINE_HANDOVER_LENGTH = 2044;
/// The document buffer holds 4096 characters and never more than this many.
inline constexpr int DOCUMENT_FILL_LIMIT = 4095;
/// The document buffer is a window that slides along a larger store: releasing its older
/// half moves nothing, and released text is written out a store at a time.
inline constexpr std::size_t DOCUMENT_STORE_SIZE = 1 << 16;

struct OutputState {
  char line_buffer[LINE_BUFFER_SIZE];
  int line_fill = 0;
  char document_store[DOCUMENT_STORE_SIZE];
  std::size_t released_from = 0;  ///< released text not yet written starts here
  std::size_t window_start = 0;   ///< the document buffer's first character
  int document_fill = 0;
  /// The document buffer's text before this offset may hold text copied as it stands,
  /// which is never withdrawn.
  int raw_fill = 0;
};
extern OutputState output;

/// The document buffer: the most recent output, which can still be withdrawn.
inline char* document_buffer() { return output.document_store + output.window_start; }

// Pending line (line_buffer.cpp).
void put_char(char c);
void new_line();
void flush_line();
/// Drops the trailing spaces, tabs and carriage returns of the pending line, down to n.
void trim_line(std::int64_t n);
int line_length();
/// Whether the pending line holds nothing but spaces and tabs (or nothing).
bool line_is_blank();
int line_char(int k);
std::int64_t indent_column();
std::int64_t indent_column_at(std::int64_t nesting_level);
void put_spaces(std::int64_t n);

// Document buffer (document_buffer.cpp).
void doc_write(const char* text, std::size_t n);
/// doc_write with no text: everything held goes to standard output.
void doc_write_all();
void doc_put_char(char c);
void doc_put_raw(std::string_view text);
bool drop_empty_paragraph();

// Word filling and indentation (filler.cpp).
void put_text(std::string_view s);
/// put_text for one word: a text without spaces or line feeds, such as a text token.
void put_word(std::string_view word);
/// put_text for a normalised tag, which holds no line feed; with -p a space inside a quoted attribute value is no
/// break point.
void put_tag(std::string_view tag);
/// put_text for a text without line feeds that is one word however many spaces it holds:
/// none of them is a break point, at the width or before it.
void put_unbreakable(std::string_view text);
void put_space();
void put_indent();
void trim_to_indent();

// Standard output (sink.cpp).
/// Writes to standard output; a failed write reports itself and ends the run (status 2).
void sink_write(const char* data, std::size_t n);
/// Writes out the released text that the store still holds, but not the document
/// buffer; false when a write failed.
bool write_released_output();
/// In-process callers can collect standard output here instead (null: the real stream).
void capture_output(std::string* target);
void reset_output();

}  // namespace tagfold
