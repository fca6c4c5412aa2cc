// The comment banner at the head of the output, written through the word filler like
// any other text; and the banner of an earlier run at the head of the input, which the
// new one replaces.
#include <ctime>
#include <string>
#include <initializer_list>

#include "build_info.hpp"
#include "common/char_class.hpp"
#include "driver/driver.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

namespace {

/// The local time as 24 characters, as ctime writes it but with a two-digit day.
std::string local_time_text() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &local);
  return std::string(text, n);
}

/// The most of the input looked at for a banner: its four lines, whatever the name.
constexpr std::int64_t LONGEST_BANNER = 16384;

/// Reads the head of the input for a banner, a byte at a time, without moving on.
/// Filling at a narrow width breaks the banner's lines at their spaces, so any white
/// space stands where the banner has a space.
class BannerReader {
 public:
  explicit BannerReader(Scanner& scanner) : scanner_(scanner) {}

  /// Whether the input starts with a banner; then length() is its length with the white
  /// space after it.
  bool read() {
    if (!comment_of_words({"-*-html-*-"}) || !white_space()) return false;
    const std::int64_t after_first = at_;
    if (!prettyprinted_line()) {
      // The line that names the document, whatever the name.
      at_ = after_first;
      if (!comment_start() || !rest_of_comment() || !white_space() || !prettyprinted_line()) return false;
    }
    if (!white_space() || !comment_start() || !word("on") || !white_space() || !rest_of_comment()) return false;
    white_space();
    return true;
  }
  std::int64_t length() const { return at_; }

 private:
  int next() const { return at_ < LONGEST_BANNER ? scanner_.peek(at_) : -1; }

  bool word(std::string_view text) {
    for (char c : text) {
      if (next() != static_cast<unsigned char>(c)) return false;
      ++at_;
    }
    return true;
  }
  bool white_space() {
    const std::int64_t start = at_;
    while (char_class::is_white_space(next())) ++at_;
    return at_ > start;
  }
  bool comment_start() { return word("<!--") && white_space(); }
  /// The rest of a comment, up to and with its "-->".
  bool rest_of_comment() {
    for (;;) {
      const int c = next();
      if (c < 0) return false;
      ++at_;
      if (c == '>' && at_ >= 3 && scanner_.peek(at_ - 2) == '-' && scanner_.peek(at_ - 3) == '-') return true;
    }
  }
  bool comment_of_words(std::initializer_list<std::string_view> words) {
    if (!comment_start()) return false;
    for (std::string_view w : words)
      if (!word(w) || !white_space()) return false;
    return word("-->");
  }
  bool prettyprinted_line() {
    if (!comment_start()) return false;
    for (std::string_view w :
         {std::string_view("Prettyprinted"), std::string_view("by"), std::string_view(build_info::program_name),
          std::string_view("lex"), std::string_view("version")})
      if (!word(w) || !white_space()) return false;
    return rest_of_comment();
  }

  Scanner& scanner_;
  std::int64_t at_ = 0;
};

}  // namespace

bool skip_earlier_banner(Scanner& scanner) {
  scanner.start();
  BannerReader reader(scanner);
  if (!reader.read()) return false;
  scanner.input_skip(static_cast<std::size_t>(reader.length()));
  return true;
}

namespace {

/// The name as the banner's comment holds it: a space between any two hyphens in a row, so
/// that no name can end the comment and put markup of its own into the page.
std::string name_in_comment(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i > 0 && name[i] == '-' && name[i - 1] == '-') text += ' ';
    text += name[i];
  }
  return text;
}

}  // namespace

void put_banner(Output& out, std::string_view name) {
  put_text(out, "<!-- ");
  put_text(out, "-*-html-*-");
  put_text(out, " -->");
  new_line(out);
  if (!name.empty()) {
    put_text(out, "<!-- ");
    put_text(out, name_in_comment(name));
    put_text(out, " -->");
    new_line(out);
  }
  put_text(out, "<!-- ");
  put_text(out, "Prettyprinted by ");
  put_text(out, build_info::program_name);
  put_text(out, " lex version ");
  put_text(out, build_info::version);
  put_text(out, " ");
  put_text(out, build_info::banner_date);
  put_text(out, " -->");
  new_line(out);
  put_text(out, "<!-- ");
  put_text(out, "on ");
  put_text(out, local_time_text());
  put_text(out, " -->");
  new_line(out);
  new_line(out);
}

}  // namespace tagfold
