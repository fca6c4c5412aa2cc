// Runs the library's streamed form in-process on arbitrary bytes, and checks that the
// in-memory forms give the same. A few of the bytes choose the
// options and how the input is cut into files, so that narrow widths, file
// boundaries, read-ahead across files and read boundaries anywhere are all reached.
//
// The whole input is the document; the option bytes are read from it, not taken out of
// it, so that every corpus file is a plain document as well. Option byte k is
// data[k] ^ data[size - 1 - k] (defaults for inputs shorter than 12 bytes):
//   byte 0: bits 0-1 number of input files - 1 (3 reads as 3 files too)
//           bit 2    -n (no banner)
//           bit 3    give -w
//           bit 4    give -i
//           bit 5    name the files before the options instead of after them
//           bit 6    feed standard input rather than named files
//           bit 7    -p (keep what a browser shows)
//   byte 1: width, 16 + byte % 241 (16..256); byte values 250.. give out-of-range values
//   byte 2: indentation, byte % 18 (0..17, 17 is out of range)
//   byte 3: read size, 1 + byte (or 8192 for 255)
//   bytes 4, 5: cut points of the input into files, as fractions of 256
//
// With -p the output must also settle: formatted again, it comes back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../hostile/content_check.hpp"
#include "../support/test_support.hpp"
#include "common/wide_text.hpp"
#include "tagfold/tagfold.hpp"

namespace {

constexpr std::size_t HEADER_SIZE = 6;
constexpr char WIDE_WARNING[] = "input is UTF-16 (or UTF-32): not prettyprinted";
constexpr std::int64_t LARGEST_READ = 8192;

/// The command line in memory: named files (or standard input, an input without a name)
/// read at most read_size bytes at a time, and options that take effect before the first
/// file or after it.
class FuzzSource final : public tagfold_test::MemorySource {
 public:
  FuzzSource(std::span<const tagfold::Input> inputs, std::int64_t read_size, const tagfold::Options& settings,
             bool settings_after_first)
      : MemorySource(inputs, read_size), settings_(settings), settings_after_first_(settings_after_first) {}

  bool next(tagfold::Options& options, std::int64_t& errors) override {
    if (calls_++ == (settings_after_first_ ? 1 : 0)) {
      const std::string name = options.name;
      options = settings_;
      options.name = name;
    }
    return MemorySource::next(options, errors);
  }

 private:
  tagfold::Options settings_;  ///< what the options give
  bool settings_after_first_;
  int calls_ = 0;
};

/// The output without its banner, whose clock two runs need not share. The banner ends
/// with the first empty line.
std::string without_banner(std::string output) {
  const std::size_t end = output.find("\r\n\r\n");
  return end == std::string::npos ? output : output.substr(end);
}

int run_once(const std::uint8_t* data, std::size_t size) {
  std::uint8_t header[HEADER_SIZE] = {0, 56, 4, 255, 85, 170};
  if (size >= 2 * HEADER_SIZE)
    for (std::size_t k = 0; k < HEADER_SIZE; ++k) header[k] = data[k] ^ data[size - 1 - k];
  const std::string body(reinterpret_cast<const char*>(data), size);

  const int file_count = (header[0] & 3) == 0 ? 1 : (header[0] & 3) == 1 ? 2 : 3;
  const bool no_banner = (header[0] & 4) != 0;
  const bool give_width = (header[0] & 8) != 0;
  const bool give_indent = (header[0] & 16) != 0;
  const bool files_first = (header[0] & 32) != 0;
  const bool use_stdin = (header[0] & 64) != 0;
  const bool preserve = (header[0] & 128) != 0;

  const std::int64_t read_size = header[3] == 255 ? LARGEST_READ : 1 + header[3];

  // Cut the body into the files at two fractions of its length.
  std::size_t cut1 = body.size() * header[4] / 256;
  std::size_t cut2 = body.size() * header[5] / 256;
  if (cut1 > cut2) std::swap(cut1, cut2);
  std::vector<std::string> pieces;
  if (file_count == 1) {
    pieces = {body};
  } else if (file_count == 2) {
    pieces = {body.substr(0, cut1), body.substr(cut1)};
  } else {
    pieces = {body.substr(0, cut1), body.substr(cut1, cut2 - cut1), body.substr(cut2)};
  }

  tagfold::Options settings;
  if (no_banner) settings.banner = false;
  if (preserve) settings.preserve = true;
  // Out-of-range values are given too: they are ignored.
  if (give_width) settings.width = header[1] >= 250 ? 300 + header[1] : 16 + header[1] % 241;
  if (give_indent) settings.indent = header[2] % 18;
  std::vector<std::string> names;
  std::vector<tagfold::Input> files;
  if (!use_stdin) {
    for (std::size_t i = 0; i < pieces.size(); ++i) names.push_back("in" + std::to_string(i + 1) + ".html");
    for (std::size_t i = 0; i < pieces.size(); ++i) files.push_back({names[i], pieces[i]});
  }
  const std::vector<tagfold::Input> standard_input = {{"", body}};
  // The options after the first file take effect at its end.
  const bool settings_after_first = files_first && !names.empty();

  FuzzSource source(use_stdin ? standard_input : files, read_size, settings, settings_after_first);
  tagfold_test::StringSink sink;
  const int status = tagfold::format(source, sink, tagfold::Options{});
  const std::string& output = sink.output;
  const std::string& errors = sink.diagnostics;

  // The in-memory forms give what the streamed run gives.
  if (!use_stdin && !settings_after_first) {
    tagfold::Options options = settings;
    options.name = names[0];
    const tagfold::Result whole = file_count == 1 ? tagfold::format(body, options) : tagfold::format(files, options);
    const bool banner = settings.banner;
    const bool same_output = banner ? without_banner(whole.output) == without_banner(output) : whole.output == output;
    if (!same_output || whole.diagnostics != errors || whole.status != status) std::abort();
  }

  // What the run reads as text: the inputs after the first one in UTF-16 or UTF-32 go out
  // as they stand, with nothing around them read, and the UTF-8 marks at the heads of the
  // later inputs are dropped. The first one's heads the output (before the banner).
  const std::vector<std::string> inputs = use_stdin ? std::vector<std::string>{body} : pieces;
  const std::string_view utf8_mark = "\xEF\xBB\xBF";
  std::vector<std::string> read_as_text;
  std::vector<std::string> later_wide;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (i > 0 && tagfold::looks_wide(inputs[i])) {
      later_wide.push_back(inputs[i]);
    } else {
      read_as_text.push_back(i > 0 && inputs[i].starts_with(utf8_mark) ? inputs[i].substr(utf8_mark.size())
                                                                       : inputs[i]);
    }
  }
  if (inputs[0].starts_with(utf8_mark) && !tagfold::looks_wide(inputs[0]) && !output.starts_with(utf8_mark)) {
    std::fputs("the UTF-8 mark of the first input is not at the head of the output\n", stderr);
    std::abort();
  }

  // With -p the output settles: formatting it again with the same settings gives it back
  // (the banner's clock apart). Not where inputs in UTF-16 or UTF-32 were copied: a later
  // one is then inside the document, and a first one as short as 4 bytes may make a
  // document whose head as a whole is not wide.
  if (preserve && !settings_after_first && status != 2 && !tagfold::looks_wide(inputs[0]) && later_wide.empty()) {
    tagfold::Options options = settings;
    options.name = names.empty() ? "" : names[0];
    const tagfold::Result again = tagfold::format(output, options);
    const bool same = settings.banner ? without_banner(again.output) == without_banner(output) : again.output == output;
    if (!same) {
      std::fputs("the output does not settle: formatting it again changes it\n", stderr);
      std::abort();
    }
  }

  // For looking into a finding: TAGFOLD_FUZZ_SHOW=1 tagfold_fuzz <file> shows the run.
  if (std::getenv("TAGFOLD_FUZZ_SHOW") != nullptr) {
    std::fprintf(stderr, "read size %lld, files %d, files first %d, width %d, indent %d, banner %d\n",
                 static_cast<long long>(read_size), use_stdin ? 0 : file_count, files_first ? 1 : 0, settings.width,
                 settings.indent, settings.banner ? 1 : 0);
    std::fprintf(stderr, "status %d\n--- files\n", status);
    for (const auto& file : files) std::fprintf(stderr, "%s: %zu bytes\n", file.name.c_str(), file.bytes.size());
    std::fprintf(stderr, "--- output\n");
    std::fwrite(output.data(), 1, output.size(), stderr);
    std::fprintf(stderr, "--- errors\n%s---\n", errors.c_str());
  }
  // The only statuses the program gives: 0, 1 (fatal list errors) and 2 (scanner).
  if (status < 0 || status > 2) std::abort();
  // A first input in UTF-16 or UTF-32 is copied through as it stands, every input after
  // it too.
  if (tagfold::looks_wide(inputs[0])) {
    if (output != body || status != 1 || errors.find(WIDE_WARNING) == std::string::npos) {
      std::fputs("input in UTF-16 or UTF-32 was not copied through as it stands\n", stderr);
      std::abort();
    }
    return status;
  }
  // A run cut short by a fatal error ends where it was: what comes after is not read.
  const bool cut_short = status == 2 || errors.find("list nesting too deep") != std::string::npos ||
                         errors.find("unrecognized list item begin tag") != std::string::npos;
  // A later one is copied whole into the document, which goes on; the content check
  // cannot take its bytes away from the document's.
  for (const std::string& wide : later_wide) {
    if (cut_short) break;
    if (output.find(wide) == std::string::npos || status == 0 || errors.find(WIDE_WARNING) == std::string::npos) {
      std::fputs("a later input in UTF-16 or UTF-32 was not copied through as it stands\n", stderr);
      std::abort();
    }
  }
  if (!later_wide.empty()) return status;
  // A width or indentation that changes between files may leave text in the pending
  // line within the new indentation; a comment or verbatim text then goes out ahead of
  // it. That moves text but loses none; the order-keeping check is left out then.
  const bool settings_change = files_first && file_count > 1 && (give_width || give_indent);
  // A run that was not cut short by a fatal error has lost nothing of its input.
  if (!cut_short && !settings_change) {
    const bool banner = !no_banner || (files_first && names.size() > 0);
    const auto check = tagfold_test::check_content(read_as_text, output, banner);
    if (!check.passed) {
      std::fputs(check.report.c_str(), stderr);
      std::abort();
    }
  }
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  run_once(data, size);
  return 0;
}
