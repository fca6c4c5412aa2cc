// The test for a head in UTF-16 or UTF-32.
#include "common/wide_text.hpp"

namespace tagfold {

namespace {

using namespace std::string_view_literals;

/// Whether the head, cut to whole characters of `width` bytes, is at least 4 bytes of
/// characters whose one byte that may be other than NUL is at `significant` in each.
bool holds_narrow_characters(std::string_view head, std::size_t width, std::size_t significant) {
  const std::size_t length = head.size() - head.size() % width;
  if (length < 4) return false;
  for (std::size_t at = 0; at < length; at += width) {
    for (std::size_t k = 0; k < width; ++k) {
      const bool nul = head[at + k] == '\0';
      if (nul == (k == significant)) return false;
    }
  }
  return true;
}

}  // namespace

bool looks_wide(std::string_view head) {
  head = head.substr(0, WIDE_HEAD_SIZE);
  // A UTF-32 mark in little-endian order begins as the UTF-16 one does.
  if (head.starts_with("\xFF\xFE"sv) || head.starts_with("\xFE\xFF"sv) || head.starts_with("\x00\x00\xFE\xFF"sv))
    return true;
  return holds_narrow_characters(head, 2, 0) || holds_narrow_characters(head, 2, 1) ||
         holds_narrow_characters(head, 4, 0) || holds_narrow_characters(head, 4, 3);
}

}  // namespace tagfold
