// The comparison of new content with the original, the banner's time apart.
#include "site/compare.hpp"

#include <algorithm>
#include <cstring>

namespace tagfold::site {

namespace {

constexpr std::size_t COMPARE_BLOCK_SIZE = 1 << 16;
constexpr std::string_view BANNER_START = "<!-- -*-html-*-";
constexpr std::string_view DATE_START = "<!-- on ";
constexpr std::string_view COMMENT_END = "-->";
static_assert(ContentComparison::HEAD_SIZE <= COMPARE_BLOCK_SIZE, "the original's head is read into one block");

struct BannerLines {
  std::size_t end = 0;         ///< where the empty line after the banner begins
  std::size_t date_start = 0;  ///< just after the last "<!-- on ", 0 when there is none
};

/// The banner's lines up to the empty line that ends it, which must lie within `head`.
std::optional<BannerLines> banner_lines(std::string_view head) {
  if (!head.starts_with(BANNER_START)) return std::nullopt;
  BannerLines banner;
  for (std::size_t line = 0;;) {
    const std::size_t line_end = head.find('\n', line);
    if (line_end == std::string_view::npos) return std::nullopt;
    const std::string_view text = head.substr(line, line_end - line);
    // Lines end in CR LF, or in LF alone with -l.
    if (text.empty() || text == "\r") {
      banner.end = line;
      return banner;
    }
    if (text.starts_with(DATE_START)) banner.date_start = line + DATE_START.size();
    line = line_end + 1;
  }
}

}  // namespace

std::optional<DateSpan> banner_date(std::string_view head) {
  const std::optional<BannerLines> banner = banner_lines(head);
  if (!banner || banner->date_start == 0) return std::nullopt;
  // The comment must close within the banner, so that the time hides nothing else.
  const std::size_t close = head.substr(0, banner->end).find(COMMENT_END, banner->date_start);
  if (close == std::string_view::npos) return std::nullopt;
  return DateSpan{banner->date_start, close};
}

ContentComparison::ContentComparison(Source& original) : original_(original), block_(new char[COMPARE_BLOCK_SIZE]) {
  head_.reserve(HEAD_SIZE);
}

void ContentComparison::add(const char* data, std::size_t size) {
  if (differs_) return;
  if (!settled_) {
    const std::size_t taken = std::min(size, HEAD_SIZE - head_.size());
    head_.append(data, taken);
    if (head_.size() < HEAD_SIZE) return;
    settle_head();
    data += taken;
    size -= taken;
  }
  compare_rest(data, size);
}

bool ContentComparison::same() {
  if (!settled_) settle_head();
  if (differs_) return false;
  // The original must end where the new content ends.
  char byte;
  return original_.read_at(&byte, 1, original_offset()) == 0;
}

/// Compares the heads up to the times of their banners, if both have one, and sets the
/// shift at which the rest of the new content meets the original.
void ContentComparison::settle_head() {
  settled_ = true;
  const std::string head = std::move(head_);
  const std::int64_t n = original_.read_at(block_.get(), static_cast<std::int64_t>(HEAD_SIZE), 0);
  // A failed read means "not known to be equal".
  if (n < 0) {
    differs_ = true;
    return;
  }
  const std::string_view old_head(block_.get(), static_cast<std::size_t>(n));
  const std::optional<DateSpan> new_date = banner_date(head), old_date = banner_date(old_head);
  if (new_date.has_value() != old_date.has_value()) {
    differs_ = true;
    return;
  }
  if (new_date) {
    if (new_date->begin != old_date->begin || head.compare(0, new_date->begin, old_head, 0, old_date->begin) != 0) {
      differs_ = true;
      return;
    }
    new_offset_ = new_date->end;
    shift_ = static_cast<std::int64_t>(old_date->end) - static_cast<std::int64_t>(new_date->end);
  }
  compare_rest(head.data() + new_offset_, head.size() - new_offset_);
}

void ContentComparison::compare_rest(const char* data, std::size_t size) {
  while (size > 0 && !differs_) {
    const std::size_t n = std::min(size, COMPARE_BLOCK_SIZE);
    const std::int64_t got = original_.read_at(block_.get(), static_cast<std::int64_t>(n), original_offset());
    differs_ = got != static_cast<std::int64_t>(n) || std::memcmp(block_.get(), data, n) != 0;
    data += n;
    size -= n;
    new_offset_ += n;
  }
}

}  // namespace tagfold::site
