// The token rules: at each position the longest match of the ordered rules (ties to the
// earlier rule) becomes the current match, named by its action. Tag-like matches count
// their line feeds as input lines.
//
// Every tag, processing instruction and declaration ends at the first ">" after its "<",
// so that one search serves them all; a comment ends at the first "-->", and a SCRIPT
// or STYLE element at its own end tag. What each search has learned is kept, and a "<"
// with no ">" (or a comment or element with no end) later in the file costs nothing
// once the end of the file has been seen. Where the input can be read at an offset, a
// search that has read far ahead without a find goes on past the bytes held, keeping
// nothing it reads there, so that such a "<" does not make the rest of the file held.
#include <algorithm>
#include <array>
#include <cstring>

#include "common/char_class.hpp"
#include "common/text_scan.hpp"
#include "scanner/rules.hpp"

namespace tagfold {

namespace {

struct TagRule {
  const char* name;
  bool start_form_only;  ///< no end form: "</NAME>" is another tag
  Action action;
};

// The known tag names, in rule order, with the handler of each.
// Laid out by hand.
// clang-format off
constexpr TagRule tag_rules[] = {
    {"DIR", false, Action::list}, {"MENU", false, Action::list}, {"DL", false, Action::list},
    {"OL", false, Action::list}, {"UL", false, Action::list},
    {"LH", false, Action::list_header},
    {"DD", false, Action::list_item}, {"DT", false, Action::list_item}, {"LI", false, Action::list_item},
    {"A", false, Action::container_tag}, {"ABBREV", false, Action::container_tag},
    {"ABSTRACT", false, Action::container_tag}, {"ACRONYM", false, Action::container_tag},
    {"ADDED", false, Action::container_tag}, {"ADDRESS", false, Action::container_tag},
    {"ARG", false, Action::container_tag}, {"AROW", false, Action::container_tag},
    {"ARRAY", false, Action::container_tag}, {"AU", false, Action::container_tag},
    {"BLOCKQUOTE", false, Action::container_tag}, {"BQ", false, Action::container_tag},
    {"CAPTION", false, Action::container_tag}, {"CITE", false, Action::container_tag},
    {"CMD", false, Action::container_tag}, {"DIV1", false, Action::container_tag},
    {"DIV2", false, Action::container_tag}, {"DIV3", false, Action::container_tag},
    {"DIV4", false, Action::container_tag}, {"DIV5", false, Action::container_tag},
    {"DIV6", false, Action::container_tag}, {"FIG", false, Action::container_tag},
    {"FN", false, Action::container_tag}, {"FOOTNOTE", false, Action::container_tag},
    {"FORM", false, Action::container_tag}, {"HIDE", false, Action::container_tag},
    {"LANG", false, Action::container_tag}, {"MARGIN", false, Action::container_tag},
    {"MATH", false, Action::container_tag}, {"MESSAGE", false, Action::container_tag},
    {"NOTE", false, Action::container_tag}, {"OPTION", false, Action::container_tag},
    {"OVERLAY", false, Action::container_tag}, {"PERSON", false, Action::container_tag},
    {"QUOTE", false, Action::container_tag}, {"REMOVED", false, Action::container_tag},
    {"SELECT", false, Action::container_tag}, {"TABLE", false, Action::container_tag},
    {"TEXTAREA", false, Action::container_tag},
    {"BODY", false, Action::body},
    {"H1", false, Action::heading}, {"H2", false, Action::heading}, {"H3", false, Action::heading},
    {"H4", false, Action::heading}, {"H5", false, Action::heading}, {"H6", false, Action::heading},
    {"HEAD", false, Action::head},
    {"HTML", false, Action::html},
    {"P", false, Action::paragraph},
    {"TITLE", false, Action::title},
    {"B", false, Action::phrase_tag}, {"BIG", false, Action::phrase_tag}, {"CODE", false, Action::phrase_tag},
    {"DFN", false, Action::phrase_tag}, {"EM", false, Action::phrase_tag}, {"I", false, Action::phrase_tag},
    {"KBD", false, Action::phrase_tag}, {"Q", false, Action::phrase_tag}, {"REV", false, Action::phrase_tag},
    {"S", false, Action::phrase_tag}, {"SAMP", false, Action::phrase_tag}, {"SMALL", false, Action::phrase_tag},
    {"STRONG", false, Action::phrase_tag}, {"TT", false, Action::phrase_tag}, {"U", false, Action::phrase_tag},
    {"VAR", false, Action::phrase_tag},
    {"ABOVE", false, Action::math_tag}, {"BELOW", false, Action::math_tag}, {"BOX", false, Action::math_tag},
    {"ROOT", false, Action::math_tag}, {"SUB", false, Action::math_tag}, {"SUP", false, Action::math_tag},
    {"BR", true, Action::line_break},
    {"ITEM", true, Action::inline_tag}, {"OVER", true, Action::inline_tag}, {"TAB", true, Action::inline_tag},
    {"TD", true, Action::inline_tag}, {"TH", true, Action::inline_tag}, {"TR", true, Action::inline_tag},
    {"CHANGED", true, Action::body_empty_tag}, {"HR", true, Action::body_empty_tag},
    {"IMG", true, Action::body_empty_tag}, {"INPUT", true, Action::body_empty_tag},
    {"RENDER", true, Action::body_empty_tag}, {"STYLES", true, Action::body_empty_tag},
    {"BASE", true, Action::empty_tag}, {"ISINDEX", true, Action::empty_tag}, {"META", true, Action::empty_tag},
    {"STYLE", true, Action::empty_tag}, {"NEXTID", true, Action::empty_tag},
    {"LINK", true, Action::link},
    {"CDATA", false, Action::verbatim}, {"LISTING", false, Action::verbatim},
    {"PLAINTEXT", false, Action::verbatim}, {"PRE", false, Action::verbatim}, {"XMP", false, Action::verbatim},
    {"BAR", false, Action::math_tag}, {"DDOT", false, Action::math_tag}, {"DEL", false, Action::math_tag},
    {"DOT", false, Action::math_tag}, {"HAT", false, Action::math_tag}, {"INS", false, Action::math_tag},
    {"ROW", false, Action::math_tag}, {"SQRT", false, Action::math_tag}, {"TILDE", false, Action::math_tag},
    {"VEC", false, Action::math_tag},
    {"BT", false, Action::phrase_tag}, {"T", false, Action::phrase_tag},
    {"CREDIT", false, Action::container_tag},
};
// clang-format on
constexpr std::size_t tag_rule_count = std::size(tag_rules);
static_assert(tag_rule_count == 118);
constexpr std::size_t LONGEST_TAG_NAME = 10;

using namespace char_class;

// A tag's name is read once: upper-cased into a key of fixed size padded with NULs and
// hashed on the same walk, so that finding its rule, and telling whether it opens an
// element of raw text, compare two words rather than strings.
constexpr std::size_t NAME_KEY_SIZE = 16;
static_assert(LONGEST_TAG_NAME < NAME_KEY_SIZE);
using NameKey = std::array<char, NAME_KEY_SIZE>;

constexpr std::size_t FNV_OFFSET = 2166136261u;
constexpr std::size_t FNV_PRIME = 16777619u;

struct TagName {
  std::size_t length = 0;  ///< of the run of letters and digits
  NameKey key{};           ///< its first NAME_KEY_SIZE bytes in upper case, then NULs
  std::size_t hash = FNV_OFFSET;
};

/// The name that starts at text[from]: the run of letters and digits before end.
TagName read_tag_name(const char* text, std::size_t from, std::size_t end) {
  TagName name;
  std::size_t i = from;
  for (; i < end && is(text[i], ALPHANUMERIC); ++i) {
    const std::size_t n = i - from;
    if (n >= NAME_KEY_SIZE) continue;
    name.key[n] = upper(text[i]);
    name.hash = (name.hash ^ static_cast<unsigned char>(name.key[n])) * FNV_PRIME;
  }
  name.length = i - from;
  return name;
}

bool same_key(const NameKey& a, const NameKey& b) {
  std::uint64_t a_words[2], b_words[2];
  std::memcpy(a_words, a.data(), sizeof a_words);
  std::memcpy(b_words, b.data(), sizeof b_words);
  return ((a_words[0] ^ b_words[0]) | (a_words[1] ^ b_words[1])) == 0;
}

constexpr NameKey key_of(const char* upper_name) {
  NameKey key{};
  for (std::size_t i = 0; upper_name[i] != '\0'; ++i) key[i] = upper_name[i];
  return key;
}

constexpr std::size_t hash_of(const NameKey& key) {
  std::size_t hash = FNV_OFFSET;
  for (std::size_t i = 0; i < NAME_KEY_SIZE && key[i] != '\0'; ++i)
    hash = (hash ^ static_cast<unsigned char>(key[i])) * FNV_PRIME;
  return hash;
}

// The names in an open-addressing hash table, so that a tag costs one or two probes.
constexpr std::size_t NAME_TABLE_SIZE = 512;

struct NameSlot {
  NameKey key{};
  const TagRule* rule = nullptr;
};

constexpr std::array<NameSlot, NAME_TABLE_SIZE> make_name_table() {
  std::array<NameSlot, NAME_TABLE_SIZE> table{};
  for (const TagRule& rule : tag_rules) {
    const NameKey key = key_of(rule.name);
    std::size_t slot = hash_of(key) % NAME_TABLE_SIZE;
    while (table[slot].rule != nullptr) slot = (slot + 1) % NAME_TABLE_SIZE;
    table[slot] = {key, &rule};
  }
  return table;
}
constexpr std::array<NameSlot, NAME_TABLE_SIZE> name_table = make_name_table();

/// The rule for a name, or null.
const TagRule* find_tag_rule(const TagName& name) {
  if (name.length == 0 || name.length > LONGEST_TAG_NAME) return nullptr;
  for (std::size_t slot = name.hash % NAME_TABLE_SIZE; name_table[slot].rule != nullptr;
       slot = (slot + 1) % NAME_TABLE_SIZE) {
    if (same_key(name_table[slot].key, name.key)) return name_table[slot].rule;
  }
  return nullptr;
}

/// Length of the run of bytes of the given classes from offset k of the current match.
std::int64_t scan_run(ScanState& state, std::int64_t k, unsigned char mask) {
  for (;;) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(state.buffer);
    std::int64_t i = state.position + k;
    const std::int64_t end = state.held;
    while (i < end && (table[bytes[i]] & mask) != 0) ++i;
    k = i - state.position;
    if (i < end || !refill(state)) return k;
  }
}

/// scan_run for text bytes.
std::int64_t text_run(ScanState& state, std::int64_t k) {
  for (;;) {
    const char* const held_end = state.buffer + state.held;
    const char* const stop = find_text_end(state.buffer, state.buffer + state.position + k, held_end);
    k = stop - (state.buffer + state.position);
    if (stop < held_end || !refill(state)) return k;
  }
}

/// The offset of the first byte at or after i that is not a text byte, or held.
[[gnu::always_inline]] inline std::int64_t held_text_end(const ScanState& state, std::int64_t i) {
  return find_text_end(state.buffer, state.buffer + i, state.buffer + state.held) - state.buffer;
}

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

/// Offset from the current "<" of the first ">" after it in this file, or -1.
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

/// The action for a "<" ... ">" text of the given length, or bare_character when only
/// the "<" matches; name is what follows the "<" or "</".
Action classify_angle_token(const char* t, std::size_t length, const TagName& name) {
  // A processing instruction, such as an XML declaration, is left alone like a comment.
  if (t[1] == '?') return Action::comment;
  const std::size_t name_start = t[1] == '/' ? 2 : 1;
  const std::size_t end = length - 1;  // the ">"
  if (t[name_start] == '!' && same_key(read_tag_name(t, name_start + 1, end).key, key_of("DOCTYPE")))
    return Action::doctype;
  if (const TagRule* rule = find_tag_rule(name)) {
    if (name_start == 1 || !rule->start_form_only) return rule->action;
  }
  // Any other tag: a letter or "#" after "<" or "</", or "</" not followed by a digit.
  const int first = static_cast<unsigned char>(t[name_start]);
  if (is(first, LETTER) || first == '#' || (name_start == 2 && !is(first, DIGIT))) return Action::unknown_tag;
  return Action::bare_character;
}

constexpr Match bare_character = {1, Action::bare_character, Match::LineFeeds::none};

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

/// Offset from the current "<!--" of the end of the first "-->" after it in this file
/// (the "-->" may not overlap the "<!--"), or -1. A ">" may stand inside a comment.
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

/// Elements whose content is copied as it stands: the start tag, everything up to the
/// element's own end tag, and the end tag are one token.
struct RawTextElement {
  std::string_view name;
  NameKey key;
  Lookahead Lookaheads::*end_tag;
};
constexpr RawTextElement raw_text_elements[] = {
    {"SCRIPT", key_of("SCRIPT"), &Lookaheads::script_end},
    {"STYLE", key_of("STYLE"), &Lookaheads::style_end},
};

/// The element that a start tag opens, if its content is raw text; name is what follows
/// the "<".
const RawTextElement* raw_text_element(const char* t, const TagName& name) {
  if (t[1] == '/' || name.length >= NAME_KEY_SIZE) return nullptr;
  for (const RawTextElement& element : raw_text_elements)
    if (same_key(name.key, element.key)) return &element;
  return nullptr;
}

int upper_byte(int byte) { return byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte; }

/// Length of the end tag "</"NAME, white space, ">" at offset k of the current match,
/// or 0 when none stands there.
std::int64_t end_tag_length_at(ScanState& state, std::int64_t k, std::string_view upper_name) {
  if (peek_byte(state, k + 1) != '/') return 0;
  const std::int64_t name_end = k + 2 + static_cast<std::int64_t>(upper_name.size());
  for (std::int64_t i = k + 2; i < name_end; ++i)
    if (upper_byte(peek_byte(state, i)) != upper_name[static_cast<std::size_t>(i - k - 2)]) return 0;
  const std::int64_t close = scan_run(state, name_end, WHITE_SPACE);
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

/// Offset from the current "<" of the end of the element's first end tag at offset
/// `from` or later in this file, or -1.
std::int64_t find_end_tag(ScanState& state, const RawTextElement& element, std::int64_t from) {
  Lookahead& memo = state.lookahead.*element.end_tag;
  if (memo.found >= state.position + from) return memo.found_end - state.position;
  std::int64_t k = std::max(memo.searched_to - state.position, from);
  for (;;) {
    const std::int64_t at = state.position + k;
    const void* found =
        at < state.held ? std::memchr(state.buffer + at, '<', static_cast<std::size_t>(state.held - at)) : nullptr;
    if (found == nullptr) {
      memo.searched_to = state.held;
      k = state.held - state.position;
      if (!read_on(state, memo.far, state.input_read, EndTagStep{element.name})) return -1;
      continue;
    }
    k = static_cast<const char*>(found) - state.buffer - state.position;
    // An end tag that may run past the bytes held is searched for from its "<" on,
    // unless a search past them has found where to read to.
    if (searches_past_held(state) && state.input_read >= memo.far.found_end &&
        !end_tag_decided_in_held(state, state.position + k, element.name)) {
      memo.searched_to = state.position + k;
      if (!read_on(state, memo.far, input_offset(state, state.position + k), EndTagStep{element.name})) return -1;
      continue;
    }
    // Checking may read on; offsets from the match stay valid when the buffer moves.
    if (const std::int64_t length = end_tag_length_at(state, k, element.name); length > 0) {
      memo.found = state.position + k;
      memo.found_end = memo.found + length;
      memo.searched_to = memo.found;
      return k + length;
    }
    ++k;
  }
}

/// Whether the bytes after a "<" can begin a tag, comment or declaration at all. Looking
/// before searching for the ">" keeps a "<" in running text from reading ahead.
bool may_begin_tag(ScanState& state) {
  const int second = peek_byte(state, 1);
  if (is(second, LETTER) || second == '#') return true;
  if (second == '/') {
    const int third = peek_byte(state, 2);
    return third >= 0 && !is(third, DIGIT);
  }
  if (second == '!') {
    const int third = peek_byte(state, 2);
    return third == 'D' || third == 'd' || (third == '-' && peek_byte(state, 3) == '-');
  }
  return second == '?';
}

bool begins_comment(ScanState& state) {
  return peek_byte(state, 1) == '!' && peek_byte(state, 2) == '-' && peek_byte(state, 3) == '-';
}

/// Offset from the current match, a "<" that no ">" follows anywhere in the input, of the
/// end of the glued text that begins with it. Every later "<" is then a bare character,
/// as every double quote is, so the run of those and of the words between them is one
/// token. A word is taken only where a bare character follows it within the bytes held
/// (elsewhere it may join running text or be read on); "&", white space and a lone
/// punctuation mark end the run.
std::int64_t glued_text_end(const ScanState& state) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(state.buffer);
  const std::int64_t held = state.held;
  std::int64_t i = state.position + 1;
  while (i < held) {
    const unsigned char c = bytes[i];
    if (c == '<' || c == '"') {
      ++i;
      continue;
    }
    if ((table[c] & TEXT) == 0) break;
    // Most words glued between bare characters are a byte or two long.
    std::int64_t word_end = i + 1;
    if (word_end < held && (table[bytes[word_end]] & TEXT) != 0) word_end = held_text_end(state, word_end + 1);
    if (word_end == held || (bytes[word_end] != '<' && bytes[word_end] != '"')) break;
    if (word_end == i + 1 && (table[c] & PUNCTUATION) != 0) break;
    i = word_end;
  }
  return i - state.position;
}

Match match_angle(ScanState& state) {
  if (!may_begin_tag(state)) return bare_character;
  if (begins_comment(state)) {
    // With no "-->" later in the file, "<!--" is matched as any other "<".
    if (const std::int64_t end = find_comment_end(state); end > 0)
      return {end, Action::comment, Match::LineFeeds::some};
  }
  std::int64_t close = find_close_angle(state);
  if (close < 0) {
    const std::int64_t end = glued_text_end(state);
    return end > 1 ? Match{end, Action::glued_text, Match::LineFeeds::none} : bare_character;
  }
  const char* tag = state.buffer + state.position;
  const std::size_t tag_length = static_cast<std::size_t>(close + 1);
  const TagName name = read_tag_name(tag, tag[1] == '/' ? 2 : 1, tag_length - 1);
  Action action = classify_angle_token(tag, tag_length, name);
  if (action == Action::bare_character) return bare_character;
  if (const RawTextElement* element = raw_text_element(tag, name)) {
    // With no end tag later in the file, the start tag is matched as a tag alone.
    if (const std::int64_t end = find_end_tag(state, *element, close + 1); end > 0)
      return {end, Action::script_or_style, Match::LineFeeds::some};
    return {close + 1, Action::script_or_style_start, Match::LineFeeds::some};
  }
  return {close + 1, action, Match::LineFeeds::some};
}

Match match_reference(ScanState& state) {
  int second = peek_byte(state, 1);
  std::int64_t end = 0;
  if (second == '#') {
    // A hexadecimal reference ("&#x2192;") is one as well: taken apart, it would show
    // its own text instead of the character.
    const int third = peek_byte(state, 2);
    const bool hexadecimal = third == 'x' || third == 'X';
    const std::int64_t digits_from = hexadecimal ? 3 : 2;
    end = scan_run(state, digits_from, hexadecimal ? HEX_DIGIT : DIGIT);
    if (end == digits_from) end = 0;
  } else if (is(second, LETTER)) {
    end = scan_run(state, 2, ALPHANUMERIC);
  }
  if (end > 0 && peek_byte(state, end) == ';') return {end + 1, Action::text, Match::LineFeeds::none};
  return bare_character;
}

/// Offset from the current match of the end of the running text that begins with the
/// word ending at offset k: each further word after a single space, as long as the bytes
/// already held show where it ends. A lone punctuation mark, two spaces and any byte
/// another rule matches end it; so does the end of the bytes held, so that no read is
/// made for it.
std::int64_t running_text_end(const ScanState& state, std::int64_t k) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(state.buffer);
  const std::int64_t held = state.held;
  std::int64_t end = state.position + k;
  while (end + 1 < held && bytes[end] == ' ' && (table[bytes[end + 1]] & TEXT) != 0) {
    const std::int64_t i = held_text_end(state, end + 2);
    if (i == held || (i == end + 2 && (table[bytes[end + 1]] & PUNCTUATION) != 0)) break;
    end = i;
  }
  return end - state.position;
}

}  // namespace

Match find_match(ScanState& state) {
  const int c = static_cast<unsigned char>(state.buffer[state.position]);
  switch (c) {
    case '<': return match_angle(state);
    case '&': return match_reference(state);
    case '"': return bare_character;
    case '>': return bare_character;
    case ' ': return {scan_run(state, 1, SPACE), Action::spaces, Match::LineFeeds::none};
    case '\t':
    case '\v':
    case '\f':
    case '\r': return {1, Action::control_space, Match::LineFeeds::none};
    case '\n': return {1, Action::newline, Match::LineFeeds::one};
    default: break;
  }
  const std::int64_t length = text_run(state, 1);
  if (length == 1 && is(c, PUNCTUATION)) return {1, Action::punctuation, Match::LineFeeds::none};
  const std::int64_t stretch = running_text_end(state, length);
  return {stretch, stretch > length ? Action::running_text : Action::text, Match::LineFeeds::none};
}

}  // namespace tagfold
