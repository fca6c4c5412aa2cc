// Where a browser ends a script. Its content is read in one of three states: plain;
// escaped, after a "<!--"; and double escaped, after a "<script" inside an escaped
// stretch. Any "-->" makes the content plain again; "<script" followed by white space,
// "/" or ">" goes from escaped to double escaped and "</script" so followed back. The
// script's end tag, "</script" so followed whatever comes after up to its ">", ends it
// in the plain and escaped states only, so that in
//     <script><!--<script></script>x</script>
// the script ends at the second end tag. The reading goes a byte at a time and may stop
// anywhere, so that the content can be read a block at a time, in one pass.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/char_class.hpp"

namespace tagfold {

enum class ScriptData : unsigned char { plain, escaped, double_escaped };

/// The reading of a script's content so far: its state, and how much of a sequence
/// that may change it (or end the script) the last bytes have begun.
class ScriptDataReader {
 public:
  /// Reads text on from where the last call stopped: the offset in text just past the
  /// byte after the name of the end tag that ends the script, or npos when text does
  /// not end it.
  std::size_t read(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (sequence_ == Sequence::none) {
        i = next_significant(text, i);
        if (i == text.size()) break;
      }
      if (step(text[i])) return i + 1;
    }
    return std::string_view::npos;
  }

 private:
  enum class Sequence : unsigned char {
    none,
    less_than,     ///< "<"
    bang,          ///< "<!" (plain only)
    bang_dash,     ///< "<!-" (plain only)
    dash,          ///< "-" (escaped states only)
    dashes,        ///< "--" or more (escaped states only)
    end_tag_name,  ///< "</" and matched_ letters of "script"
    nested_name,   ///< "<" (escaped) or "</" (double escaped) and matched_ letters
  };
  static constexpr std::string_view script_name = "SCRIPT";

  ScriptData state_ = ScriptData::plain;
  Sequence sequence_ = Sequence::none;
  std::uint8_t matched_ = 0;

  /// The next byte at or after i that may begin a sequence: "<", and in the escaped
  /// states "-" as well.
  std::size_t next_significant(std::string_view text, std::size_t i) const {
    if (state_ == ScriptData::plain) {
      const void* found = std::memchr(text.data() + i, '<', text.size() - i);
      return found == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    }
    while (i < text.size() && text[i] != '<' && text[i] != '-') ++i;
    return i;
  }

  /// Takes one byte; true when it ends the script.
  bool step(char c) {
    switch (sequence_) {
      case Sequence::none: return begin(c);
      case Sequence::less_than:
        if (c == '/')
          return next(state_ == ScriptData::double_escaped ? Sequence::nested_name : Sequence::end_tag_name);
        if (c == '!' && state_ == ScriptData::plain) return next(Sequence::bang);
        if (state_ == ScriptData::escaped && char_class::is(c, char_class::LETTER)) {
          sequence_ = Sequence::nested_name;
          return letter(c);
        }
        return again(c);
      case Sequence::bang: return c == '-' ? next(Sequence::bang_dash) : again(c);
      case Sequence::bang_dash:
        if (c != '-') return again(c);
        // Its dashes may be those of a "-->": "<!-->" ends the stretch at once.
        state_ = ScriptData::escaped;
        return next(Sequence::dashes);
      case Sequence::dash: return c == '-' ? next(Sequence::dashes) : again(c);
      case Sequence::dashes:
        if (c == '-') return false;
        if (c == '>') {
          state_ = ScriptData::plain;
          return next(Sequence::none);
        }
        return again(c);
      case Sequence::end_tag_name:
      case Sequence::nested_name: return letter(c);
    }
    return false;
  }

  /// The first byte of a sequence, or none.
  bool begin(char c) {
    if (c == '<') return next(Sequence::less_than);
    if (c == '-' && state_ != ScriptData::plain) return next(Sequence::dash);
    return false;
  }

  bool next(Sequence sequence) {
    sequence_ = sequence;
    matched_ = 0;
    return false;
  }

  /// A byte that does not go on with the sequence: it may begin another.
  bool again(char c) {
    sequence_ = Sequence::none;
    return begin(c);
  }

  /// A byte after the "<" or "</" of a name.
  bool letter(char c) {
    if (matched_ < script_name.size()) {
      if (char_class::upper(c) != script_name[matched_]) return again(c);
      ++matched_;
      return false;
    }
    // The script's end tag, or a nested script's tag: "script", then white space, "/"
    // or ">".
    if (!char_class::is_white_space(c) && c != '/' && c != '>') return again(c);
    if (sequence_ == Sequence::end_tag_name) {
      next(Sequence::none);
      return true;
    }
    state_ = state_ == ScriptData::escaped ? ScriptData::double_escaped : ScriptData::escaped;
    return next(Sequence::none);
  }
};

}  // namespace tagfold
