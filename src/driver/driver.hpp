// The run of the program: command line, input files in turn, banner, end of the document.
#pragma once
#include <cstdint>
#include <string>

namespace tagfold {

struct DriverState {
  int argument_count = 0;
  char** argument_vector = nullptr;
  int argument_index = 0;
  std::int64_t error_count = 0;
  bool banner_wanted = true;
  bool usage_pending = true;
  std::string file_name;
  std::int64_t line_number = 1;
  std::int64_t indent_per_level = 4;
  std::int64_t line_width = 72;
  /// -p: keep what a browser shows (no space or line break added beside inline tags).
  bool preserve = false;
};
extern DriverState driver;

/// Runs the whole program once and returns its exit status.
int run(int argc, char** argv);

/// Resets every subsystem to its start values, so that the program can run again.
void reset_program_state();

int next_argument();
int yywrap();
void parse_option();
void show_usage();
void show_version();
void show_author();
void show_copyright();
void put_banner();
void finish_input();

}  // namespace tagfold
