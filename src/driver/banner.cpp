// The comment banner at the head of the output, written through the word filler like
// any other text.
#include <ctime>

#include "build_info.hpp"
#include "driver/driver.hpp"
#include "output/output.hpp"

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

void put_banner() {
  put_text("<!-- ");
  put_text("-*-html-*-");
  put_text(" -->");
  new_line();
  if (!driver.file_name.empty()) {
    put_text("<!-- ");
    put_text(driver.file_name);
    put_text(" -->");
    new_line();
  }
  put_text("<!-- ");
  put_text("Prettyprinted by ");
  put_text(build_info::program_name);
  put_text(" lex version ");
  put_text(build_info::version);
  put_text(" ");
  put_text(build_info::banner_date);
  put_text(" -->");
  new_line();
  put_text("<!-- ");
  put_text("on ");
  put_text(local_time_text());
  put_text(" -->");
  new_line();
  new_line();
}

}  // namespace tagfold
