// The character classes shared by the whole program. Bytes are classed by a table, so
// that a test costs one load: a letter is A to Z or a to z, white space is space, tab,
// line feed, vertical tab, form feed and carriage return, and bytes 128 to 255 are in
// no class (NUL is an ordinary text byte).
#pragma once
#include <array>
#include <string_view>
#include <cstddef>

namespace tagfold::char_class {

enum : unsigned char {
  TEXT = 1,   ///< may stand in a run of text
  SPACE = 2,  ///< the space character alone
  LETTER = 4,
  DIGIT = 8,
  PUNCTUATION = 16,  ///< ends a sentence or a clause: ! , . : ; ?
  WHITE_SPACE = 32,
  HEX_DIGIT = 64,  ///< 0 to 9, A to F, a to f
};
inline constexpr unsigned char ALPHANUMERIC = LETTER | DIGIT;

constexpr bool contains(const char* set, int b) {
  for (; *set != '\0'; ++set)
    if (static_cast<unsigned char>(*set) == b) return true;
  return false;
}

constexpr std::array<unsigned char, 256> make_table() {
  std::array<unsigned char, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    unsigned char c = contains(" \t\n\v\f\r\"&<>", b) ? 0 : TEXT;
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) c |= LETTER;
    if (b >= '0' && b <= '9') c |= DIGIT;
    if (b == ' ') c |= SPACE;
    if (contains(" \t\n\v\f\r", b)) c |= WHITE_SPACE;
    if (contains("!,.:;?", b)) c |= PUNCTUATION;
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f')) c |= HEX_DIGIT;
    classes[static_cast<std::size_t>(b)] = c;
  }
  return classes;
}
inline constexpr std::array<unsigned char, 256> table = make_table();

/// Whether a byte (or -1, no byte) is in any of the classes.
constexpr bool is(int byte, unsigned char classes) {
  return byte >= 0 && byte < 256 && (table[static_cast<std::size_t>(byte)] & classes) != 0;
}
constexpr bool is(char c, unsigned char classes) { return (table[static_cast<unsigned char>(c)] & classes) != 0; }

constexpr bool is_letter(char c) { return is(c, LETTER); }
constexpr bool is_white_space(char c) { return is(c, WHITE_SPACE); }
constexpr bool is_white_space(int c) { return is(c, WHITE_SPACE); }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
/// Whether text begins with "DOCTYPE" in any case: what follows "<!" in a declaration, which
/// a browser reads as one whatever comes after it ("<!doctypehtml>").
constexpr bool begins_doctype(std::string_view text) {
  constexpr std::string_view doctype = "DOCTYPE";
  if (text.size() < doctype.size()) return false;
  for (std::size_t i = 0; i < doctype.size(); ++i)
    if (upper(text[i]) != doctype[i]) return false;
  return true;
}
/// Upper case of a byte already known to be a letter.
constexpr char upper_letter(char letter) { return static_cast<char>(letter & ~0x20); }

}  // namespace tagfold::char_class
