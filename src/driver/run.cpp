// The run: one object per document owns every layer's state. The first input, the
// banner, the tokens, the end of the document and the exit status, which leaves from
// here alone; a fatal error unwinds to here, and the document is finished here.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.hpp"
#include "markup/markup.hpp"

namespace tagfold {

namespace {

constexpr std::string_view WIDE_INPUT_WARNING = "input is UTF-16 (or UTF-32): not prettyprinted";

struct Run final : InputFeed {
  Run(Source& source_, Sink& sink, const Options& options_) : source(source_), options(options_), markup(*this, sink) {
    apply_options();
  }

  struct RejectedSetting {
    std::string_view setting;
    int value;
    bool operator==(const RejectedSetting&) const = default;
  };

  Source& source;
  Options options;
  std::int64_t error_count = 0;
  std::vector<RejectedSetting> rejected_settings;  ///< the values out of range reported so far
  Markup markup;                                   ///< and the layers below it
  InputHead head;                                  ///< of the current input
  bool first_input = true;
  InputEncoding first_encoding = InputEncoding::plain;
  /// The first input is in UTF-16 or UTF-32: every input is copied as it stands.
  bool copying_through = false;
  /// Settings of the next input not yet in effect (see next_input).
  bool settings_waiting = false;

  void input_opened() override {
    if (std::exchange(settings_waiting, false)) apply_options();
  }

  std::int64_t read(char* destination, std::int64_t size) override { return head.give(source, destination, size); }
  std::int64_t read_at(char* destination, std::int64_t size, std::int64_t offset) override {
    return source.read_at(destination, size, head.offset_in_input(offset));
  }

  bool next_input() override {
    for (;;) {
      const bool more = source.next(options, error_count);
      // The next input's settings wait while the scanner reads again the tail it holds
      // of the last one (input_opened).
      if (more && !markup.scanner.unfinished_tail().empty()) {
        settings_waiting = true;
      } else {
        apply_options();
      }
      head.clear();
      if (copying_through) return more;
      const bool first = std::exchange(first_input, false);
      // The first call's answer is not looked at: the source reads the first input.
      if (!more && !first) return false;
      head.read(source);
      const InputEncoding encoding = head.encoding();
      // A UTF-8 mark never reaches the scanner: the first input's goes to the head of the
      // output, a later one's nowhere.
      if (encoding == InputEncoding::utf8_marked) head.drop_utf8_mark();
      if (first) {
        first_encoding = encoding;
        return more;
      }
      if (encoding != InputEncoding::wide) return true;
      // A later input in UTF-16 or UTF-32 goes out as it is, and the document goes on
      // with the input after it. It is line 1 of its file: the scanner counts from there
      // only once it reads it.
      ++error_count;
      input_opened();  // its name in the report
      report_error_at(markup.diagnostics, 1, WIDE_INPUT_WARNING);
      if (!copy_later_input_through(head, source, markup.out))
        scanner_fatal(markup.diagnostics, "input in flex scanner failed");
    }
  }

  /// The settings as the command line takes them. A width or indentation out of range,
  /// which the command line never passes on, leaves the one in use (at first the default)
  /// and is an error, reported once a run for each value: the options are applied again
  /// at each input, and a source may leave them as they were.
  void apply_options() {
    Output& out = markup.out;
    const std::int64_t width =
        checked("width", options.width, Options::smallest_width, Options::largest_width, out.line_width);
    const std::int64_t indent =
        checked("indent", options.indent, Options::smallest_indent, Options::largest_indent, out.indent_per_level);
    set_layout(out, width, indent);
    out.lf = options.lf;
    set_preserve(out, options.preserve);
    markup.diagnostics.file_name = options.name;
    markup.diagnostics.quiet = options.quiet;
    markup.fragment = options.fragment;
  }

  /// `value` when it lies in range, else `in_use`.
  std::int64_t checked(std::string_view setting, int value, int smallest, int largest, std::int64_t in_use) {
    if (value >= smallest && value <= largest) return value;
    const RejectedSetting rejected{setting, value};
    if (std::find(rejected_settings.begin(), rejected_settings.end(), rejected) == rejected_settings.end()) {
      rejected_settings.push_back(rejected);
      ++error_count;
      write_error(markup.diagnostics, "tagfold: " + std::string(setting) + " " + std::to_string(value) +
                                          " is out of range (" + std::to_string(smallest) + " to " +
                                          std::to_string(largest) + "): " + std::to_string(in_use) + " used\n");
    }
    return in_use;
  }
};

/// After an early end: the document is finished if the end asks for it, and the status
/// is the end's, or that of an end met while finishing (the sink failed).
int finish_after_early_end(Run& run, const Unwind& early_end) {
  if (!early_end.finish_document) return early_end.status;
  try {
    finish_document(run.markup);
  } catch (const Unwind& while_finishing) {
    return while_finishing.status;
  }
  return early_end.status;
}

int run_document(Run& run) {
  int status = 0;
  try {
    run.next_input();  // the first input is read whatever the answer
    Markup& m = run.markup;
    m.scanner.start();
    switch (run.first_encoding) {
      case InputEncoding::wide:
        report_error(m.diagnostics, WIDE_INPUT_WARNING);
        run.copying_through = true;
        copy_input_through(m.scanner, m.out);
        doc_write_all(m.out);
        return write_released_output(m.out) ? 1 : 2;
      case InputEncoding::utf8_marked: put_utf8_mark(m.out); break;
      case InputEncoding::plain: break;
    }
    if (run.options.banner) {
      put_banner(run.markup.out, run.options.name);
      skip_earlier_banner(run.markup.scanner);
    }
    handle_all_tokens(run.markup);
    finish_document(run.markup);
    status = run.error_count > 0 ? 1 : 0;
  } catch (const Unwind& early_end) {
    status = finish_after_early_end(run, early_end);
  }
  // What was handed on to the sink is written, on every path.
  if (!write_released_output(run.markup.out)) status = 2;
  return status;
}

/// Inputs held in memory, one after another.
class MemorySource final : public Source {
 public:
  explicit MemorySource(std::span<const Input> inputs) : inputs_(inputs) {}

  bool next(Options& options, std::int64_t&) override {
    if (next_ == inputs_.size()) {
      whole_ = current_ = {};
      return false;
    }
    options.name = inputs_[next_].name;
    whole_ = current_ = inputs_[next_].bytes;
    ++next_;
    return true;
  }

  std::int64_t read(char* destination, std::int64_t size) override {
    const std::size_t n = std::min(current_.size(), static_cast<std::size_t>(size));
    std::memcpy(destination, current_.data(), n);
    current_.remove_prefix(n);
    return static_cast<std::int64_t>(n);
  }

  std::int64_t read_at(char* destination, std::int64_t size, std::int64_t offset) override {
    if (offset < 0 || size < 0) return -1;
    const std::string_view rest = whole_.substr(std::min(whole_.size(), static_cast<std::size_t>(offset)));
    const std::size_t n = std::min(rest.size(), static_cast<std::size_t>(size));
    if (n > 0) std::memcpy(destination, rest.data(), n);
    return static_cast<std::int64_t>(n);
  }

 private:
  std::span<const Input> inputs_;
  std::size_t next_ = 0;
  std::string_view whole_;    ///< the current input
  std::string_view current_;  ///< what read has not yet given of it
};

class StringSink final : public Sink {
 public:
  explicit StringSink(Result& result) : result_(result) {}
  bool write(std::string_view output) override {
    result_.output.append(output);
    return true;
  }
  void report(std::string_view diagnostics) override { result_.diagnostics.append(diagnostics); }

 private:
  Result& result_;
};

}  // namespace

// The public functions, in the namespace the header declares them in.
inline namespace TAGFOLD_ABI_NAMESPACE {

int format(Source& source, Sink& sink, const Options& options) {
  // The output store alone is 64 KB: the run lives on the heap.
  auto run = std::make_unique<Run>(source, sink, options);
  return run_document(*run);
}

Result format(std::span<const Input> inputs, const Options& options) {
  Result result;
  // The output of a page is commonly one to two times its size: room for that from the
  // start spares copying the output again each time the string outgrows its room (for a
  // large input, no more than 64 MiB beyond its size).
  std::size_t input_size = 0;
  for (const Input& input : inputs) input_size += input.bytes.size();
  result.output.reserve(input_size + std::min(input_size, std::size_t{64} << 20) + 4096);
  MemorySource source(inputs);
  StringSink sink(result);
  result.status = format(source, sink, options);
  // Far less output than room (most of the input was white space): the room goes back.
  if (result.output.capacity() > 2 * result.output.size() + 65536) result.output.shrink_to_fit();
  return result;
}

Result format(std::string_view html, const Options& options) {
  const Input input{options.name, html};
  return format(std::span<const Input>(&input, 1), options);
}

}  // namespace TAGFOLD_ABI_NAMESPACE
}  // namespace tagfold
