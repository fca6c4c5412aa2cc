// What the tests share: documents in memory as the library's source and sink, temporary
// folders, texts compared up to their first difference, and runs of the real program with
// prepared input (arguments, input files, standard input, where standard output goes).
#pragma once
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tagfold/tagfold.hpp"

namespace testing {
class AssertionResult;
}

namespace tagfold_test {

// ---- Documents in memory ----

/// Inputs one after another, as the command line's files, each named in the reports as
/// it is read. They are read only as they go, as from a pipe, at most `read_size` bytes a
/// read; the inputs must outlive the source.
class MemorySource : public tagfold::Source {
 public:
  explicit MemorySource(std::span<const tagfold::Input> inputs,
                        std::int64_t read_size = std::numeric_limits<std::int64_t>::max())
      : inputs_(inputs), read_size_(read_size) {}
  bool next(tagfold::Options& options, std::int64_t&) override {
    if (next_ == inputs_.size()) return false;
    options.name = inputs_[next_].name;
    current_ = inputs_[next_++].bytes;
    return true;
  }
  std::int64_t read(char* destination, std::int64_t size) override {
    const std::size_t n =
        static_cast<std::size_t>(std::min({static_cast<std::int64_t>(current_.size()), size, read_size_}));
    if (n > 0) std::memcpy(destination, current_.data(), n);
    current_.remove_prefix(n);
    return static_cast<std::int64_t>(n);
  }

 private:
  std::span<const tagfold::Input> inputs_;
  std::int64_t read_size_;
  std::size_t next_ = 0;
  std::string_view current_;
};

/// Collects what a run writes and reports.
class StringSink final : public tagfold::Sink {
 public:
  std::string output;
  std::string diagnostics;
  bool write(std::string_view text) override {
    output.append(text);
    return true;
  }
  void report(std::string_view text) override { diagnostics.append(text); }
};

// ---- Files and folders ----

std::string read_whole_file(const std::filesystem::path& path);
void write_whole_file(const std::filesystem::path& path, const std::string& text);

/// A new folder under $TMPDIR (/tmp when it is not set), removed with all it holds when it
/// goes out of scope.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// ---- Texts ----

/// Success when the texts are equal; otherwise a failure that tells where they first
/// differ (line, column and byte) and shows that stretch of both, control bytes escaped,
/// rather than the whole of two texts that may run to megabytes.
testing::AssertionResult same_text(std::string_view expected, std::string_view actual);
/// Appends c, a control byte escaped as "\n", "\r", "\t" or "\xHH".
void append_visible(std::string& out, unsigned char c);

// ---- Runs of the real program (TAGFOLD_PROGRAM) ----

/// The skeleton supplied to a document that has none, up to <BODY>, and its end.
extern const std::string skeleton_head;
/// The same with -p, where the title placeholder stands before an empty TITLE.
extern const std::string preserving_skeleton_head;
extern const std::string skeleton_tail;

/// Where standard output goes: a file, /dev/full, a pipe closed after the first read, or
/// the same file as standard error (the output then holds both, in the order written).
enum class Output { File, DevFull, PipeClosedEarly, FileWithErrors };

struct Invocation {
  std::vector<std::string> arguments;
  std::string standard_input;
  std::vector<std::pair<std::string, std::string>> files;  ///< made in the run's folder, with their folders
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

/// The program run in a temporary folder of its own, made as `run` asks.
Result run_program(const Invocation& run);

/// The program run in `folder` as it stands, with standard input empty and standard output
/// and standard error going to files beside the folder, not in it: what the folder holds
/// afterwards is the run's doing alone.
Result run_program_in(const std::filesystem::path& folder, const std::vector<std::string>& arguments);

/// Descriptors that become the program's standard input, output and error. The program
/// gets no other descriptor of the test's: a pipe end that the test keeps stays the test's
/// alone, so that the pipe ends when the test closes it.
struct Streams {
  int input;
  int output;
  int errors;
};

/// The program started in `folder` on `streams`, while the test goes on: its process id.
pid_t start_program(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                    const Streams& streams);
/// Waits for the program: its status or signal and its peak memory (no output or errors).
Result wait_for_program(pid_t program);

/// run_program_in, started: the program's process id, for finish_program_in.
pid_t start_program_in(const std::filesystem::path& folder, const std::vector<std::string>& arguments);
Result finish_program_in(const std::filesystem::path& folder, pid_t program);

}  // namespace tagfold_test
