// The scanner engine: one growing input buffer over standard input, the end of each
// input file handed to yywrap, and read-ahead (input) with one byte of push-back (unput).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>

#include "driver/diagnostics.hpp"
#include "driver/driver.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

ScannerState scanner;

namespace {

void forget_lookahead() {
  scanner.next_close_angle = -1;
  scanner.close_angle_searched_to = 0;
  scanner.comment_end = scanner.script_end = scanner.style_end = Lookahead{};
}

void shift_lookahead(Lookahead& lookahead, std::int64_t from) {
  if (lookahead.found >= from) {
    lookahead.found -= from;
    lookahead.found_end -= from;
  } else {
    lookahead.found = lookahead.found_end = -1;
  }
  lookahead.searched_to = std::max<std::int64_t>(0, lookahead.searched_to - from);
}

/// Empties the buffer and starts it again on standard input.
void start_buffer() {
  scanner.held = 0;
  scanner.position = 0;
  scanner.stream_ended = false;
  scanner.buffer[0] = scanner.buffer[1] = '\0';
  forget_lookahead();
}

void create_buffer() {
  scanner.capacity = INITIAL_BUFFER_CAPACITY;
  scanner.buffer = static_cast<char*>(std::malloc(static_cast<std::size_t>(scanner.capacity + 2)));
  if (scanner.buffer == nullptr) scanner_fatal("out of dynamic memory in yy_create_buffer()");
  start_buffer();
  scanner.interactive = standard_input_is_terminal();
}

/// Moves the bytes from offset `from` on to the front of the buffer.
void move_to_front(std::int64_t from) {
  if (from == 0) return;
  std::memmove(scanner.buffer, scanner.buffer + from, static_cast<std::size_t>(scanner.held - from + 2));
  scanner.held -= from;
  scanner.position -= from;
  scanner.next_close_angle = scanner.next_close_angle >= from ? scanner.next_close_angle - from : -1;
  scanner.close_angle_searched_to = std::max<std::int64_t>(0, scanner.close_angle_searched_to - from);
  for (Lookahead* lookahead : {&scanner.comment_end, &scanner.script_end, &scanner.style_end})
    shift_lookahead(*lookahead, from);
}

void grow_buffer() {
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max() - 2;
  std::int64_t capacity = scanner.capacity;
  std::int64_t grown = capacity <= largest / 2 ? capacity * 2 : capacity + capacity / 8;
  if (grown <= capacity) scanner_fatal("fatal error - scanner input buffer overflow");
  void* storage = std::realloc(scanner.buffer, static_cast<std::size_t>(grown + 2));
  if (storage == nullptr) scanner_fatal("fatal error - scanner input buffer overflow");
  scanner.buffer = static_cast<char*>(storage);
  scanner.capacity = grown;
}

/// Another file follows on standard input once yywrap has returned 0.
bool next_file() {
  start_buffer();
  if (yywrap() != 0) return false;
  scanner.interactive = standard_input_is_terminal();
  return true;
}

}  // namespace

void scanner_fatal(const char* message) {
  std::string line = message;
  line += '\n';
  write_error(line);
  throw ExitRequest{2};
}

bool refill() {
  if (scanner.stream_ended) return false;
  move_to_front(scanner.position);
  std::int64_t room = scanner.capacity - scanner.held - 1;
  while (room <= 0) {
    grow_buffer();
    room = scanner.capacity - scanner.held - 1;
  }
  std::int64_t wanted = std::min(room, MAX_READ_SIZE);
  std::int64_t got = read_standard_input(scanner.buffer + scanner.held, wanted, scanner.interactive);
  if (got < 0) scanner_fatal("input in flex scanner failed");
  scanner.held += got;
  scanner.buffer[scanner.held] = scanner.buffer[scanner.held + 1] = '\0';
  if (got == 0) {
    scanner.stream_ended = true;
    return false;
  }
  return true;
}

int peek_byte(std::int64_t k) {
  while (scanner.position + k >= scanner.held) {
    if (!refill()) return -1;
  }
  return static_cast<unsigned char>(scanner.buffer[scanner.position + k]);
}

void take_match(std::int64_t k) {
  if (k <= 0 || scanner.position + k > scanner.held)
    scanner_fatal("fatal flex scanner internal error--end of buffer missed");
  scanner.yytext = scanner.buffer + scanner.position;
  scanner.yyleng = static_cast<std::size_t>(k);
  scanner.yytext_cleared = false;
  scanner.yytext_normalised = false;
  scanner.position += k;
}

bool ready_next_token() {
  for (;;) {
    if (scanner.position < scanner.held) return true;
    if (!scanner.input_exhausted && refill()) return true;
    if (!next_file()) return false;
    scanner.input_exhausted = false;
  }
}

int yylex() {
  if (scanner.buffer == nullptr) create_buffer();
  while (ready_next_token()) match_token();
  return 0;
}

int input() {
  for (;;) {
    if (scanner.position < scanner.held)
      return static_cast<unsigned char>(scanner.buffer[scanner.position++]);
    if (scanner.input_exhausted) return -1;
    // The match and the bytes already returned are given up: nothing is unfinished.
    if (refill()) continue;
    if (scanner.position != scanner.held) scanner_fatal("unexpected last match in input()");
    if (!next_file()) {
      scanner.input_exhausted = true;
      return -1;
    }
  }
}

std::string_view input_held() {
  return {scanner.buffer + scanner.position, static_cast<std::size_t>(scanner.held - scanner.position)};
}

void input_skip(std::size_t n) { scanner.position += static_cast<std::int64_t>(n); }

void unput(int c) {
  if (scanner.position < 1) {
    // No room before the position: move the data to the far end of the storage.
    std::int64_t gap = scanner.capacity - scanner.held;
    if (gap < 1) scanner_fatal("flex scanner push-back overflow");
    std::memmove(scanner.buffer + gap, scanner.buffer, static_cast<std::size_t>(scanner.held + 2));
    scanner.position += gap;
    scanner.held += gap;
    forget_lookahead();
  }
  char byte = static_cast<char>(c);
  --scanner.position;
  if (scanner.buffer[scanner.position] != byte) forget_lookahead();
  scanner.buffer[scanner.position] = byte;
}

void count_newlines() {
  const char* p = scanner.yytext;
  const char* end = p + scanner.yyleng;
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
    ++driver.line_number;
    ++p;
  }
}

std::string_view current_token() { return {scanner.yytext, scanner.yyleng}; }

void reset_scanner() {
  std::free(scanner.buffer);
  scanner = ScannerState{};
  reset_input_source();
}

}  // namespace tagfold
