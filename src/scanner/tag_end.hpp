// Where a tag ends, read as a browser reads its name and attributes
// (common/tag_attributes.hpp): at the first ">" outside a value in quotes. A value
// whose closing quote is nowhere later in the file, or has no ">" after it, is read as
// if it held no quote: the tag ends at the first ">" after its opening quote, where
// the repair of an unbalanced quote puts the missing one.
#pragma once
#include <cstddef>
#include <string_view>

#include "common/tag_attributes.hpp"

namespace tagfold {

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
