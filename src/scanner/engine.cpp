// The scanner engine: one growing input buffer over the run's input, the end of each
// input handed to the feed, read-ahead (input) with one byte of push-back (unput), and
// the one count of input lines.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>

#include "common/char_class.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

namespace {

/// The line feeds of a match; tags hold few, so they are found rather than counted.
void count_match_lines(Scanner& scanner, const char* p, std::size_t n) {
  const char* end = p + n;
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
    ++scanner.line_number;
    ++p;
  }
}

void forget_lookahead(Scanner& scanner) {
  scanner.next_close_angle = -1;
  scanner.close_angle_searched_to = 0;
  scanner.close_angle_far = FarLookahead{};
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

/// Empties the buffer for the next input.
void start_buffer(Scanner& scanner) {
  scanner.held = 0;
  scanner.position = 0;
  scanner.stream_ended = false;
  scanner.input_read = 0;
  scanner.reads_at_offsets = true;
  scanner.buffer[0] = scanner.buffer[1] = '\0';
  forget_lookahead(scanner);
}

/// Moves the bytes from offset `from` on to the front of the buffer.
void move_to_front(Scanner& scanner, std::int64_t from) {
  if (from == 0) return;
  std::memmove(scanner.buffer, scanner.buffer + from, static_cast<std::size_t>(scanner.held - from + 2));
  scanner.held -= from;
  scanner.position -= from;
  scanner.next_close_angle = scanner.next_close_angle >= from ? scanner.next_close_angle - from : -1;
  scanner.close_angle_searched_to = std::max<std::int64_t>(0, scanner.close_angle_searched_to - from);
  for (Lookahead* lookahead : {&scanner.comment_end, &scanner.script_end, &scanner.style_end})
    shift_lookahead(*lookahead, from);
}

void grow_buffer(Scanner& scanner) {
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max() - 2;
  std::int64_t capacity = scanner.capacity;
  std::int64_t grown = capacity <= largest / 2 ? capacity * 2 : capacity + capacity / 8;
  if (grown <= capacity) scanner_fatal(scanner, "fatal error - scanner input buffer overflow");
  void* storage = std::realloc(scanner.buffer, static_cast<std::size_t>(grown + 2));
  if (storage == nullptr) scanner_fatal(scanner, "fatal error - scanner input buffer overflow");
  scanner.buffer = static_cast<char*>(storage);
  scanner.capacity = grown;
}

/// Another input follows once the feed has moved on to it.
bool next_file(Scanner& scanner) {
  start_buffer(scanner);
  if (!scanner.feed->next_input()) return false;
  scanner.line_number = 1;
  return true;
}

}  // namespace

Scanner::~Scanner() {
  std::free(buffer);
  std::free(far_block);
}

void start_scanner(Scanner& scanner) {
  scanner.capacity = INITIAL_BUFFER_CAPACITY;
  scanner.buffer = static_cast<char*>(std::malloc(static_cast<std::size_t>(scanner.capacity + 2)));
  if (scanner.buffer == nullptr) scanner_fatal(scanner, "out of dynamic memory in yy_create_buffer()");
  start_buffer(scanner);
}

void scanner_fatal(Scanner& scanner, const char* message) {
  std::string line = message;
  line += '\n';
  write_error(*scanner.diagnostics, line);
  end_run(*scanner.diagnostics, 2);
}

bool refill(Scanner& scanner) {
  if (scanner.stream_ended) return false;
  move_to_front(scanner, scanner.position);
  std::int64_t room = scanner.capacity - scanner.held - 1;
  while (room <= 0) {
    grow_buffer(scanner);
    room = scanner.capacity - scanner.held - 1;
  }
  std::int64_t wanted = std::min(room, MAX_READ_SIZE);
  std::int64_t got = scanner.feed->read(scanner.buffer + scanner.held, wanted);
  if (got < 0) scanner_fatal(scanner, "input in flex scanner failed");
  scanner.held += got;
  scanner.input_read += got;
  scanner.buffer[scanner.held] = scanner.buffer[scanner.held + 1] = '\0';
  if (got == 0) {
    scanner.stream_ended = true;
    return false;
  }
  return true;
}

bool searches_past_held(const Scanner& scanner) {
  return scanner.reads_at_offsets && scanner.held - scanner.position >= FAR_SEARCH_AFTER;
}

std::int64_t read_far_block(Scanner& scanner, std::int64_t offset) {
  if (scanner.far_block == nullptr) {
    scanner.far_block = static_cast<char*>(std::malloc(static_cast<std::size_t>(FAR_SEARCH_BLOCK)));
    // Without the block the search reads on as usual.
    if (scanner.far_block == nullptr) scanner.reads_at_offsets = false;
  }
  std::int64_t got = -1;
  if (scanner.reads_at_offsets) got = scanner.feed->read_at(scanner.far_block, FAR_SEARCH_BLOCK, offset);
  if (got < 0 || got > FAR_SEARCH_BLOCK) {
    scanner.reads_at_offsets = false;
    return -1;
  }
  return got;
}

int peek_byte_reading(Scanner& scanner, std::int64_t k) {
  while (scanner.position + k >= scanner.held) {
    if (!refill(scanner)) return -1;
  }
  return static_cast<unsigned char>(scanner.buffer[scanner.position + k]);
}

void take_match(Scanner& scanner, const Match& match) {
  const std::int64_t k = match.length;
  if (k <= 0 || scanner.position + k > scanner.held)
    scanner_fatal(scanner, "fatal flex scanner internal error--end of buffer missed");
  scanner.yytext = scanner.buffer + scanner.position;
  scanner.yyleng = static_cast<std::size_t>(k);
  scanner.position += k;
  if (match.line_feeds == Match::LineFeeds::one) {
    ++scanner.line_number;
  } else if (match.line_feeds == Match::LineFeeds::some) {
    count_match_lines(scanner, scanner.yytext, scanner.yyleng);
  }
}

bool ready_next_token(Scanner& scanner) {
  for (;;) {
    if (scanner.position < scanner.held) return true;
    if (!scanner.input_exhausted && refill(scanner)) return true;
    if (!next_file(scanner)) return false;
    scanner.input_exhausted = false;
  }
}

int input(Scanner& scanner) {
  for (;;) {
    if (scanner.position < scanner.held) {
      const char c = scanner.buffer[scanner.position++];
      // Counted as it is read: at the start of the next input the count begins anew.
      if (c == '\n') ++scanner.line_number;
      return static_cast<unsigned char>(c);
    }
    if (scanner.input_exhausted) return -1;
    // The match and the bytes already returned are given up: nothing is unfinished.
    if (refill(scanner)) continue;
    if (scanner.position != scanner.held) scanner_fatal(scanner, "unexpected last match in input()");
    if (!next_file(scanner)) {
      scanner.input_exhausted = true;
      return -1;
    }
  }
}

std::string_view input_held(const Scanner& scanner) {
  return {scanner.buffer + scanner.position, static_cast<std::size_t>(scanner.held - scanner.position)};
}

void input_skip(Scanner& scanner, std::size_t n) {
  const char* from = scanner.buffer + scanner.position;
  scanner.line_number += static_cast<std::int64_t>(std::count(from, from + n, '\n'));
  scanner.position += static_cast<std::int64_t>(n);
}

std::int64_t skip_white_space(Scanner& scanner) {
  std::int64_t line_feeds = 0;
  for (;;) {
    // White space already read in is passed over in place; input() reads on past it.
    std::int64_t i = scanner.position;
    const std::int64_t end = scanner.held;
    std::int64_t held_line_feeds = 0;
    while (i < end && char_class::is_white_space(scanner.buffer[i])) {
      if (scanner.buffer[i] == '\n') ++held_line_feeds;
      ++i;
    }
    scanner.position = i;
    // Counted before reading on: at the start of the next input the count begins anew.
    scanner.line_number += held_line_feeds;
    line_feeds += held_line_feeds;
    if (i < end) break;
    const int c = input(scanner);
    if (c < 0) break;
    if (!char_class::is_white_space(c)) {
      unput(scanner, c);
      break;
    }
    if (c == '\n') ++line_feeds;
  }
  return line_feeds;
}

void unput(Scanner& scanner, int c) {
  if (scanner.position < 1) {
    // No room before the position: move the data to the far end of the storage.
    std::int64_t gap = scanner.capacity - scanner.held;
    if (gap < 1) scanner_fatal(scanner, "flex scanner push-back overflow");
    std::memmove(scanner.buffer + gap, scanner.buffer, static_cast<std::size_t>(scanner.held + 2));
    scanner.position += gap;
    scanner.held += gap;
    forget_lookahead(scanner);
  }
  char byte = static_cast<char>(c);
  --scanner.position;
  if (scanner.buffer[scanner.position] != byte) forget_lookahead(scanner);
  scanner.buffer[scanner.position] = byte;
}

std::string_view current_token(const Scanner& scanner) { return {scanner.yytext, scanner.yyleng}; }

}  // namespace tagfold
