// warn, fatal and the one path by which text reaches standard error.
#include "driver/diagnostics.hpp"

#include <cstdio>

#include "driver/driver.hpp"

namespace tagfold {

namespace {
std::string* error_capture = nullptr;
std::string report_line;  // reused so that a flood of warnings allocates nothing
}  // namespace

void capture_errors(std::string* target) { error_capture = target; }

void write_error(std::string_view text) {
  if (error_capture != nullptr) {
    error_capture->append(text);
    return;
  }
  // Standard error is unbuffered: one fwrite is one write, so a report stays whole.
  std::fwrite(text.data(), 1, text.size(), stderr);
}

void warn(std::string_view message) {
  report_line.assign(driver.file_name);
  report_line += ':';
  report_line += std::to_string(driver.line_number);
  report_line += ':';
  report_line.append(message);
  report_line += '\n';
  write_error(report_line);
}

void fatal(std::string_view message) {
  warn(message);
  finish_input();
  throw ExitRequest{1};
}

}  // namespace tagfold
