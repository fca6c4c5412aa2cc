// Lexical analysis: the engine that holds the input, and the ordered token rules that
// cut it into matches and hand each one to its handler.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tagfold {

inline constexpr std::int64_t INITIAL_BUFFER_CAPACITY = 16384;
inline constexpr std::int64_t MAX_READ_SIZE = 8192;

/// What a search ahead of the current match has learned in the current file (buffer
/// offsets): where the text it looks for stands, or that it stands nowhere before
/// searched_to. A later search starts where the last one stopped.
struct Lookahead {
  std::int64_t found = -1;      ///< the start of the text found, or -1
  std::int64_t found_end = -1;  ///< just after it
  std::int64_t searched_to = 0;
};

struct ScannerState {
  // The one input buffer; storage is capacity + 2 bytes, two NULs after the data.
  char* buffer = nullptr;
  std::int64_t capacity = 0;
  std::int64_t held = 0;      ///< bytes of input in the buffer
  std::int64_t position = 0;  ///< where the next match starts, or input() reads next
  bool interactive = false;
  bool stream_ended = false;  ///< the file ended while a token was unfinished
  bool input_exhausted = false;

  // What the search for ">" has learned in the current file (buffer offsets).
  std::int64_t next_close_angle = -1;  ///< a ">" at or after the current "<", or -1
  std::int64_t close_angle_searched_to = 0;
  // The same for the "-->" that ends a comment and for the end tags of SCRIPT and STYLE.
  Lookahead comment_end;
  Lookahead script_end;
  Lookahead style_end;

  // The current match. A NUL inside it is an ordinary byte: handlers use yyleng.
  char* yytext = nullptr;
  std::size_t yyleng = 0;
  bool yytext_cleared = false;     ///< emit_token has written the match
  bool yytext_normalised = false;  ///< normalising again would change nothing
};
extern ScannerState scanner;

int yylex();
int input();
void unput(int c);
/// The bytes that input() would return next without reading more, for a reader that
/// takes them a run at a time; input_skip moves past some of them.
std::string_view input_held();
void input_skip(std::size_t n);
void count_newlines();
std::string_view current_token();
[[noreturn]] void scanner_fatal(const char* message);
void reset_scanner();

/// What the rules make of the input at the current position: the handler to call, or
/// the entity reference that stands for a bare special character.
using Handler = void (*)();
struct Match {
  Handler handler;
  std::string_view entity;
  std::int64_t length;
  bool counts_newlines;  ///< tag-like matches add their line feeds to the line number
};
/// The longest match at the current position (reading more input as needed).
Match find_match();
/// Finds the match at the current position, takes it and runs its action.
void match_token();

// Engine internals shared with the rules.
/// The byte k places after the start of the current match, reading more input as
/// needed; -1 past the end of the current file.
int peek_byte(std::int64_t k);
/// Refills for an unfinished token; false when the file has no more bytes.
bool refill();
/// Makes the next k bytes the current match and moves past them.
void take_match(std::int64_t k);
/// At the start of a token with nothing held: reads more, or ends the file.
/// Returns false when no input is left at all.
bool ready_next_token();

// Standard input (input_source.cpp).
/// Reopens standard input on a file; false when it cannot be opened (the input is then
/// empty until the next reopen).
bool reopen_standard_input(const char* name);
/// A block read (or, from a terminal, one line); -1 on a read error.
std::int64_t read_standard_input(char* destination, std::int64_t size, bool one_line);
bool standard_input_is_terminal();

/// In-process runs read named files and standard input from memory. read_size bounds
/// every read, so a test can put a read boundary anywhere.
struct MemoryInput {
  std::string standard_input;
  std::map<std::string, std::string> files;
  std::int64_t read_size = MAX_READ_SIZE;
};
void use_memory_input(const MemoryInput* files);
void reset_input_source();

}  // namespace tagfold
