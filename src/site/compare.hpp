// Whether a file's new content is its old content again: compared as the new content is
// written, against the original read at an offset, with the time in the banner's date
// line left out, so that a file formatted anew is not rewritten for the time alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "site/site.hpp"

namespace tagfold::site {

/// Where the time of the banner's date line stands in a text: from just after "<!-- on "
/// to the "-->" that closes the comment (a narrow width may have broken it over lines).
struct DateSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

/// The time of the banner at the head of `head`: the banner begins with the comment
/// "<!-- -*-html-*-" and ends at the first empty line, and its date line is the last of its
/// lines that begins with "<!-- on ". Nothing when the head holds no such banner.
std::optional<DateSpan> banner_date(std::string_view head);

/// Compares content handed over in pieces with `original`, read at an offset only.
/// The two are the same when they are equal byte for byte, or when both have a banner
/// and they are equal apart from the times of their date lines.
class ContentComparison {
 public:
  /// The head searched for the banner: room for a banner whose name is a long path.
  static constexpr std::size_t HEAD_SIZE = 16384;

  explicit ContentComparison(Source& original);
  /// The next piece of the new content.
  void add(const char* data, std::size_t size);
  /// After the last piece: whether the new content is the original's.
  bool same();

 private:
  void settle_head();
  void compare_rest(const char* data, std::size_t size);
  /// Where the next byte compared stands in the original.
  std::int64_t original_offset() const { return static_cast<std::int64_t>(new_offset_) + shift_; }

  Source& original_;
  std::string head_;  ///< the new content's head, until it is settled
  bool settled_ = false;
  bool differs_ = false;
  std::uint64_t new_offset_ = 0;  ///< of the next byte compared, in the new content
  std::int64_t shift_ = 0;        ///< the original's offset minus the new content's, past the date
  std::unique_ptr<char[]> block_;
};

}  // namespace tagfold::site
