// The tag names that the rules know, and the reading of a tag's name. A name is read
// once: upper-cased into a key of fixed size padded with NULs and hashed on the same
// walk, so that finding its rule, and telling it from another known name, compare two
// words rather than strings.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/char_class.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

struct TagRule {
  const char* name;
  bool start_form_only;  ///< no end form: "</NAME>" is another tag
  Action action;
};

inline constexpr std::size_t NAME_KEY_SIZE = 16;
using NameKey = std::array<char, NAME_KEY_SIZE>;

inline constexpr std::size_t FNV_OFFSET = 2166136261u;
inline constexpr std::size_t FNV_PRIME = 16777619u;

struct TagName {
  std::size_t length = 0;  ///< of the run of letters and digits
  NameKey key{};           ///< its first NAME_KEY_SIZE bytes in upper case, then NULs
  std::size_t hash = FNV_OFFSET;
};

/// The name that starts at text[from]: the run of letters and digits before end.
inline TagName read_tag_name(const char* text, std::size_t from, std::size_t end) {
  TagName name;
  std::size_t i = from;
  for (; i < end && char_class::is(text[i], char_class::ALPHANUMERIC); ++i) {
    const std::size_t n = i - from;
    if (n >= NAME_KEY_SIZE) continue;
    name.key[n] = char_class::upper(text[i]);
    name.hash = (name.hash ^ static_cast<unsigned char>(name.key[n])) * FNV_PRIME;
  }
  name.length = i - from;
  return name;
}

inline bool same_key(const NameKey& a, const NameKey& b) {
  std::uint64_t a_words[2], b_words[2];
  std::memcpy(a_words, a.data(), sizeof a_words);
  std::memcpy(b_words, b.data(), sizeof b_words);
  return ((a_words[0] ^ b_words[0]) | (a_words[1] ^ b_words[1])) == 0;
}

/// The key of a name given in upper case, shorter than NAME_KEY_SIZE.
constexpr NameKey key_of(const char* upper_name) {
  NameKey key{};
  for (std::size_t i = 0; upper_name[i] != '\0'; ++i) key[i] = upper_name[i];
  return key;
}

/// The rule for a name, or null.
const TagRule* find_tag_rule(const TagName& name);

}  // namespace tagfold
