// Where a tag ends, read as a browser reads its name and attributes: a value in quotes
// right after its "=" (white space allowed between them) runs to its closing quote,
// ">" and all, and the tag ends at the first ">" outside such a value. A quote anywhere
// else (in a name, in a value without quotes, as in a=b"c) opens nothing. A value
// whose closing quote is nowhere later in the file, or has no ">" after it, is read as
// if it held no quote: the tag ends at the first ">" after its opening quote, where
// the repair of an unbalanced quote puts the missing one.
#pragma once
#include <cstddef>
#include <string_view>

namespace tagfold {

/// Reads the bytes of a tag after its "<" or "</", a stretch at a time, none of them a
/// ">": whether a value in quotes stands open after them, and which quote it needs.
class TagAttributeReader {
 public:
  /// Takes bytes that hold no ">".
  void read(const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) step(bytes[i]);
  }
  /// The quote that would close the value open after the bytes read, or 0 for none.
  char open_quote() const { return state_ == State::quoted ? quote_ : '\0'; }
  /// The bytes read go on after the closing quote of the value open.
  void close_quote() { state_ = State::before_name; }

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

  static constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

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
};

/// Offset in text of the ">" that ends the tag at its start, as the file would end it if
/// it ended with text: a tag is "<" or "</" and a letter, and anything else beginning
/// with "<" ends at the first ">"; npos when text holds no ">" after the "<".
inline std::size_t tag_end_in(std::string_view text) {
  const std::size_t first = text.find('>', 1);
  if (first == std::string_view::npos) return first;
  const std::size_t name_start = text[1] == '/' ? 2 : 1;
  const char c = text[name_start];
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return first;
  TagAttributeReader reader;
  std::size_t from = name_start;
  std::size_t close = first;
  for (;;) {
    reader.read(text.data() + from, close - from);
    const char quote = reader.open_quote();
    if (quote == '\0') return close;
    const std::size_t closing = text.find(quote, close + 1);
    if (closing == std::string_view::npos) return close;
    const std::size_t next = text.find('>', closing + 1);
    if (next == std::string_view::npos) return close;
    reader.close_quote();
    from = closing + 1;
    close = next;
  }
}

}  // namespace tagfold
