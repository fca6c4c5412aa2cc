// The command line as the run's source and sink: options and input files in command-line
// order, files reopened on standard input, standard output and standard error.
#pragma once
#include <cstdint>
#include <string_view>

#include "tagfold/tagfold.hpp"

namespace tagfold {

class CommandLine final : public Source, public Sink {
 public:
  CommandLine(int argc, char** argv) : argument_count_(argc), argument_vector_(argv) {}

  /// Takes the options up to the next file name and opens that file.
  bool next(Options& options, std::int64_t& errors) override;
  /// A block read of standard input (or, from a terminal, one line).
  std::int64_t read(char* destination, std::int64_t size) override;
  bool write(std::string_view output) override;
  void report(std::string_view diagnostics) override;

 private:
  const char* current_argument() const { return argument_vector_[argument_index_]; }
  const char* take_value_argument();
  void parse_option(Options& options, std::int64_t& errors);
  void reject_option(std::int64_t& errors);
  void set_number(int& setting, int smallest, int largest, const char* missing, std::int64_t& errors);
  bool reopen_standard_input(const char* name);
  void show_usage();
  void show_version();
  void show_author();
  void show_copyright();

  int argument_count_;
  char** argument_vector_;
  int argument_index_ = 0;
  bool usage_pending_ = true;
  bool empty_ = false;        ///< a reopen failed: the input reads as empty
  bool interactive_ = false;  ///< standard input is a terminal: read a line at a time
};

}  // namespace tagfold
