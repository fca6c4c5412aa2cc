// The end tag of an element whose content is copied as it stands begins with "</", the
// element's name in either case and white space, "/" or ">": there the content ends,
// as a browser ends it, and the end tag runs on to the ">" that ends it as any tag
// ends (tag_end.hpp). No byte of that beginning but the first is a "<", so a search
// that meets a byte that does not fit goes on from that byte. The scanner looks for it
// in the bytes held and past them, a block at a time; markup finds it again in the
// tokens it copies.
#pragma once
#include <cstddef>
#include <cstring>
#include <string_view>

#include "common/char_class.hpp"

namespace tagfold {

/// Matches the beginning of one end tag a byte at a time, so that a match may run
/// across blocks.
class EndTagMatcher {
 public:
  enum class Step : unsigned char { more, mismatch, complete };

  /// upper_name: the element's name in upper case.
  explicit EndTagMatcher(std::string_view upper_name) : upper_name_(upper_name) {}

  /// Takes the next byte. After a mismatch the matcher starts again, and the byte that
  /// did not fit has not been taken.
  Step step(char c) {
    const std::size_t name_end = 2 + upper_name_.size();
    bool fits;
    if (matched_ == 0) {
      fits = c == '<';
    } else if (matched_ == 1) {
      fits = c == '/';
    } else if (matched_ < name_end) {
      fits = char_class::upper(c) == upper_name_[matched_ - 2];
    } else {
      matched_ = 0;
      return c == '>' || c == '/' || char_class::is_white_space(c) ? Step::complete : Step::mismatch;
    }
    if (!fits) {
      matched_ = 0;
      return Step::mismatch;
    }
    ++matched_;
    return Step::more;
  }
  /// Whether the bytes taken since the last start are the beginning of an end tag.
  bool started() const { return matched_ > 0; }

 private:
  std::string_view upper_name_;
  std::size_t matched_ = 0;  ///< bytes of the end tag taken
};

/// Reads text a block at a time for the beginning of one end tag, as ScriptDataReader
/// reads a script's content for the script's.
class EndTagReader {
 public:
  /// upper_name: the element's name in upper case.
  explicit EndTagReader(std::string_view upper_name) : matcher_(upper_name) {}

  /// Reads text on from where the last call stopped: the offset in text just past the
  /// byte after the name of the first end tag, or npos when text does not end its
  /// beginning.
  std::size_t read(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!matcher_.started()) {
        const void* found = std::memchr(text.data() + i, '<', text.size() - i);
        if (found == nullptr) break;
        i = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
      }
      const EndTagMatcher::Step step = matcher_.step(text[i]);
      if (step == EndTagMatcher::Step::complete) return i + 1;
      // The byte that did not fit may begin the next one.
      if (step == EndTagMatcher::Step::mismatch && text[i] == '<') matcher_.step('<');
    }
    return std::string_view::npos;
  }

 private:
  EndTagMatcher matcher_;
};

/// What a search of some bytes for the end tag found.
struct EndTagFind {
  enum class Kind : unsigned char {
    found,
    undecided,  ///< at stands an end tag's beginning that the bytes end inside
    absent,
  } kind;
  std::size_t at;      ///< its "<"
  std::size_t length;  ///< found: the length of its name and the byte after it
};

/// The end tag at the start of text, or whether text ends inside it.
inline EndTagFind end_tag_at_start(std::string_view text, std::string_view upper_name) {
  EndTagMatcher matcher(upper_name);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const EndTagMatcher::Step step = matcher.step(text[i]);
    if (step == EndTagMatcher::Step::complete) return {EndTagFind::Kind::found, 0, i + 1};
    if (step == EndTagMatcher::Step::mismatch) return {EndTagFind::Kind::absent, 0, 0};
  }
  return {text.empty() ? EndTagFind::Kind::absent : EndTagFind::Kind::undecided, 0, 0};
}

/// The first end tag in text, or the beginning of one that text ends inside.
inline EndTagFind find_end_tag(std::string_view text, std::string_view upper_name) {
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    EndTagFind find = end_tag_at_start(text.substr(at), upper_name);
    find.at = at;
    if (find.kind != EndTagFind::Kind::absent) return find;
  }
  return {EndTagFind::Kind::absent, text.size(), 0};
}

}  // namespace tagfold
