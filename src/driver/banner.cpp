// The comment banner at the head of the output, written through the word filler like
// any other text.
#include <ctime>

#include "build_info.hpp"
#include "driver/driver.hpp"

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

}  // namespace

void put_banner(Output& out, std::string_view name) {
  put_text(out, "<!-- ");
  put_text(out, "-*-html-*-");
  put_text(out, " -->");
  new_line(out);
  if (!name.empty()) {
    put_text(out, "<!-- ");
    put_text(out, name);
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
