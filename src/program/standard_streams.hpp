// The program's standard streams as the run's source and sink: standard input reopened on
// each file that the command line names, standard output, and standard error with its
// reports held and written in blocks.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "tagfold/tagfold.hpp"

namespace tagfold {

class CommandLine;
struct GivenSettings;

/// Holds each of descriptors 0, 1 and 2 that is closed, on /dev/null, so that no file the
/// run opens or creates takes its number (a worker's temporary file would otherwise get
/// the reports meant for standard error). Before anything else is opened.
void hold_closed_standard_descriptors();

/// Standard output for the document, standard error for the reports. Reports are held
/// and written in one piece (each stays whole and in order): before the next block of
/// output, before a read that may wait, when 64 KiB are held, and at the end of the run.
/// A terminal gets each at once.
class StandardOutput final : public Sink {
 public:
  StandardOutput();
  /// Reports still held go out.
  ~StandardOutput() override;
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  /// A failed write is reported here, once for each write that fails.
  bool write(std::string_view output) override;
  void report(std::string_view diagnostics) override;
  /// Writes the reports held, if any.
  void write_held_reports();

 private:
  bool reports_to_terminal_;
  std::string held_reports_;
};

/// Standard input, reopened on each file that the command line names; with no file
/// named, standard input as the program was given it.
class StandardInput final : public Source {
 public:
  /// `out`'s held reports go out before a read that may wait.
  StandardInput(CommandLine& command_line, StandardOutput& out);

  /// Takes the options up to the next file name and opens that file.
  bool next(Options& options, std::int64_t& errors) override;
  /// A block read (or, from a terminal, one line).
  std::int64_t read(char* destination, std::int64_t size) override;
  /// A read at an offset, where standard input is a regular file.
  std::int64_t read_at(char* destination, std::int64_t size, std::int64_t offset) override;

 private:
  bool reopen(const char* name);
  /// The end of next: opens the named file, if any, and notes how it is to be read.
  bool open_input(const char* name, Options& options, std::int64_t& errors);
  /// next with --editorconfig: each input's options are the command line's, with its
  /// EditorConfig settings where the command line gives none.
  bool next_with_editorconfig(Options& options, std::int64_t& errors);
  std::int64_t read_line(char* destination, std::int64_t size);

  CommandLine& command_line_;
  StandardOutput& out_;
  Options given_options_;  ///< with --editorconfig, as the command line alone sets them
  bool first_input_ = true;
  bool empty_ = false;        ///< a reopen failed: the input reads as empty
  bool interactive_ = false;  ///< standard input is a terminal: read a line at a time
  /// Where the input began in standard input, a regular file; -1 when it is none.
  std::int64_t input_start_ = -1;
};

}  // namespace tagfold
