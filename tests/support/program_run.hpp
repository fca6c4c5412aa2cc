// Running the real program on prepared input, for the tests that go through its command
// line: arguments, input files in a folder of the run's own, standard input, and where
// standard output goes; the result is its output, standard error and exit status.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tagfold_test {

/// The skeleton supplied to a document that has none, up to <BODY>, and its end.
extern const std::string skeleton_head;
extern const std::string skeleton_tail;

std::string read_whole_file(const std::filesystem::path& path);
void write_whole_file(const std::filesystem::path& path, const std::string& text);

/// Where standard output goes: a file, /dev/full, a pipe closed after the first read, or
/// the same file as standard error (the output then holds both, in the order written).
enum class Output { File, DevFull, PipeClosedEarly, FileWithErrors };

struct Invocation {
  std::vector<std::string> arguments;
  std::string standard_input;
  std::vector<std::pair<std::string, std::string>> files;  ///< made in the run's folder
  std::vector<std::string> folders;                        ///< likewise
  bool close_standard_input = false;
  /// Standard input comes through a pipe rather than from a file, so that it cannot be
  /// read at an offset.
  bool standard_input_through_pipe = false;
  Output output = Output::File;
  bool ignore_sigpipe = false;
};

struct Result {
  std::string output;
  std::string errors;
  int status = -1;  ///< exit status, or -1 when a signal ended the program
  int signal = 0;
  long max_rss_kb = 0;
};

/// The real program (TAGFOLD_PROGRAM) run in a folder of its own.
Result run_program(const Invocation& run);

}  // namespace tagfold_test
