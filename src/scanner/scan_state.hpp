// The scanner's own state, seen only by its files: the one input buffer over the current
// input, what the searches ahead of the current match have learned, and the one count of
// input lines; with the engine's operations on it that the rules and searches share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "scanner/script_data.hpp"

namespace tagfold {

class InputFeed;
struct Diagnostics;

/// The most asked of one read of a file or a pipe: a pipe's buffer, so that a read
/// of a pipe that has kept up empties it, and few system calls for a file. A terminal
/// still gives a line a read (its source reads up to the line feed).
inline constexpr std::int64_t MAX_READ_SIZE = 65536;
/// Room for a whole read after the unfinished token moved to the front. Only the pages
/// that a read reaches are touched, so the resident memory is about one read.
inline constexpr std::int64_t INITIAL_BUFFER_CAPACITY = 2 * MAX_READ_SIZE;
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
  ScriptDataReader script_data;  ///< a SCRIPT's: its reading up to searched_to
  FarLookahead far;
};

/// What a search for one byte has learned in the current file (buffer offsets): none
/// stands in [from, to), and one at `to` when found. A search from an offset in that
/// stretch goes on from its end.
struct ByteLookahead {
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool found = false;
  FarLookahead far;
};

/// One for each text the rules search ahead for. The buffer moves them along with the
/// bytes, and forgets them where the bytes change.
struct Lookaheads {
  Lookahead close_angle;  ///< the ">" that ends every tag (only found is kept of a find)
  /// The closing quote of an attribute value that holds a ">", one for each quote, and
  /// the ">" after it
  ByteLookahead double_quote;
  ByteLookahead single_quote;
  ByteLookahead close_angle_after_quote;
  Lookahead comment_end;  ///< the "-->" that ends a comment
  Lookahead cdata_end;    ///< the "]]>" that ends a CDATA section
  /// The end tags of the elements copied as they stand, one each: SCRIPT, STYLE and
  /// TEXTAREA; NOSCRIPT, TEMPLATE and NOFRAMES where the head's content is expected;
  /// with -p NOSCRIPT, NOFRAMES, NOEMBED and IFRAME elsewhere but in SVG and MathML.
  Lookahead script_end;
  Lookahead style_end;
  Lookahead textarea_end;
  Lookahead noscript_end;
  Lookahead template_end;
  Lookahead noframes_end;
  Lookahead noembed_end;
  Lookahead iframe_end;
};

/// What the rules read: markup, or the content of an open TITLE, which is text up to its
/// end tag (every other "<" a bare character), with or without its comments.
enum class TitleContent : unsigned char { markup, text, text_and_comments };

struct Element;  // a row of the element table (tag_names.hpp)

/// How a tag's name ends: at the end of the name ("<B>", "<B HREF>"), at a "/"
/// ("<BR/>"), or at a byte that makes it the start of another name ("<DIV-X>").
enum class NameEnd : unsigned char { whole, slash, longer };

/// A tag's name as the element table knows it: its row (null for a name not in the
/// table, and for a token that is no tag), and how the name ends.
struct NamedElement {
  const Element* element = nullptr;
  NameEnd end = NameEnd::longer;
};

struct ScanState {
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

  Lookaheads lookahead;  ///< in the current file

  /// With -p, a tag the current file ends inside and the rest of that file, held until
  /// it is known whether another input follows (hold_unfinished_tail).
  std::string unfinished_tail;
  std::int64_t unfinished_tail_line = 1;
  /// The held tail is being read again as the end of its file, as text: the next input
  /// is already open, and nothing of it has been read.
  bool replaying_tail = false;

  /// Whether the markup expects the head's content next, where a NOSCRIPT or TEMPLATE
  /// element is copied as it stands; asked only where a start tag of one is met, with
  /// head_content_context. Null: never.
  bool (*head_content_expected)(const void* context) = nullptr;
  const void* head_content_context = nullptr;
  /// Whether the markup is inside SVG or MathML, where "<![CDATA[" begins a CDATA
  /// section, which ends at "]]>", and no element is copied as text as -p reads it
  /// elsewhere; asked only where one of those is met, with foreign_content_context.
  /// Null: never.
  bool (*in_foreign_content)(const void* context) = nullptr;
  const void* foreign_content_context = nullptr;
  TitleContent title_content = TitleContent::markup;
  /// The current match's name, read once by the rules where it is a tag.
  NamedElement named = {};
  /// Whether the rules read as a browser does where the classic rules differ (-p): a
  /// "<!--" with no end in the rest of its file is a comment_start, and NOSCRIPT,
  /// NOEMBED, NOFRAMES and IFRAME are copied as they stand outside the head as well,
  /// but for inside SVG and MathML.
  bool reads_as_browser = false;

  ScanState() = default;
  ScanState(const ScanState&) = delete;
  ScanState& operator=(const ScanState&) = delete;
  ~ScanState();
};

/// peek_byte for a byte not yet held: reads more input for it.
int peek_byte_reading(ScanState& state, std::int64_t k);
/// The byte k places after the start of the current match, reading more input as
/// needed; -1 past the end of the current file. Inline, as the rules look at a byte or
/// two after most "<".
inline int peek_byte(ScanState& state, std::int64_t k) {
  if (state.position + k < state.held) return static_cast<unsigned char>(state.buffer[state.position + k]);
  return peek_byte_reading(state, k);
}
/// Refills for an unfinished token; false when the file has no more bytes.
bool refill(ScanState& state);
/// The offset in the current input of buffer offset i.
inline std::int64_t input_offset(const ScanState& state, std::int64_t i) { return state.input_read - state.held + i; }
/// Whether a search that has looked at every byte held in vain should go on past them.
bool searches_past_held(const ScanState& state);
/// Up to FAR_SEARCH_BLOCK bytes of the current input from `offset` into far_block,
/// kept nowhere else: the count, short of the block at the end of the input, or -1
/// when the input cannot be read at an offset.
std::int64_t read_far_block(ScanState& state, std::int64_t offset);

}  // namespace tagfold
