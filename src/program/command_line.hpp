// The command line as the run's source and sink: options and input files in command-line
// order, files reopened on standard input, standard output and standard error; and the
// same options and files for the other modes (the two texts that end the run at once, the
// rewrite of each file in place, and the check of each file).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "tagfold/tagfold.hpp"

namespace tagfold {

/// What an option asks for, in its short form or its long one.
enum class OptionAction {
  usage,
  author,
  copyright,
  name,
  indent,
  no_banner,
  preserve,
  version,
  width,
  in_place,
  check,
  jobs,
  lf,
  fsync,
  long_help,
  long_version,
  unrecognized,
};

/// What the whole command line asks the program to do.
enum class Mode { filter, help, version, in_place, check };

class CommandLine final : public Source, public Sink {
 public:
  static constexpr int largest_jobs = 1024;

  /// Looks the whole command line over first: for --help and --version, which end the
  /// run wherever they stand, and for -r, --check and -l, which count for the whole
  /// command line.
  CommandLine(int argc, char** argv);
  /// Reports still held go out.
  ~CommandLine() override;
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  Mode mode() const { return mode_; }
  /// The settings before the first option: -l, like -r, counts for the whole command line,
  /// since a document has one kind of line end.
  Options initial_options() const;
  /// The options up to the next file name, which it returns (null when none is left);
  /// texts and messages go to standard error as the options are met.
  const char* take_options(Options& options, std::int64_t& errors);
  /// The help or version text on standard output, for --help and --version: the status.
  int show_text_and_stop();
  /// For -r with no file name: the message, the usage text, and the status.
  int reject_missing_files();
  int jobs() const { return jobs_; }  ///< 0 when -j was not given
  bool fsync() const { return fsync_; }

  /// Takes the options up to the next file name and opens that file.
  bool next(Options& options, std::int64_t& errors) override;
  /// A block read of standard input (or, from a terminal, one line).
  std::int64_t read(char* destination, std::int64_t size) override;
  /// A read of standard input at an offset, where it is a regular file.
  std::int64_t read_at(char* destination, std::int64_t size, std::int64_t offset) override;
  bool write(std::string_view output) override;
  /// Reports are held and written in one piece (each stays whole and in order): before
  /// the next block of output, before a read that may wait, when 64 KiB are held, and at
  /// the end of the run. A terminal gets each at once.
  void report(std::string_view diagnostics) override;
  /// Writes the reports held, if any.
  void write_held_reports();

 private:
  const char* current_argument() const { return argument_vector_[argument_index_]; }
  const char* take_value_argument();
  void parse_option(Options& options, std::int64_t& errors);
  void reject_option(std::int64_t& errors);
  void set_number(int& setting, int smallest, int largest, const char* missing, std::int64_t& errors);
  void set_name(Options& options, std::int64_t& errors);
  void reject_missing_value(const char* missing, std::int64_t& errors);
  bool reopen_standard_input(const char* name);
  void show_usage();
  std::string version_text() const;
  void show_author();
  void show_copyright();

  int argument_count_;
  char** argument_vector_;
  int argument_index_ = 0;
  Mode mode_ = Mode::filter;
  bool options_ended_ = false;          ///< "--" has been met: every later argument is a file name
  const char* inline_value_ = nullptr;  ///< the value after "=" of the option being read
  bool usage_pending_ = true;
  bool empty_ = false;        ///< a reopen failed: the input reads as empty
  bool interactive_ = false;  ///< standard input is a terminal: read a line at a time
  /// Where the input began in standard input, a regular file; -1 when it is none.
  std::int64_t input_start_ = -1;
  int jobs_ = 0;
  bool fsync_ = false;
  bool lf_ = false;
  /// -r or --check: files are written or judged, so a missing -f value is an error too.
  bool files_at_stake_ = false;
  bool reports_to_terminal_ = false;
  std::string held_reports_;
};

}  // namespace tagfold
