// The run: options and input files in command-line order, the banner, the scanner over
// all input, the end of the document, and the exit status, which leaves from run alone.
#include "driver/driver.hpp"

#include "driver/diagnostics.hpp"
#include "markup/markup.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

DriverState driver;

namespace {

/// Options begin with "-", or are "/" and one character. A longer argument that begins
/// with "/" is an absolute file name, as on any Unix command line.
bool is_option(const char* argument) {
  return argument[0] == '-' || (argument[0] == '/' && (argument[1] == '\0' || argument[2] == '\0'));
}

}  // namespace

int next_argument() {
  while (driver.argument_index < driver.argument_count - 1) {
    ++driver.argument_index;
    const char* argument = driver.argument_vector[driver.argument_index];
    if (is_option(argument)) {
      parse_option();
      continue;
    }
    // A file that cannot be opened counts as an error and reads as empty input.
    if (reopen_standard_input(argument)) {
      driver.file_name = argument;
    } else {
      ++driver.error_count;
    }
    driver.line_number = 1;
    return 0;
  }
  return 1;
}

int yywrap() { return next_argument(); }

void finish_input() {
  trim_line(0);
  if (line_length() > 0) new_line();
  close_document();
  doc_write_all();
  if (markup.level != 0) warn("non-zero <TAG> ... </TAG> nesting level at end-of-file");
}

int run(int argc, char** argv) {
  reset_program_state();
  driver.argument_count = argc;
  driver.argument_vector = argv;
  int status = 0;
  try {
    next_argument();
    if (driver.banner_wanted) put_banner();
    while (yylex() != 0) {
    }
    finish_input();
    status = driver.error_count > 0 ? 1 : 0;
  } catch (const ExitRequest& request) {
    status = request.status;
  }
  // What was handed to standard output is written, on every path.
  if (!write_released_output()) status = 2;
  return status;
}

}  // namespace tagfold
