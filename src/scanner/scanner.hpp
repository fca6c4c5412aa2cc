// Lexical analysis: the engine that holds the input and counts its lines, and the ordered
// token rules that cut it into matches and name the action of each.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/diagnostics.hpp"

namespace tagfold {

inline constexpr std::int64_t INITIAL_BUFFER_CAPACITY = 16384;
inline constexpr std::int64_t MAX_READ_SIZE = 8192;
/// A search that has read this far ahead of the current match without a find goes on
/// past the bytes held, where the input can be read at an offset, rather than hold more.
inline constexpr std::int64_t FAR_SEARCH_AFTER = 65536;
/// The block a search past the bytes held reads into; it keeps nothing it reads.
inline constexpr std::int64_t FAR_SEARCH_BLOCK = 65536;

/// What a search past the bytes held has learned, in offsets from the start of the
/// current input. Nothing it reads is kept, so a find only says that reading on is
/// worth it: the text is found again in the bytes held, as the input then reads.
struct FarLookahead {
  std::int64_t found_end = -1;  ///< the text stood before here: read on to it
  /// The text stood nowhere from the end of the bytes held then up to here, the end
  /// of the input.
  std::int64_t absent_to = -1;
};

/// What a search ahead of the current match has learned in the current file (buffer
/// offsets): where the text it looks for stands, or that it stands nowhere before
/// searched_to. A later search starts where the last one stopped.
struct Lookahead {
  std::int64_t found = -1;      ///< the start of the text found, or -1
  std::int64_t found_end = -1;  ///< just after it
  std::int64_t searched_to = 0;
  FarLookahead far;
};

/// What the scanner reads: the current input a block at a time, and the move to the next.
class InputFeed {
 public:
  /// Up to size bytes; 0 at the end of the input, -1 on a read error.
  virtual std::int64_t read(char* destination, std::int64_t size) = 0;
  /// Up to size bytes of the current input from `offset` bytes after its start, without
  /// moving on; a count short of size at its end; -1 when it cannot be read at an offset.
  virtual std::int64_t read_at(char* destination, std::int64_t size, std::int64_t offset) = 0;
  /// Moves to the next input at the end of one; false when none follows. Line numbers
  /// start again at 1 when one does.
  virtual bool next_input() = 0;

 protected:
  ~InputFeed() = default;
};

/// What the rules make of a match: the kind of token, which names its markup handler.
enum class Action : unsigned char {
  bare_character,  ///< a special character standing alone, written as its entity reference
  comment,
  doctype,
  list,
  list_header,
  list_item,
  container_tag,
  body,
  heading,
  head,
  html,
  paragraph,
  title,
  phrase_tag,
  math_tag,
  line_break,
  inline_tag,
  body_empty_tag,
  empty_tag,
  link,
  verbatim,
  script_or_style,
  /// A SCRIPT or STYLE start tag whose end tag is not in the rest of its file.
  script_or_style_start,
  unknown_tag,
  punctuation,
  text,
  running_text,  ///< words with one space between each, as far as the bytes held show
  /// "<" and double quotes that no ">" follows anywhere in the input, and the words glued
  /// between them, as far as the bytes held show
  glued_text,
  spaces,
  control_space,
  newline,
};
inline constexpr std::size_t ACTION_COUNT = static_cast<std::size_t>(Action::newline) + 1;

struct Scanner {
  InputFeed* feed = nullptr;
  Diagnostics* diagnostics = nullptr;  ///< where fatal messages go
  std::int64_t line_number = 1;        ///< of the current input: the one count of input lines

  // The one input buffer; storage is capacity + 2 bytes, two NULs after the data.
  char* buffer = nullptr;
  std::int64_t capacity = 0;
  std::int64_t held = 0;      ///< bytes of input in the buffer
  std::int64_t position = 0;  ///< where the next match starts, or input() reads next
  bool stream_ended = false;  ///< the file ended while a token was unfinished
  bool input_exhausted = false;
  std::int64_t input_read = 0;   ///< bytes read of the current input: buffer[held] stands there
  bool reads_at_offsets = true;  ///< until read_at has said no for the current input
  char* far_block = nullptr;     ///< FAR_SEARCH_BLOCK bytes, made by the first search past held

  // What the search for ">" has learned in the current file (buffer offsets).
  std::int64_t next_close_angle = -1;  ///< a ">" at or after the current "<", or -1
  std::int64_t close_angle_searched_to = 0;
  FarLookahead close_angle_far;
  // The same for the "-->" that ends a comment and for the end tags of SCRIPT and STYLE.
  Lookahead comment_end;
  Lookahead script_end;
  Lookahead style_end;

  // The current match. A NUL inside it is an ordinary byte: handlers use yyleng.
  char* yytext = nullptr;
  std::size_t yyleng = 0;

  Scanner() = default;
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;
  ~Scanner();
};

/// Makes the input buffer, before the first token.
void start_scanner(Scanner& scanner);
int input(Scanner& scanner);
void unput(Scanner& scanner, int c);
/// The bytes that input() would return next without reading more, for a reader that
/// takes them a run at a time; input_skip moves past some of them.
std::string_view input_held(const Scanner& scanner);
void input_skip(Scanner& scanner, std::size_t n);
std::string_view current_token(const Scanner& scanner);
/// Reads past white space, into the next input if need be; returns the line feeds passed.
std::int64_t skip_white_space(Scanner& scanner);
[[noreturn]] void scanner_fatal(Scanner& scanner, const char* message);

/// What the rules make of the input at the current position. Small enough to be
/// returned in registers.
struct Match {
  std::int64_t length;
  Action action;
  /// Its line feeds as input lines: none, the match alone (a line feed) or a search (a tag).
  enum class LineFeeds : unsigned char { none, one, some } line_feeds;
};
/// The longest match at the current position (reading more input as needed).
Match find_match(Scanner& scanner);

// Engine internals shared with the rules.
/// peek_byte for a byte not yet held: reads more input for it.
int peek_byte_reading(Scanner& scanner, std::int64_t k);
/// The byte k places after the start of the current match, reading more input as
/// needed; -1 past the end of the current file. Inline, as the rules look at a byte or
/// two after most "<".
inline int peek_byte(Scanner& scanner, std::int64_t k) {
  if (scanner.position + k < scanner.held) return static_cast<unsigned char>(scanner.buffer[scanner.position + k]);
  return peek_byte_reading(scanner, k);
}
/// Refills for an unfinished token; false when the file has no more bytes.
bool refill(Scanner& scanner);
/// The offset in the current input of buffer offset i.
inline std::int64_t input_offset(const Scanner& scanner, std::int64_t i) {
  return scanner.input_read - scanner.held + i;
}
/// Whether a search that has looked at every byte held in vain should go on past them.
bool searches_past_held(const Scanner& scanner);
/// Up to FAR_SEARCH_BLOCK bytes of the current input from `offset` into far_block,
/// kept nowhere else: the count, short of the block at the end of the input, or -1
/// when the input cannot be read at an offset.
std::int64_t read_far_block(Scanner& scanner, std::int64_t offset);
/// Makes the match the current one and moves past it.
void take_match(Scanner& scanner, const Match& match);
/// At the start of a token with nothing held: reads more, or ends the file.
/// Returns false when no input is left at all.
bool ready_next_token(Scanner& scanner);

}  // namespace tagfold
