// Reports of a run and its early ends. Every line a run writes to standard error goes
// through write_error, so that each report leaves as one whole line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "tagfold/tagfold.hpp"

namespace tagfold {

/// Thrown to end the run early; the run's top level turns it into the exit status, and
/// finishes the document first when finish_document is set.
struct ExitRequest {
  int status;
  bool finish_document = false;
};

/// Where reports go, and the position they name.
struct Diagnostics {
  Sink* sink = nullptr;
  std::string file_name;
  const std::int64_t* line_number = nullptr;  ///< the scanner's count of input lines
  std::string report_line;  ///< reused so that a flood of warnings allocates nothing
};

void write_error(Diagnostics& diagnostics, std::string_view text);
/// "file:line:message" with the current file name and line number.
void warn(Diagnostics& diagnostics, std::string_view message);
/// Warns and ends the run with status 1, once the document has been finished.
[[noreturn]] void fatal(Diagnostics& diagnostics, std::string_view message);

}  // namespace tagfold
