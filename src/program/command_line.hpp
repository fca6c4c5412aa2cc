// The command line: options and file names in command-line order, the mode that the whole
// command line decides (the two texts that end the run at once, the rewrite of each file
// in place, the check of each file, or else one document from every file), and the
// program's texts.
#pragma once
#include <cstdint>
#include <string>

#include "program/editorconfig.hpp"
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
  fragment,
  quiet,
  editorconfig,
  long_help,
  long_version,
  unrecognized,
};

/// What the whole command line asks the program to do.
enum class Mode { filter, help, version, in_place, check };

class CommandLine final {
 public:
  static constexpr int largest_jobs = 1024;

  /// Looks the whole command line over first: for --help and --version, which end the
  /// run wherever they stand, and for -r, --check and -l, which count for the whole
  /// command line. Its texts and messages go to `out`: reports, but for the help and
  /// version text of --help and --version, which are its output.
  CommandLine(int argc, char** argv, Sink& out);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  Mode mode() const { return mode_; }
  /// The settings before the first option: -l, like -r, counts for the whole command line,
  /// since a document has one kind of line end.
  Options initial_options() const;
  /// The options up to the next file name, which it returns (null when none is left);
  /// texts and messages are reported as the options are met.
  const char* take_options(Options& options, std::int64_t& errors);
  /// The help or version text on standard output, for --help and --version: the status.
  int show_text_and_stop();
  /// For -r with no file name: the message, the usage text, and the status.
  int reject_missing_files();
  int jobs() const { return jobs_; }  ///< 0 when -j was not given
  bool fsync() const { return fsync_; }
  /// --editorconfig: each file's EditorConfig settings, where the command line gives none.
  bool editorconfig() const { return editorconfig_; }
  /// The settings the options taken so far have given.
  GivenSettings given() const { return given_; }

 private:
  const char* current_argument() const { return argument_vector_[argument_index_]; }
  const char* take_value_argument();
  void parse_option(Options& options, std::int64_t& errors);
  void reject_option(std::int64_t& errors);
  /// True when the value was taken.
  bool set_number(int& setting, int smallest, int largest, const char* missing, std::int64_t& errors);
  void set_name(Options& options, std::int64_t& errors);
  void reject_missing_value(const char* missing, std::int64_t& errors);
  void show_usage();
  std::string version_text() const;
  void show_author();
  void show_copyright();

  int argument_count_;
  char** argument_vector_;
  Sink& out_;
  int argument_index_ = 0;
  Mode mode_ = Mode::filter;
  bool options_ended_ = false;          ///< "--" has been met: every later argument is a file name
  const char* inline_value_ = nullptr;  ///< the value after "=" of the option being read
  bool usage_pending_ = true;
  int jobs_ = 0;
  bool fsync_ = false;
  bool lf_ = false;
  bool editorconfig_ = false;
  GivenSettings given_;
  /// -r or --check: files are written or judged, so a missing -f value is an error too.
  bool files_at_stake_ = false;
};

}  // namespace tagfold
