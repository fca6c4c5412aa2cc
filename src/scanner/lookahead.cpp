// The searches ahead of the current match. Every tag, processing instruction and
// declaration ends at the first ">" after its "<", so that one search serves them all; a
// comment ends at the first "-->", and an element copied as it stands (SCRIPT, STYLE,
// TEXTAREA; NOSCRIPT and TEMPLATE in the head) at its own end tag; a SCRIPT at the
// first one outside a nested script of its escaped text, as a browser ends it.
// What each search has learned is kept, and a "<" with no ">" (or a comment or element
// with no end) later in the file costs nothing once the end of the file has been seen.
// Where the input can be read at an offset, a search that has read far ahead without a
// find goes on past the bytes held, keeping nothing it reads there, so that such a "<"
// does not make the rest of the file held.
#include <algorithm>
#include <cstring>

#include "scanner/end_tag.hpp"
#include "scanner/lookahead.hpp"
#include "scanner/script_data.hpp"
#include "scanner/tag_end.hpp"

namespace tagfold {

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
  Lookahead& memo = state.lookahead.close_angle;
  if (memo.found > state.position) return memo.found - state.position;
  std::int64_t from = std::max(memo.searched_to, state.position + 1);
  // Searched to the end of the file already: nothing to read or look at.
  if (from >= state.held && state.stream_ended) return -1;
  for (;;) {
    const void* found = std::memchr(state.buffer + from, '>', static_cast<std::size_t>(state.held - from));
    if (found != nullptr) {
      memo.found = static_cast<const char*>(found) - state.buffer;
      memo.searched_to = memo.found;
      return memo.found - state.position;
    }
    memo.searched_to = state.held;
    if (!read_on(state, memo.far, state.input_read, close_angle_step)) return -1;
    from = memo.searched_to;
  }
}

namespace {

/// The end of the first of one byte in a block.
struct ByteStep {
  char byte;

  std::int64_t operator()(const char* block, std::int64_t length, std::int64_t offset) const {
    const void* found = std::memchr(block, byte, static_cast<std::size_t>(length));
    return found == nullptr ? -1 : offset + (static_cast<const char*>(found) - block) + 1;
  }
};

/// Offset from the current match of the first `byte` at offset k or later in this
/// file, or -1; memo is the byte's own.
std::int64_t find_byte(ScanState& state, ByteLookahead& memo, char byte, std::int64_t k) {
  const std::int64_t from = state.position + k;
  if (from < memo.from) {
    // Only the bytes before the stretch searched already are new.
    const void* found = std::memchr(state.buffer + from, byte, static_cast<std::size_t>(memo.from - from));
    if (found != nullptr) {
      memo.to = static_cast<const char*>(found) - state.buffer;
      memo.found = true;
    }
    memo.from = from;
  } else if (from > memo.to) {
    memo.from = memo.to = from;
    memo.found = false;
  }
  for (;;) {
    if (memo.found) return memo.to - state.position;
    const void* found = std::memchr(state.buffer + memo.to, byte, static_cast<std::size_t>(state.held - memo.to));
    if (found != nullptr) {
      memo.to = static_cast<const char*>(found) - state.buffer;
      memo.found = true;
      continue;
    }
    memo.to = state.held;
    if (!read_on(state, memo.far, state.input_read, ByteStep{byte})) return -1;
  }
}

/// Offset from the current match of the ">" that ends the tag whose name begins at
/// offset name_k, given the first ">" after its "<" at offset close: past the values
/// in quotes that hold a ">" (tag_end.hpp).
std::int64_t tag_end_from(ScanState& state, std::int64_t name_k, std::int64_t close) {
  TagAttributeReader reader;
  std::int64_t from = name_k;
  for (;;) {
    reader.read(state.buffer + state.position + from, static_cast<std::size_t>(close - from));
    const char quote = reader.open_quote();
    if (quote == '\0') return close;
    ByteLookahead& quote_memo = quote == '"' ? state.lookahead.double_quote : state.lookahead.single_quote;
    // With no closing quote, or no ">" after it, the tag ends where it did before the
    // quote was known: at the first ">" after its opening.
    const std::int64_t closing = find_byte(state, quote_memo, quote, close + 1);
    if (closing < 0) return close;
    const std::int64_t next = find_byte(state, state.lookahead.close_angle_after_quote, '>', closing + 1);
    if (next < 0) return close;
    reader.close_quote();
    from = closing + 1;
    close = next;
  }
}

}  // namespace

std::int64_t find_close_angle_from(ScanState& state, std::int64_t k) {
  return find_byte(state, state.lookahead.close_angle_after_quote, '>', k);
}

std::int64_t find_tag_end(ScanState& state) {
  const std::int64_t close = find_close_angle(state);
  if (close < 0) return close;
  const char* tag = state.buffer + state.position;
  const std::int64_t name_k = tag[1] == '/' ? 2 : 1;
  if (!char_class::is(tag[name_k], char_class::LETTER)) return close;
  return tag_end_from(state, name_k, close);
}

namespace {

/// How many bytes before a ">" close a comment with it: 2 for "-->", 3 for "--!>" (as a
/// browser ends one), 0 for none. b(k) is the byte k places before the ">".
struct CommentCloser {
  template <class Before>
  int operator()(Before b) const {
    if (b(1) == '-' && b(2) == '-') return 2;
    if (b(1) == '!' && b(2) == '-' && b(3) == '-') return 3;
    return 0;
  }
};

/// The same for the "]]>" that ends a CDATA section.
struct CdataCloser {
  template <class Before>
  int operator()(Before b) const {
    return b(1) == ']' && b(2) == ']' ? 2 : 0;
  }
};

/// Finds the end of a closer block by block: each ">" and the three bytes before it,
/// which may end the block before.
template <class Closer>
struct CloserEndStep {
  char before[3] = {'\0', '\0', '\0'};  ///< the last three bytes of the block before, last first

  std::int64_t operator()(const char* block, std::int64_t length, std::int64_t offset) {
    const char* const end = block + length;
    for (const char* p = block;
         (p = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(end - p)))) != nullptr; ++p) {
      const std::int64_t i = p - block;
      const auto byte_before = [&](std::int64_t k) { return i >= k ? block[i - k] : before[k - i - 1]; };
      if (Closer{}(byte_before) > 0) return offset + i + 1;
    }
    // The last three bytes, the last first, for the next block.
    for (int k = 2; k >= 0; --k) {
      const std::int64_t from_end = k + 1;
      before[k] = length >= from_end ? block[length - from_end] : before[k - length];
    }
    return -1;
  }
};

/// Offset from the current match of the end of the first closer after its opening, the
/// first `opening` bytes of the match, which the closer may not reach back into.
template <class Closer>
std::int64_t find_closer_end(ScanState& state, Lookahead& memo, std::int64_t opening) {
  constexpr std::int64_t closer_length = 3;  // the shortest: "-->" or "]]>"
  const std::int64_t shortest = opening + closer_length;
  if (memo.found >= state.position + shortest - closer_length) return memo.found_end - state.position;
  for (;;) {
    std::int64_t from = std::max(memo.searched_to, state.position + shortest - 1);
    while (from < state.held) {
      const void* found = std::memchr(state.buffer + from, '>', static_cast<std::size_t>(state.held - from));
      if (found == nullptr) break;
      const std::int64_t close = static_cast<const char*>(found) - state.buffer;
      const int closer = Closer{}([&](std::int64_t k) { return state.buffer[close - k]; });
      if (closer > 0 && close - closer >= state.position + opening) {
        memo.found = close - closer;
        memo.found_end = close + 1;
        memo.searched_to = close;
        return memo.found_end - state.position;
      }
      from = close + 1;
    }
    memo.searched_to = std::max(memo.searched_to, state.held);
    // The closer's first bytes may be the last bytes held, but not those of the opening.
    const std::int64_t closer_from = std::max(input_offset(state, state.position + opening), state.input_read - 3);
    if (!read_on(state, memo.far, closer_from, CloserEndStep<Closer>{})) return -1;
  }
}

}  // namespace

std::int64_t find_comment_end(ScanState& state) {
  return find_closer_end<CommentCloser>(state, state.lookahead.comment_end, 4);  // "<!--"
}

std::int64_t find_cdata_end(ScanState& state) {
  return find_closer_end<CdataCloser>(state, state.lookahead.cdata_end, 9);  // "<![CDATA["
}

namespace {

/// Length of the end tag at offset k of the current match, reading on as far as telling
/// needs; 0 when none stands there.
std::int64_t end_tag_length_at(ScanState& state, std::int64_t k, std::string_view upper_name) {
  EndTagMatcher matcher(upper_name);
  for (std::int64_t i = k;; ++i) {
    const int c = peek_byte(state, i);
    if (c < 0) return 0;
    const EndTagMatcher::Step step = matcher.step(static_cast<char>(c));
    if (step == EndTagMatcher::Step::complete) return i + 1 - k;
    if (step == EndTagMatcher::Step::mismatch) return 0;
  }
}

/// Finds the end of the end tag block by block.
struct EndTagStep {
  EndTagMatcher matcher;

  std::int64_t operator()(const char* block, std::int64_t length, std::int64_t offset) {
    for (std::int64_t i = 0; i < length; ++i) {
      if (!matcher.started()) {
        const void* found = std::memchr(block + i, '<', static_cast<std::size_t>(length - i));
        if (found == nullptr) return -1;
        i = static_cast<const char*>(found) - block;
      }
      const EndTagMatcher::Step step = matcher.step(block[i]);
      if (step == EndTagMatcher::Step::complete) return offset + i + 1;
      // The byte that did not fit may begin the next end tag.
      if (step == EndTagMatcher::Step::mismatch && block[i] == '<') matcher.step(block[i]);
    }
    return -1;
  }
};

/// Finds the end of a script's end tag block by block, reading its content on.
struct ScriptEndStep {
  ScriptDataReader reader;

  std::int64_t operator()(const char* block, std::int64_t length, std::int64_t offset) {
    const std::size_t end = reader.read({block, static_cast<std::size_t>(length)});
    return end == std::string_view::npos ? -1 : offset + static_cast<std::int64_t>(end);
  }
};

/// The first end tag in the bytes held from buffer offset at on.
EndTagFind find_end_tag_held(const ScanState& state, std::int64_t at, std::string_view upper_name) {
  if (at >= state.held) return {EndTagFind::Kind::absent, 0, 0};
  return find_end_tag({state.buffer + at, static_cast<std::size_t>(state.held - at)}, upper_name);
}

/// Keeps the end tag found at offset k of the current match; the offset of its end.
std::int64_t keep_end_tag(const ScanState& state, Lookahead& memo, std::int64_t k, std::int64_t length) {
  memo.found = state.position + k;
  memo.found_end = memo.found + length;
  memo.searched_to = memo.found;
  return k + length;
}

/// Keeps the end tag at offset k of the current match, whose name and the byte after it
/// (white space, "/" or ">") end at offset begun_k, once the ">" that ends it is found;
/// the offset of its end, or -1 when no ">" follows in this file.
std::int64_t keep_whole_end_tag(ScanState& state, Lookahead& memo, std::int64_t k, std::int64_t begun_k) {
  std::int64_t close = begun_k - 1;
  if (state.buffer[state.position + close] != '>') {
    close = find_byte(state, state.lookahead.close_angle_after_quote, '>', begun_k);
    if (close < 0) return -1;
    close = tag_end_from(state, k + 2, close);
  }
  return keep_end_tag(state, memo, k, close + 1 - k);
}

}  // namespace

std::int64_t find_raw_text_end(ScanState& state, Lookahead& memo, std::string_view upper_name, std::int64_t from) {
  if (memo.found >= state.position + from) return memo.found_end - state.position;
  std::int64_t k = std::max(memo.searched_to - state.position, from);
  for (;;) {
    const EndTagFind find = find_end_tag_held(state, state.position + k, upper_name);
    if (find.kind == EndTagFind::Kind::absent) {
      memo.searched_to = state.held;
      k = state.held - state.position;
      if (!read_on(state, memo.far, state.input_read, EndTagStep{EndTagMatcher(upper_name)})) return -1;
      continue;
    }
    k += static_cast<std::int64_t>(find.at);
    if (find.kind == EndTagFind::Kind::found)
      return keep_whole_end_tag(state, memo, k, k + static_cast<std::int64_t>(find.length));
    // An end tag that may run past the bytes held is searched for from its "<" on,
    // unless a search past them has found where to read to.
    if (searches_past_held(state) && state.input_read >= memo.far.found_end) {
      memo.searched_to = state.position + k;
      if (!read_on(state, memo.far, input_offset(state, state.position + k), EndTagStep{EndTagMatcher(upper_name)}))
        return -1;
      continue;
    }
    // Telling may read on; offsets from the match stay valid when the buffer moves.
    if (const std::int64_t length = end_tag_length_at(state, k, upper_name); length > 0)
      return keep_whole_end_tag(state, memo, k, k + length);
    ++k;
  }
}

std::int64_t find_script_end(ScanState& state, Lookahead& memo, std::int64_t from) {
  if (memo.found >= state.position + from) return memo.found_end - state.position;
  // A search goes on where the last one stopped, in the state it had there; once one
  // has found no end, no script after it in the file has one either.
  std::int64_t k = from;
  ScriptDataReader reader;
  if (memo.searched_to > state.position + from) {
    k = memo.searched_to - state.position;
    reader = memo.script_data;
  }
  for (;;) {
    const std::int64_t at = state.position + k;
    const std::size_t end = reader.read({state.buffer + at, static_cast<std::size_t>(state.held - at)});
    if (end != std::string_view::npos) {
      // Up to the byte after its name, the end tag holds no "<" but its first byte.
      const std::int64_t end_k = k + static_cast<std::int64_t>(end);
      const std::int64_t tag_k = static_cast<std::int64_t>(
          std::string_view(state.buffer + state.position, static_cast<std::size_t>(end_k)).rfind('<'));
      const std::int64_t kept = keep_whole_end_tag(state, memo, tag_k, end_k);
      if (kept < 0) {
        // No ">" follows in the file: neither this script nor a later one has an end,
        // which a later search must find however the input was read.
        memo.searched_to = state.held;
        memo.script_data = reader;
      }
      return kept;
    }
    k = state.held - state.position;
    memo.searched_to = state.held;
    memo.script_data = reader;
    // Past the bytes held, the reading goes on from where it stands.
    if (!read_on(state, memo.far, state.input_read, ScriptEndStep{reader})) return -1;
  }
}

}  // namespace tagfold
