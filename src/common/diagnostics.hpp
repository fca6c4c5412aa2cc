// Reports of a run and its early ends. Every line a run writes to standard error goes
// through write_error, so that each report leaves as one whole line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "tagfold/tagfold.hpp"

namespace tagfold {

/// How a run ends early: set where it ends, just before an Unwind is thrown.
struct EarlyEnd {
  int status = 0;                ///< 0: the run has not ended early
  bool finish_document = false;  ///< the run's top level finishes the document first
};

/// Thrown to end the run early. It carries nothing: the run's top level catches
/// everything, and reads from the layers how the run ended (an exception of any other
/// kind goes on).
struct Unwind {};

/// Where reports go, and the position they name.
struct Diagnostics {
  Sink* sink = nullptr;
  std::string file_name;
  const std::int64_t* line_number = nullptr;  ///< the scanner's count of input lines
  EarlyEnd early_end;
  std::string report_line;  ///< reused so that a flood of warnings allocates nothing
};

void write_error(Diagnostics& diagnostics, std::string_view text);
/// "file:line:message" with the current file name and line number.
void warn(Diagnostics& diagnostics, std::string_view message);
/// Warns and ends the run with status 1, once the document has been finished.
[[noreturn]] void fatal(Diagnostics& diagnostics, std::string_view message);
/// Ends the run at once with the given status.
[[noreturn]] void end_run(Diagnostics& diagnostics, int status);

}  // namespace tagfold
