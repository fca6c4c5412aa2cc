// tagfold as a library: HTML in, the normalised and indented document out, in memory
// or streamed. Every call is a run of its own; runs share nothing and may go on in
// many threads at once. No call touches the process's standard streams, descriptors
// or locale, but for the descriptors a program hands to a DescriptorSource or
// DescriptorSink.
//
//   tagfold::Options options;
//   options.banner = false;
//   options.name = "page.html";  // named in the reports, as "page.html:12:..."
//   tagfold::Result result = tagfold::format(html, options);
//   // result.output: the document; result.diagnostics: the reports; result.status: 0, 1 or 2
#pragma once
#if __cplusplus < 202002L
#error "tagfold.hpp needs C++20 or later: compile with -std=c++20 or a later standard"
#endif
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <tagfold/version.hpp>

// Every name of the library lies in an inline namespace named for the standard library's
// string ABI it is built with: libstdc++'s std::string has two layouts, chosen by
// _GLIBCXX_USE_CXX11_ABI, and Options and Result hold strings. A program built with the
// other layout than the library's then fails to link instead of handing the library
// strings it misreads. Programs write tagfold::format and the rest as ever.
#if defined(_GLIBCXX_USE_CXX11_ABI) && _GLIBCXX_USE_CXX11_ABI
#define TAGFOLD_ABI_NAMESPACE cxx11_abi
#elif defined(_GLIBCXX_USE_CXX11_ABI)
#define TAGFOLD_ABI_NAMESPACE old_abi
#else
#define TAGFOLD_ABI_NAMESPACE std_abi  // a standard library with one string layout
#endif

namespace tagfold {
inline namespace TAGFOLD_ABI_NAMESPACE {

/// The version of the library the program is linked with, as "0.11": the
/// TAGFOLD_VERSION_STRING of the headers it was built from, which a program built against
/// other headers may compare with its own.
const char* version();

/// The settings of a run, as the command line gives them. A width or indentation out of
/// range is an error: the run reports it once, as
///   tagfold: width 1000 is out of range (16 to 256): 72 used
/// goes on with the value in use before it (at first the default), and ends with status 1.
struct Options {
  static constexpr int smallest_width = 16;
  static constexpr int largest_width = 256;
  static constexpr int smallest_indent = 0;
  static constexpr int largest_indent = 16;

  int width = 72;      ///< output line width, smallest_width to largest_width (-w)
  int indent = 4;      ///< spaces per nesting level, smallest_indent to largest_indent (-i)
  bool banner = true;  ///< the comment banner at the head of the output (-n turns it off)
  std::string name;    ///< the name in the banner and in every report (-f, or the file's)
  /// Lines the run ends itself end in a line feed alone instead of carriage return and
  /// line feed (-l); text copied as it stands (verbatim text, comments, scripts) keeps
  /// its own line ends either way.
  bool lf = false;
  /// Keep what a browser shows (-p): inline tags stay in the text where they stand, and
  /// no line break goes where the input had no white space or inside a quoted value.
  /// The output then settles: formatted again with the same options, it comes back the
  /// same (the banner's date apart).
  bool preserve = false;
  /// The input is a part of a page (--fragment): no skeleton is supplied (declaration,
  /// HTML, HEAD, TITLE, LINK, BODY, placeholders), none is checked, and indentation starts
  /// at level 0.
  bool fragment = false;
  /// No warnings about the input (--quiet); errors, which the status tells of, are written.
  bool quiet = false;
};

/// What a run writes: `output` is what standard output would receive, `diagnostics` what
/// standard error would receive, and `status` the exit status: 0 for a clean run, 1 when
/// problems were reported as errors or a fatal list error ended the run early, and 2 when
/// the input could not be read or the output not written.
struct Result {
  std::string output;
  std::string diagnostics;
  int status = 0;
};

/// One document from memory.
Result format(std::string_view html, const Options& options);

/// One input of several that make one document together.
struct Input {
  std::string name;  ///< reports during this input name it, and the banner names the first
  std::string_view bytes;
};
/// Several inputs read one after another as one document, as the command line reads the
/// files it is given: each has its own name and line numbers in the reports.
Result format(std::span<const Input> inputs, const Options& options);

/// Where a streamed run reads its input from.
class Source {
 public:
  virtual ~Source() = default;
  /// Moves on to the next input. Called once before the first read and again each time
  /// an input ends; returns whether another input follows (the first call's answer is not
  /// looked at: what read gives then is the first input). It may change `options` first:
  /// width, indentation, preserve and line ends apply from here on, the banner setting
  /// only on the first call, and the name is the one reports give until the next call.
  /// Each problem it meets (such as a file it could not open) adds one to `errors`, and a
  /// run with errors ends with status 1.
  virtual bool next(Options& options, std::int64_t& errors) = 0;
  /// Up to size bytes of the current input into destination: the count, 0 at its end, or
  /// -1 when it cannot be read (the run then ends with status 2).
  virtual std::int64_t read(char* destination, std::int64_t size) = 0;
  /// Up to size bytes of the current input from `offset` bytes after its start (counted
  /// as read counts them) into destination, without moving on: the count, less than
  /// size only at its end; or -1 when the input cannot be read at an offset, as by
  /// default. A run that can read ahead this way holds less of an input in which a tag,
  /// comment or script is begun but never ended. The bytes must be those that read gives.
  virtual std::int64_t read_at(char* /*destination*/, std::int64_t /*size*/, std::int64_t /*offset*/) { return -1; }
};

/// Where a streamed run writes. Output comes in large blocks, reports one whole line or
/// text at a time, in the order in which the run makes them.
class Sink {
 public:
  virtual ~Sink() = default;
  /// False when the text could not be written: the run then ends with status 2 and
  /// writes nothing more (the sink says why in a report of its own, if it wants one).
  virtual bool write(std::string_view output) = 0;
  virtual void report(std::string_view diagnostics) = 0;
};

/// A streamed run in constant memory, as the command-line program makes; returns the
/// exit status.
int format(Source& source, Sink& sink, const Options& options);

/// One input read from an open file descriptor: a file, a pipe, a socket, a terminal. The
/// descriptor stays the program's and stays open. The input begins where the descriptor
/// stands when the run begins; from a regular file it can also be read ahead (read_at).
/// Reads are retried after a signal, and on a non-blocking descriptor wait for input.
///
///   tagfold::DescriptorSource source(0);  // standard input
///   tagfold::DescriptorSink sink(1, 2);   // the document on standard output, reports on standard error
///   int status = tagfold::format(source, sink, options);
class DescriptorSource final : public Source {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {}
  /// The descriptor's input is the one input: nothing follows it.
  bool next(Options& options, std::int64_t& errors) override;
  std::int64_t read(char* destination, std::int64_t size) override;
  std::int64_t read_at(char* destination, std::int64_t size, std::int64_t offset) override;
  /// The errno of a read that failed and ended the run with status 2; 0 if none did.
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
  bool started_ = false;
  std::int64_t start_ = -1;  ///< where the input began in a regular file, -1 in anything else
};

/// The document written to one open file descriptor and the reports to another, or kept
/// in reports() when that is -1. Each text is written whole, retried after a signal and
/// a short write, and on a non-blocking descriptor after waiting for room. The
/// descriptors stay the program's and stay open. As any write, one to a pipe that no one
/// reads raises SIGPIPE unless the program ignores that signal.
class DescriptorSink final : public Sink {
 public:
  explicit DescriptorSink(int output_fd, int report_fd = -1) : output_fd_(output_fd), report_fd_(report_fd) {}
  /// False, with error() set, when the document cannot be written: the run ends with
  /// status 2. The sink reports nothing of it itself.
  bool write(std::string_view output) override;
  /// A report that cannot be written is lost.
  void report(std::string_view diagnostics) override;
  /// The errno of the write of the document that failed; 0 if none did.
  int error() const { return error_; }
  /// The reports of the run, where they were not written to a descriptor.
  const std::string& reports() const { return reports_; }

 private:
  int output_fd_;
  int report_fd_;
  int error_ = 0;
  std::string reports_;
};

}  // namespace TAGFOLD_ABI_NAMESPACE
}  // namespace tagfold
