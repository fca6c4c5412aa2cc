// Runs the whole program in-process on arbitrary bytes. A few of the bytes choose the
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
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../hostile/content_check.hpp"
#include "driver/diagnostics.hpp"
#include "driver/driver.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace {

constexpr std::size_t HEADER_SIZE = 6;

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

  tagfold::MemoryInput memory;
  memory.read_size = header[3] == 255 ? tagfold::MAX_READ_SIZE : 1 + header[3];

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

  std::vector<std::string> arguments = {"tagfold"};
  std::vector<std::string> options;
  if (no_banner) options.push_back("-n");
  if (preserve) options.push_back("-p");
  if (give_width) {
    options.push_back("-w");
    options.push_back(header[1] >= 250 ? std::to_string(300 + header[1])
                                       : std::to_string(16 + header[1] % 241));
  }
  if (give_indent) {
    options.push_back("-i");
    options.push_back(std::to_string(header[2] % 18));
  }
  std::vector<std::string> names;
  if (use_stdin) {
    memory.standard_input = body;
  } else {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      std::string name = "in" + std::to_string(i + 1) + ".html";
      memory.files[name] = pieces[i];
      names.push_back(name);
    }
  }
  if (files_first && !names.empty()) {
    // The first file, then the options (taking effect at the first file's end), then the rest.
    arguments.push_back(names[0]);
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), names.begin() + 1, names.end());
  } else {
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), names.begin(), names.end());
  }

  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::string output;
  std::string errors;
  tagfold::use_memory_input(&memory);
  tagfold::capture_output(&output);
  tagfold::capture_errors(&errors);
  const int status = tagfold::run(static_cast<int>(arguments.size()), argv.data());
  tagfold::capture_output(nullptr);
  tagfold::capture_errors(nullptr);
  tagfold::use_memory_input(nullptr);
  tagfold::reset_program_state();

  // For looking into a finding: TAGFOLD_FUZZ_SHOW=1 tagfold_fuzz <file> shows the run.
  if (std::getenv("TAGFOLD_FUZZ_SHOW") != nullptr) {
    std::fprintf(stderr, "read size %lld, command:", static_cast<long long>(memory.read_size));
    for (const auto& argument : arguments) std::fprintf(stderr, " %s", argument.c_str());
    std::fprintf(stderr, "\nstatus %d\n--- files\n", status);
    for (const auto& [name, text] : memory.files)
      std::fprintf(stderr, "%s: %zu bytes\n", name.c_str(), text.size());
    std::fprintf(stderr, "--- output\n");
    std::fwrite(output.data(), 1, output.size(), stderr);
    std::fprintf(stderr, "--- errors\n%s---\n", errors.c_str());
  }
  // The only statuses the program gives: 0, 1 (fatal list errors) and 2 (scanner).
  if (status < 0 || status > 2) std::abort();
  // A run that was not cut short by a fatal error has lost nothing of its input.
  const bool cut_short = status == 2 || errors.find("list nesting too deep") != std::string::npos ||
                         errors.find("unrecognized list item begin tag") != std::string::npos;
  // A width or indentation that changes between files may leave text in the pending
  // line within the new indentation; a comment or verbatim text then goes out ahead of
  // it. That moves text but loses none; the order-keeping check is left out then.
  const bool settings_change = files_first && file_count > 1 && (give_width || give_indent);
  if (!cut_short && !settings_change) {
    const bool banner = !no_banner || (files_first && names.size() > 0);
    const auto check = tagfold_test::check_content(use_stdin ? std::vector<std::string>{body} : pieces,
                                                   output, banner);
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
