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
#include "scanner/lookahead.hpp"
#include "scanner/rules.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tag_names.hpp"

namespace tagfold {

namespace {

/// The line feeds of a match; tags hold few, so they are found rather than counted.
void count_match_lines(ScanState& state, const char* p, std::size_t n) {
  const char* end = p + n;
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
    ++state.line_number;
    ++p;
  }
}

void forget_lookahead(ScanState& state) { state.lookahead = Lookaheads{}; }

void shift_lookahead(Lookahead& lookahead, std::int64_t from) {
  if (lookahead.found >= from) {
    lookahead.found -= from;
    lookahead.found_end -= from;
  } else {
    lookahead.found = lookahead.found_end = -1;
  }
  lookahead.searched_to = std::max<std::int64_t>(0, lookahead.searched_to - from);
}

void shift_lookahead(ByteLookahead& lookahead, std::int64_t from) {
  if (lookahead.to < from) {
    lookahead.from = lookahead.to = 0;
    lookahead.found = false;
    return;
  }
  lookahead.from = std::max<std::int64_t>(0, lookahead.from - from);
  lookahead.to -= from;
}

/// Empties the buffer for the next input.
void start_buffer(ScanState& state) {
  state.held = 0;
  state.position = 0;
  state.stream_ended = false;
  state.input_read = 0;
  state.reads_at_offsets = true;
  state.buffer[0] = state.buffer[1] = '\0';
  forget_lookahead(state);
}

/// Moves the bytes from offset `from` on to the front of the buffer.
void move_to_front(ScanState& state, std::int64_t from) {
  if (from == 0) return;
  std::memmove(state.buffer, state.buffer + from, static_cast<std::size_t>(state.held - from + 2));
  state.held -= from;
  state.position -= from;
  Lookaheads& lookahead = state.lookahead;
  for (Lookahead* each :
       {&lookahead.close_angle, &lookahead.comment_end, &lookahead.cdata_end, &lookahead.script_end,
        &lookahead.style_end, &lookahead.textarea_end, &lookahead.noscript_end, &lookahead.template_end,
        &lookahead.noframes_end, &lookahead.noembed_end, &lookahead.iframe_end})
    shift_lookahead(*each, from);
  for (ByteLookahead* each : {&lookahead.double_quote, &lookahead.single_quote, &lookahead.close_angle_after_quote})
    shift_lookahead(*each, from);
}

void grow_buffer(ScanState& state) {
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max() - 2;
  std::int64_t capacity = state.capacity;
  std::int64_t grown = capacity <= largest / 2 ? capacity * 2 : capacity + capacity / 8;
  if (grown <= capacity) scanner_fatal(*state.diagnostics, "fatal error - scanner input buffer overflow");
  void* storage = std::realloc(state.buffer, static_cast<std::size_t>(grown + 2));
  if (storage == nullptr) scanner_fatal(*state.diagnostics, "fatal error - scanner input buffer overflow");
  state.buffer = static_cast<char*>(storage);
  state.capacity = grown;
}

/// The held tail of the file that has ended, in the buffer as the last of that file's
/// bytes: read again as text, with nothing more read or searched for past it.
void replay_unfinished_tail(ScanState& state) {
  const auto size = static_cast<std::int64_t>(state.unfinished_tail.size());
  while (state.capacity - 1 < size) grow_buffer(state);
  std::memcpy(state.buffer, state.unfinished_tail.data(), state.unfinished_tail.size());
  state.held = size;
  state.buffer[state.held] = state.buffer[state.held + 1] = '\0';
  state.stream_ended = true;
  state.reads_at_offsets = false;
  state.line_number = state.unfinished_tail_line;
  state.unfinished_tail.clear();
  state.replaying_tail = true;
}

/// Another input follows once the feed has moved on to it. A tail held from the file
/// that ended is read first, as that file's text, once another input is known to follow.
bool next_file(ScanState& state) {
  start_buffer(state);
  if (state.replaying_tail) {
    state.replaying_tail = false;  // the next input has been opened already
    state.feed->input_opened();
  } else {
    if (!state.feed->next_input()) return false;
    if (!state.unfinished_tail.empty()) {
      replay_unfinished_tail(state);
      return true;
    }
  }
  state.line_number = 1;
  return true;
}

/// At the start of a token with nothing held: reads more, or ends the file.
/// Returns false when no input is left at all.
bool ready_next_token(ScanState& state) {
  for (;;) {
    if (state.position < state.held) return true;
    if (!state.input_exhausted && refill(state)) return true;
    if (!next_file(state)) return false;
    state.input_exhausted = false;
  }
}

}  // namespace

ScanState::~ScanState() {
  std::free(buffer);
  std::free(far_block);
}

void scanner_fatal(Diagnostics& diagnostics, const char* message) {
  std::string line = message;
  line += '\n';
  write_error(diagnostics, line);
  end_run(2);
}

bool refill(ScanState& state) {
  if (state.stream_ended) return false;
  move_to_front(state, state.position);
  std::int64_t room = state.capacity - state.held - 1;
  while (room <= 0) {
    grow_buffer(state);
    room = state.capacity - state.held - 1;
  }
  std::int64_t wanted = std::min(room, MAX_READ_SIZE);
  std::int64_t got = state.feed->read(state.buffer + state.held, wanted);
  if (got < 0) scanner_fatal(*state.diagnostics, "input in flex scanner failed");
  state.held += got;
  state.input_read += got;
  state.buffer[state.held] = state.buffer[state.held + 1] = '\0';
  if (got == 0) {
    state.stream_ended = true;
    return false;
  }
  return true;
}

bool searches_past_held(const ScanState& state) {
  return state.reads_at_offsets && state.held - state.position >= FAR_SEARCH_AFTER;
}

std::int64_t read_far_block(ScanState& state, std::int64_t offset) {
  if (state.far_block == nullptr) {
    state.far_block = static_cast<char*>(std::malloc(static_cast<std::size_t>(FAR_SEARCH_BLOCK)));
    // Without the block the search reads on as usual.
    if (state.far_block == nullptr) state.reads_at_offsets = false;
  }
  std::int64_t got = -1;
  if (state.reads_at_offsets) got = state.feed->read_at(state.far_block, FAR_SEARCH_BLOCK, offset);
  if (got < 0 || got > FAR_SEARCH_BLOCK) {
    state.reads_at_offsets = false;
    return -1;
  }
  return got;
}

int peek_byte_reading(ScanState& state, std::int64_t k) {
  while (state.position + k >= state.held) {
    if (!refill(state)) return -1;
  }
  return static_cast<unsigned char>(state.buffer[state.position + k]);
}

Scanner::Scanner(InputFeed& feed, Diagnostics& diagnostics) {
  state_.feed = &feed;
  state_.diagnostics = &diagnostics;
  diagnostics.line_number = &state_.line_number;
}

void Scanner::start() {
  if (state_.buffer != nullptr) return;
  state_.capacity = INITIAL_BUFFER_CAPACITY;
  state_.buffer = static_cast<char*>(std::malloc(static_cast<std::size_t>(state_.capacity + 2)));
  if (state_.buffer == nullptr) scanner_fatal(*state_.diagnostics, "out of dynamic memory in yy_create_buffer()");
  start_buffer(state_);
}

bool Scanner::next_token() {
  if (!ready_next_token(state_)) return false;
  const Match match = find_match(state_);
  const std::int64_t k = match.length;
  if (k <= 0 || state_.position + k > state_.held)
    scanner_fatal(*state_.diagnostics, "fatal flex scanner internal error--end of buffer missed");
  token_ = state_.buffer + state_.position;
  token_length_ = static_cast<std::size_t>(k);
  match_length_ = k;
  action_ = match.action;
  state_.position += k;
  if (match.line_feeds == Match::LineFeeds::one) {
    ++state_.line_number;
  } else if (match.line_feeds == Match::LineFeeds::some) {
    count_match_lines(state_, token_, token_length_);
  }
  return true;
}

int Scanner::input() {
  for (;;) {
    if (state_.position < state_.held) {
      const char c = state_.buffer[state_.position++];
      // Counted as it is read: at the start of the next input the count begins anew.
      if (c == '\n') ++state_.line_number;
      return static_cast<unsigned char>(c);
    }
    if (state_.input_exhausted) return -1;
    // The match and the bytes already returned are given up: nothing is unfinished.
    if (refill(state_)) continue;
    if (state_.position != state_.held) scanner_fatal(*state_.diagnostics, "unexpected last match in input()");
    if (!next_file(state_)) {
      state_.input_exhausted = true;
      return -1;
    }
  }
}

void Scanner::unput(int c) {
  if (state_.position < 1) {
    // No room before the position: move the data to the far end of the storage.
    std::int64_t gap = state_.capacity - state_.held;
    if (gap < 1) scanner_fatal(*state_.diagnostics, "flex scanner push-back overflow");
    std::memmove(state_.buffer + gap, state_.buffer, static_cast<std::size_t>(state_.held + 2));
    state_.position += gap;
    state_.held += gap;
    forget_lookahead(state_);
  }
  char byte = static_cast<char>(c);
  --state_.position;
  if (state_.buffer[state_.position] != byte) forget_lookahead(state_);
  state_.buffer[state_.position] = byte;
}

int Scanner::peek_after_token(std::int64_t k) {
  // Looked at as the rules look past a match: from its start, so that reading more
  // moves the token's bytes with the rest.
  state_.position -= match_length_;
  const int c = peek_byte(state_, match_length_ + k);
  token_ = state_.buffer + state_.position;
  state_.position += match_length_;
  return c;
}

bool Scanner::close_angle_after_token() {
  if (state_.replaying_tail) return true;
  // Looked for from the token's start, as peek_after_token looks.
  state_.position -= match_length_;
  const bool found = find_close_angle_from(state_, match_length_) >= 0;
  token_ = state_.buffer + state_.position;
  state_.position += match_length_;
  return found;
}

NamedElement Scanner::peek_named_after_token() {
  int c = peek_after_token(1);
  if (!char_class::is(c, char_class::LETTER)) return {};
  // No name in the table is as long as a key.
  char name[NAME_KEY_SIZE];
  std::size_t length = 0;
  for (; char_class::is(c, char_class::ALPHANUMERIC); c = peek_after_token(static_cast<std::int64_t>(length) + 1)) {
    if (length == NAME_KEY_SIZE) return {};
    name[length++] = static_cast<char>(c);
  }
  return {find_element(read_tag_name(name, 0, length)), name_end_at(c)};
}

std::string_view Scanner::input_held() const {
  return {state_.buffer + state_.position, static_cast<std::size_t>(state_.held - state_.position)};
}

void Scanner::input_skip(std::size_t n) {
  const char* from = state_.buffer + state_.position;
  state_.line_number += static_cast<std::int64_t>(std::count(from, from + n, '\n'));
  state_.position += static_cast<std::int64_t>(n);
}

bool Scanner::read_more() { return refill(state_); }

void Scanner::hold_unfinished_tail() {
  state_.unfinished_tail_line = state_.line_number;
  state_.unfinished_tail.assign(token());
  do {
    const std::string_view held = input_held();
    state_.unfinished_tail.append(held);
    input_skip(held.size());
  } while (read_more());
}

std::int64_t Scanner::skip_white_space() {
  std::int64_t line_feeds = 0;
  for (;;) {
    // White space already read in is passed over in place; input() reads on past it.
    std::int64_t i = state_.position;
    const std::int64_t end = state_.held;
    std::int64_t held_line_feeds = 0;
    while (i < end && char_class::is_white_space(state_.buffer[i])) {
      if (state_.buffer[i] == '\n') ++held_line_feeds;
      ++i;
    }
    state_.position = i;
    // Counted before reading on: at the start of the next input the count begins anew.
    state_.line_number += held_line_feeds;
    line_feeds += held_line_feeds;
    if (i < end) break;
    const int c = input();
    if (c < 0) break;
    if (!char_class::is_white_space(c)) {
      unput(c);
      break;
    }
    if (c == '\n') ++line_feeds;
  }
  return line_feeds;
}

}  // namespace tagfold
