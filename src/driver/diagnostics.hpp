// Reports on standard error and the early ends of the run.
// Every line the program writes to standard error goes through write_error, so that
// each report leaves as one whole line and an in-process caller can capture them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tagfold {

/// Thrown to end the run early; the top of the program turns it into the exit status.
struct ExitRequest {
  int status;
};

void write_error(std::string_view text);
/// "file:line:message" with the current file name and line number.
void warn(std::string_view message);
/// Warns, completes and flushes the document, and ends the run with status 1.
[[noreturn]] void fatal(std::string_view message);

/// In-process callers can collect standard error here instead (null: the real stream).
void capture_errors(std::string* target);

}  // namespace tagfold
