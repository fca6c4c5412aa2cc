// Lexical analysis: the scanner reads the run's inputs one after another and cuts them
// into tokens, each named by the action of the rule that matched it. Markup reads the
// current token, rewrites it in place, and reads on past it where content is copied as
// it stands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/diagnostics.hpp"
#include "scanner/scan_state.hpp"

namespace tagfold {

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
  /// The input next_input moved to is read from now on. The scanner tells it after it
  /// has read again the tail it held of the input before (Scanner::hold_unfinished_tail),
  /// so that the tail is read with that input's settings.
  virtual void input_opened() {}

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
  /// Where the rules read as a browser does, a "<!--" with no end in the rest of its file:
  /// its "<" alone (elsewhere a bare_character); inside SVG or MathML, a "<![CDATA[" with
  /// no "]]>" in the rest of its file.
  comment_start,
  /// Where the rules read as a browser does, a "<!", "<?", or "</" before a byte that
  /// begins no name, with no ">" in the rest of its file: its "<" alone (elsewhere glued
  /// or bare text). A browser reads the rest of the file as one comment.
  bogus_comment_start,
  /// Where the rules read as a browser does, a "<" or "</" before a letter with no ">" in
  /// the rest of its file: its "<" alone. A browser drops the tag the input ends inside.
  unfinished_tag,
  /// A SCRIPT or STYLE start tag whose end tag is not in the rest of its file.
  script_or_style_start,
  /// A TEXTAREA element with its end tag, one token.
  textarea,
  /// A TEXTAREA start tag whose end tag is not in the rest of its file.
  textarea_start,
  /// With -p, NOSCRIPT, NOEMBED, NOFRAMES or IFRAME outside the head, SVG and MathML
  /// with its end tag, one token: a browser reads its content as text.
  copied_in_text,
  /// With -p, the start tag of an element copied as it stands other than SCRIPT, STYLE
  /// and TEXTAREA, with no end tag in the rest of its file.
  copied_start,
  /// A NOSCRIPT or TEMPLATE element with its end tag, one token, where the markup expects
  /// the head's content (elsewhere, or with no end tag in the rest of its file, the start
  /// tag is an unknown_tag).
  noscript_or_template,
  /// FRAMESET, which takes the place of BODY where it comes first
  frameset,
  noframes,
  /// SVG, and MATH: the start of foreign content, whose tags all stand in the text
  foreign_root,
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

/// The run's one scanner: its inputs one after another, a token at a time.
class Scanner {
 public:
  /// Reads what feed gives; fatal errors are reported to diagnostics, whose reports
  /// name the line of the input this scanner has reached.
  Scanner(InputFeed& feed, Diagnostics& diagnostics);
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  /// Makes the input buffer, before the first token; once.
  void start();
  /// Takes the longest match at the current position (reading more input as needed) as
  /// the current token, and moves past it; false when no input is left at all.
  bool next_token();
  /// What the rules make of the current token.
  Action action() const { return action_; }
  /// The current token's row of the element table, where it is a tag of a known name,
  /// and how its name ends; read by the rules as they matched it.
  NamedElement named() const { return state_.named; }

  /// The current token. A NUL inside it is an ordinary byte.
  std::string_view token() const { return {token_, token_length_}; }
  /// The current token's bytes, for a handler that rewrites them in place.
  char* token_bytes() { return token_; }
  /// Keeps the first `length` bytes of the current token (no more than it has): a
  /// rewrite may shorten it.
  void shorten_token(std::size_t length) { token_length_ = length; }
  /// Of the current input, as the reading has reached it.
  std::int64_t line_number() const { return state_.line_number; }

  // Reading on past the current token, for content copied as it stands. The token's
  // bytes are given up once reading on has to read more.
  /// The next byte, or -1 when no input is left; at the end of a file, the next file's
  /// first. Line feeds are counted as they are read.
  int input();
  /// Puts one byte back before the position: input() returns it next. The count of
  /// lines stays as it is.
  void unput(int c);
  /// The bytes that input() would return next without reading more, for a reader that
  /// takes them a run at a time; input_skip moves past some of them.
  std::string_view input_held() const;
  void input_skip(std::size_t n);
  /// Reads more of the current file after the bytes held; false at its end.
  bool read_more();
  /// For an unfinished_tag: holds the token and the rest of its file. If another input
  /// follows, they are read again first, as that file's text; else they stay held.
  void hold_unfinished_tail();
  /// Whether a ">" follows the current token anywhere in its file, reading more as needed
  /// but keeping the token's bytes; true while a held tail is read again, as it was
  /// read before tails were held.
  bool close_angle_after_token();
  /// The tail hold_unfinished_tail holds at the end of all input (empty: none).
  std::string_view unfinished_tail() const { return state_.unfinished_tail; }
  /// The byte k places after the position, reading more as needed, without moving on;
  /// -1 past the end of the current file.
  int peek(std::int64_t k) { return peek_byte(state_, k); }
  /// The byte k places after the current token's end, reading more as needed but keeping
  /// the token's bytes; -1 past the end of the current file. Only before reading on.
  int peek_after_token(std::int64_t k);
  /// The name of the tag that begins right after the current token, as named() would
  /// give it, where one begins there with a letter (else none). Only before reading on.
  NamedElement peek_named_after_token();
  /// Reads past white space, into the next input if need be; returns the line feeds passed.
  std::int64_t skip_white_space();

  /// Where a NOSCRIPT or TEMPLATE start tag is met, the rules ask expected(context)
  /// whether the head's content comes next: there the element is one token.
  void ask_head_content_expected(bool (*expected)(const void* context), const void* context) {
    state_.head_content_expected = expected;
    state_.head_content_context = context;
  }
  /// Where "<![CDATA[" is met, the rules ask inside(context) whether the markup is
  /// inside SVG or MathML: there a CDATA section up to "]]>" is one comment token. So
  /// do they where -p would copy an element as text: there it is a tag like any other.
  void ask_in_foreign_content(bool (*inside)(const void* context), const void* context) {
    state_.in_foreign_content = inside;
    state_.foreign_content_context = context;
  }
  /// What the rules read inside an open TITLE, from the next match on.
  void read_title_content(TitleContent content) { state_.title_content = content; }
  /// Whether the rules read as a browser does where the classic rules differ (-p): a
  /// "<!--" with no end is a comment_start, and NOSCRIPT, NOEMBED, NOFRAMES and IFRAME
  /// outside the head, SVG and MathML are copied_in_text.
  void read_as_browser(bool as_browser) { state_.reads_as_browser = as_browser; }

 private:
  ScanState state_;
  char* token_ = nullptr;
  std::size_t token_length_ = 0;
  std::int64_t match_length_ = 0;  ///< the token's length as matched, before any shortening
  Action action_ = Action::text;
};

/// Reports an error of the scanner's own and ends the run with status 2.
[[noreturn]] void scanner_fatal(Diagnostics& diagnostics, const char* message);

}  // namespace tagfold
