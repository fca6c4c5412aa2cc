// The searches ahead of the current match. Every tag, processing instruction and
// declaration ends at the first ">" after its "<", so that one search serves them all; a
// comment ends at the first "-->", and a SCRIPT or STYLE element at its own end tag.
// What each search has learned is kept, and a "<" with no ">" (or a comment or element
// with no end) later in the file costs nothing once the end of the file has been seen.
// Where the input can be read at an offset, a search that has read far ahead without a
// find goes on past the bytes held, keeping nothing it reads there, so that such a "<"
// does not make the rest of the file held.
#include <algorithm>
#include <cstring>

#include "common/char_class.hpp"
#include "scanner/lookahead.hpp"

namespace tagfold {

using char_class::is_white_space;

namespace {

/// What a search past the bytes held found: where the text ends, or the end of the
/// input with no find; unknown when the input cannot be read at an offset.
struct FarFind {
  enum class Kind : unsigned char { found, absent, unknown } kind;
  std::int64_t offset;
};

/// Hands the current input from `offset` on to `step` a block at a time, until step
/// returns the input offset where the text it looks for ends.
template <class Step>
FarFind search_past_held(ScanState& state, std::int64_t offset, Step& step) {
  for (;;) {
    const std::int64_t got = read_far_block(state, offset);
    if (got < 0) return {FarFind::Kind::unknown, 0};
    if (const std::int64_t end = step(state.far_block, got, offset); end >= 0) return {FarFind::Kind::found, end};
    offset += got;
    // A short block is the end, even of a file that is still growing.
    if (got < FAR_SEARCH_BLOCK) return {FarFind::Kind::absent, offset};
  }
}

/// For a search that has looked at every byte held in vain: reads on, unless the text
/// stands nowhere further on. Past FAR_SEARCH_AFTER bytes, the rest of the input is
/// searched first from input offset `from`, and nothing is read on when it holds no
/// find; a find there is read up to and found again in the bytes held, as they read.
template <class Step>
bool read_on(ScanState& state, FarLookahead& far, std::int64_t from, Step&& step) {
  if (state.stream_ended) return false;
  const std::int64_t held_end = state.input_read;
  if (held_end <= far.absent_to) return false;
  if (held_end >= far.found_end && searches_past_held(state)) {
    const FarFind find = search_past_held(state, from, step);
    if (find.kind == FarFind::Kind::absent) {
      far.absent_to = find.offset;
      return false;
    }
    if (find.kind == FarFind::Kind::found) far.found_end = find.offset;
  }
  return refill(state);
}

/// The end of the first ">" in a block.
std::int64_t close_angle_step(const char* block, std::int64_t length, std::int64_t offset) {
  const void* found = std::memchr(block, '>', static_cast<std::size_t>(length));
  return found == nullptr ? -1 : offset + (static_cast<const char*>(found) - block) + 1;
}

}  // namespace

std::int64_t find_close_angle(ScanState& state) {
  if (state.lookahead.close_angle.found > state.position) return state.lookahead.close_angle.found - state.position;
  std::int64_t from = std::max(state.lookahead.close_angle.searched_to, state.position + 1);
  // Searched to the end of the file already: nothing to read or look at.
  if (from >= state.held && state.stream_ended) return -1;
  for (;;) {
    const void* found = std::memchr(state.buffer + from, '>', static_cast<std::size_t>(state.held - from));
    if (found != nullptr) {
      state.lookahead.close_angle.found = static_cast<const char*>(found) - state.buffer;
      state.lookahead.close_angle.searched_to = state.lookahead.close_angle.found;
      return state.lookahead.close_angle.found - state.position;
    }
    state.lookahead.close_angle.searched_to = state.held;
    if (!read_on(state, state.lookahead.close_angle.far, state.input_read, close_angle_step)) return -1;
    from = state.lookahead.close_angle.searched_to;
  }
}

namespace {

/// Finds the end of "-->" block by block: each ">" and the two bytes before it, which
/// may end the block before.
struct CommentEndStep {
  char before[2] = {'\0', '\0'};  ///< the last two bytes of the block before, if any

  std::int64_t operator()(const char* block, std::int64_t length, std::int64_t offset) {
    const char* const end = block + length;
    for (const char* p = block;
         (p = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(end - p)))) != nullptr; ++p) {
      const std::int64_t i = p - block;
      const char last = i >= 1 ? block[i - 1] : before[1];
      const char second_last = i >= 2 ? block[i - 2] : i == 1 ? before[1] : before[0];
      if (last == '-' && second_last == '-') return offset + i + 1;
    }
    if (length >= 2) before[0] = block[length - 2];
    if (length == 1) before[0] = before[1];
    if (length >= 1) before[1] = block[length - 1];
    return -1;
  }
};

}  // namespace

std::int64_t find_comment_end(ScanState& state) {
  constexpr std::int64_t shortest = 7;  // "<!---->"
  Lookahead& memo = state.lookahead.comment_end;
  if (memo.found >= state.position + shortest - 3) return memo.found_end - state.position;
  for (;;) {
    std::int64_t from = std::max(memo.searched_to, state.position + shortest - 1);
    while (from < state.held) {
      const void* found = std::memchr(state.buffer + from, '>', static_cast<std::size_t>(state.held - from));
      if (found == nullptr) break;
      const std::int64_t close = static_cast<const char*>(found) - state.buffer;
      if (state.buffer[close - 1] == '-' && state.buffer[close - 2] == '-') {
        memo.found = close - 2;
        memo.found_end = close + 1;
        memo.searched_to = close;
        return memo.found_end - state.position;
      }
      from = close + 1;
    }
    memo.searched_to = std::max(memo.searched_to, state.held);
    // The dashes of "-->" may be the last bytes held, but not those of the "<!--".
    const std::int64_t dashes_from = std::max(input_offset(state, state.position + 4), state.input_read - 2);
    if (!read_on(state, memo.far, dashes_from, CommentEndStep{})) return -1;
  }
}

namespace {

int upper_byte(int byte) { return byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte; }

/// Length of the end tag "</"NAME, white space, ">" at offset k of the current match,
/// or 0 when none stands there.
std::int64_t end_tag_length_at(ScanState& state, std::int64_t k, std::string_view upper_name) {
  if (peek_byte(state, k + 1) != '/') return 0;
  const std::int64_t name_end = k + 2 + static_cast<std::int64_t>(upper_name.size());
  for (std::int64_t i = k + 2; i < name_end; ++i)
    if (upper_byte(peek_byte(state, i)) != upper_name[static_cast<std::size_t>(i - k - 2)]) return 0;
  std::int64_t close = name_end;
  while (is_white_space(peek_byte(state, close))) ++close;
  return peek_byte(state, close) == '>' ? close + 1 - k : 0;
}

/// Whether the bytes held show if the end tag "</"NAME, white space, ">" stands at
/// buffer offset at: whether they hold its ">" or a byte that it cannot hold.
bool end_tag_decided_in_held(const ScanState& state, std::int64_t at, std::string_view upper_name) {
  const std::int64_t name_end = at + 2 + static_cast<std::int64_t>(upper_name.size());
  for (std::int64_t i = at + 1; i < state.held; ++i) {
    const int c = static_cast<unsigned char>(state.buffer[i]);
    if (i == at + 1) {
      if (c != '/') return true;
    } else if (i < name_end) {
      if (upper_byte(c) != upper_name[static_cast<std::size_t>(i - at - 2)]) return true;
    } else if (!is_white_space(c)) {
      return true;
    }
  }
  return false;
}

/// Finds the end of the end tag "</"NAME, white space, ">" block by block. No byte of
/// it but the first is a "<", so a byte that does not fit starts the match anew.
struct EndTagStep {
  std::string_view upper_name;
  std::size_t matched = 0;  ///< bytes of the end tag before the next byte, white space not counted

  std::int64_t operator()(const char* block, std::int64_t length, std::int64_t offset) {
    const std::size_t name_end = 2 + upper_name.size();
    for (std::int64_t i = 0; i < length; ++i) {
      if (matched == 0) {
        const void* found = std::memchr(block + i, '<', static_cast<std::size_t>(length - i));
        if (found == nullptr) return -1;
        i = static_cast<const char*>(found) - block;
        matched = 1;
        continue;
      }
      const int c = static_cast<unsigned char>(block[i]);
      bool fits = false;
      if (matched == 1) {
        fits = c == '/';
      } else if (matched < name_end) {
        fits = upper_byte(c) == upper_name[matched - 2];
      } else {
        if (c == '>') return offset + i + 1;
        fits = is_white_space(c);
      }
      if (!fits) {
        matched = c == '<' ? 1 : 0;
      } else if (matched < name_end) {
        ++matched;
      }
    }
    return -1;
  }
};

}  // namespace

std::int64_t find_raw_text_end(ScanState& state, Lookahead& memo, std::string_view upper_name, std::int64_t from) {
  if (memo.found >= state.position + from) return memo.found_end - state.position;
  std::int64_t k = std::max(memo.searched_to - state.position, from);
  for (;;) {
    const std::int64_t at = state.position + k;
    const void* found =
        at < state.held ? std::memchr(state.buffer + at, '<', static_cast<std::size_t>(state.held - at)) : nullptr;
    if (found == nullptr) {
      memo.searched_to = state.held;
      k = state.held - state.position;
      if (!read_on(state, memo.far, state.input_read, EndTagStep{upper_name})) return -1;
      continue;
    }
    k = static_cast<const char*>(found) - state.buffer - state.position;
    // An end tag that may run past the bytes held is searched for from its "<" on,
    // unless a search past them has found where to read to.
    if (searches_past_held(state) && state.input_read >= memo.far.found_end &&
        !end_tag_decided_in_held(state, state.position + k, upper_name)) {
      memo.searched_to = state.position + k;
      if (!read_on(state, memo.far, input_offset(state, state.position + k), EndTagStep{upper_name})) return -1;
      continue;
    }
    // Checking may read on; offsets from the match stay valid when the buffer moves.
    if (const std::int64_t length = end_tag_length_at(state, k, upper_name); length > 0) {
      memo.found = state.position + k;
      memo.found_end = memo.found + length;
      memo.searched_to = memo.found;
      return k + length;
    }
    ++k;
  }
}

}  // namespace tagfold
