// Reports of a run and its early ends. Every line a run writes to standard error goes
// through write_error, so that each report leaves as one whole line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "tagfold/tagfold.hpp"

namespace tagfold {

/// Thrown to end the run early, the one way a run ends before its input does: the run's
/// top level catches it and returns its status.
struct Unwind {
  int status;            ///< the exit status the run ends with
  bool finish_document;  ///< the top level finishes the document first
};

/// Where reports go, and the position they name.
struct Diagnostics {
  Diagnostics() = default;
  /// Reports go to sink.
  explicit Diagnostics(Sink& sink_) : sink(&sink_) {}

  Sink* sink = nullptr;
  std::string file_name;
  const std::int64_t* line_number = nullptr;  ///< the scanner's count of input lines
  std::string report_line;                    ///< reused so that a flood of warnings allocates nothing
  bool quiet = false;                         ///< warnings are not written; errors are
};

void write_error(Diagnostics& diagnostics, std::string_view text);
/// "file:line:message" with the current file name and line number, unless quiet.
void warn(Diagnostics& diagnostics, std::string_view message);
/// The same for an error, which the exit status tells of too: written even when quiet.
void report_error(Diagnostics& diagnostics, std::string_view message);
/// report_error naming the given line of the current file.
void report_error_at(Diagnostics& diagnostics, std::int64_t line_number, std::string_view message);
/// Warns and ends the run with status 1, once the document has been finished.
[[noreturn]] void fatal(Diagnostics& diagnostics, std::string_view message);
/// Ends the run at once with the given status.
[[noreturn]] void end_run(int status);

}  // namespace tagfold
