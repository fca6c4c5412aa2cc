// How a browser reads the attributes of a tag, a byte at a time: a value in quotes right
// after its "=" (white space allowed between them) runs to its closing quote, ">" and
// all. A quote anywhere else (in a name, in a value without quotes, as in a=b"c) opens
// nothing; an "=" where a name would begin begins the name, and the tag's own name runs
// to white space or a "/". The scanner finds where a tag ends by it, and the filler where
// a tag kept with its quoted values may break.
#pragma once
#include <cstddef>

#include "common/char_class.hpp"

namespace tagfold {

/// Reads the bytes of a tag after its "<" or "</", a stretch or a byte at a time: whether
/// a value in quotes stands open after them, and which quote it needs.
class TagAttributeReader {
 public:
  /// Takes bytes that hold no ">" outside a quoted value.
  void read(const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) step(bytes[i]);
  }
  /// The quote that would close the value open after the bytes read, or 0 for none.
  char open_quote() const { return state_ == State::quoted ? quote_ : '\0'; }
  /// Whether the bytes read end inside a value, or between its "=" and the value.
  bool in_value() const { return state_ == State::before_value || state_ == State::quoted; }
  /// The bytes read go on after the closing quote of the value open.
  void close_quote() { state_ = State::before_name; }
  /// Takes one byte.
  void step(char c) {
    switch (state_) {
      case State::tag_name:
        if (is_space(c) || c == '/') state_ = State::before_name;
        return;
      case State::before_name:
        // An "=" here begins a name, as any other byte but white space and "/".
        if (!is_space(c) && c != '/') state_ = State::name;
        return;
      case State::name:
        if (c == '=') {
          state_ = State::before_value;
        } else if (c == '/') {
          state_ = State::before_name;
        } else if (is_space(c)) {
          state_ = State::after_name;
        }
        return;
      case State::after_name:
        if (c == '=') {
          state_ = State::before_value;
        } else if (c == '/') {
          state_ = State::before_name;
        } else if (!is_space(c)) {
          state_ = State::name;
        }
        return;
      case State::before_value:
        if (c == '"' || c == '\'') {
          quote_ = c;
          state_ = State::quoted;
        } else if (!is_space(c)) {
          state_ = State::unquoted;
        }
        return;
      case State::quoted:
        if (c == quote_) state_ = State::before_name;
        return;
      case State::unquoted:
        if (is_space(c)) state_ = State::before_name;
        return;
    }
  }

 private:
  enum class State : unsigned char {
    tag_name,
    before_name,  ///< before an attribute's name, also after a "/" or a closing quote
    name,
    after_name,
    before_value,  ///< after the "=" that follows a name
    quoted,
    unquoted,
  };
  State state_ = State::tag_name;
  char quote_ = '\0';

  // White space as the rest of the program reads it, a vertical tab too: normalising
  // makes it a space, so a second run reads the same values.
  static constexpr bool is_space(char c) { return char_class::is_white_space(c); }
};

}  // namespace tagfold
