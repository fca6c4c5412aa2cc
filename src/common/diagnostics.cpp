// warn, fatal and the one path by which a run's reports leave.
#include "common/diagnostics.hpp"

namespace tagfold {

void write_error(Diagnostics& diagnostics, std::string_view text) { diagnostics.sink->report(text); }

void warn(Diagnostics& diagnostics, std::string_view message) {
  if (!diagnostics.quiet) report_error(diagnostics, message);
}

void report_error(Diagnostics& diagnostics, std::string_view message) {
  report_error_at(diagnostics, *diagnostics.line_number, message);
}

void report_error_at(Diagnostics& diagnostics, std::int64_t line_number, std::string_view message) {
  std::string& line = diagnostics.report_line;
  line.assign(diagnostics.file_name);
  line += ':';
  line += std::to_string(line_number);
  line += ':';
  line.append(message);
  line += '\n';
  write_error(diagnostics, line);
}

void fatal(Diagnostics& diagnostics, std::string_view message) {
  report_error(diagnostics, message);
  throw Unwind{1, true};
}

void end_run(int status) { throw Unwind{status, false}; }

}  // namespace tagfold
