// The command line: options and input files in command-line order, each file reopened on
// standard input, and the four informational texts on standard error. Options only act
// where they stand; none of them ends the run.
#include "program/command_line.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

#include "build_info.hpp"

namespace tagfold {

namespace {

constexpr const char* usage_lines =
    " [-?] [-a] [-c] [-f filename] [-h] [-i nnn] [-p] [-v] [-w width] [file(s)]\n"
    "where the options are:\n"
    "\t[-?]          display usage summary\n"
    "\t[-a]          show author credit\n"
    "\t[-c]          show copyright information\n"
    "\t[-f filename] name output file in comment banner\n"
    "\t[-h]          display usage summary\n"
    "\t[-i nnn]      set indentation to nnn spaces per level\n"
    "\t[-n]          no comment banner\n"
    "\t[-p]          keep what a browser shows (also --preserve)\n"
    "\t[-v]          show version number\n"
    "\t[-w nnn]      set output line width to nnn\n";

constexpr const char* box_rule = "\t*****************************************\n";

/// Options begin with "-", or are "/" and one character. A longer argument that begins
/// with "/" is an absolute file name, as on any Unix command line.
bool is_option(const char* argument) {
  return argument[0] == '-' || (argument[0] == '/' && (argument[1] == '\0' || argument[2] == '\0'));
}

/// The value of the leading digits of text, or nothing when it does not begin with one.
/// Values too large for any setting stay too large rather than wrap around.
std::optional<int> leading_number(const char* text) {
  if (text == nullptr || text[0] < '0' || text[0] > '9') return std::nullopt;
  constexpr int too_large = 1000000;
  int value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = std::min(too_large, value * 10 + (*text - '0'));
  return value;
}

ssize_t read_retrying(void* destination, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, destination, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool write_all(const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t written = ::write(STDOUT_FILENO, data, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

bool CommandLine::next(Options& options, std::int64_t& errors) {
  bool opened = false;
  while (argument_index_ < argument_count_ - 1) {
    ++argument_index_;
    const char* argument = current_argument();
    if (is_option(argument)) {
      parse_option(options, errors);
      continue;
    }
    // A file that cannot be opened counts as an error and reads as empty input.
    if (reopen_standard_input(argument)) {
      options.name = argument;
    } else {
      ++errors;
    }
    opened = true;
    break;
  }
  interactive_ = !empty_ && ::isatty(STDIN_FILENO) == 1;
  return opened;
}

bool CommandLine::reopen_standard_input(const char* name) {
  empty_ = true;
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (fd != STDIN_FILENO) {
    // With standard input closed, open() may already have returned descriptor 0.
    int moved = ::dup2(fd, STDIN_FILENO);
    ::close(fd);
    if (moved < 0) return false;
  }
  empty_ = false;
  return true;
}

std::int64_t CommandLine::read(char* destination, std::int64_t size) {
  if (empty_ || size <= 0) return 0;
  if (!interactive_) {
    ssize_t n = read_retrying(destination, static_cast<std::size_t>(size));
    return n < 0 ? -1 : n;
  }
  // A terminal is read a byte at a time up to the line feed, so that each line is
  // scanned as soon as it has been typed.
  std::int64_t count = 0;
  while (count < size) {
    ssize_t n = read_retrying(destination + count, 1);
    if (n < 0) return -1;
    if (n == 0) break;
    if (destination[count++] == '\n') break;
  }
  return count;
}

bool CommandLine::write(std::string_view output) {
  if (write_all(output.data(), output.size())) return true;
  std::string message = "tagfold: error writing standard output: ";
  message += std::strerror(errno);
  message += '\n';
  report(message);
  return false;
}

void CommandLine::report(std::string_view diagnostics) {
  // Standard error is unbuffered: one fwrite is one write, so a report stays whole.
  std::fwrite(diagnostics.data(), 1, diagnostics.size(), stderr);
}

/// The argument after the option, which is consumed whatever it is; null if none.
const char* CommandLine::take_value_argument() {
  ++argument_index_;
  return argument_index_ < argument_count_ ? current_argument() : nullptr;
}

void CommandLine::reject_option(std::int64_t& errors) {
  ++errors;
  std::string message = "Unrecognized option [";
  message += current_argument();
  message += "] ignored\n";
  report(message);
  show_usage();
}

void CommandLine::set_number(int& setting, int smallest, int largest, const char* missing, std::int64_t& errors) {
  std::optional<int> value = leading_number(take_value_argument());
  if (!value) {
    ++errors;
    report(missing);
    show_usage();
    return;
  }
  // A number out of range is ignored without a message.
  if (*value >= smallest && *value <= largest) setting = *value;
}

void CommandLine::parse_option(Options& options, std::int64_t& errors) {
  const char* argument = current_argument();
  if (std::strcmp(argument, "--preserve") == 0) {
    options.preserve = true;
    return;
  }
  if (std::strlen(argument) != 2) {
    reject_option(errors);
    return;
  }
  // One line to an option and its letters.
  // clang-format off
  switch (argument[1]) {
    case '?': case 'h': case 'H': show_usage(); break;
    case 'a': case 'A': show_author(); break;
    case 'c': case 'C': show_copyright(); break;
    case 'f': case 'F': {
      const char* name = take_value_argument();
      options.name = name != nullptr ? name : "";
      break;
    }
    case 'i': case 'I': set_number(options.indent, Options::smallest_indent, Options::largest_indent, "Missing indentation value\n", errors); break;
    case 'n': case 'N': options.banner = false; break;
    case 'p': case 'P': options.preserve = true; break;
    case 'v': case 'V': show_version(); break;
    case 'w': case 'W': set_number(options.width, Options::smallest_width, Options::largest_width, "Missing width value\n", errors); break;
    default: reject_option(errors); break;
  }
  // clang-format on
}

void CommandLine::show_usage() {
  if (usage_pending_) {
    std::string text = argument_vector_[0] != nullptr ? argument_vector_[0] : "";
    text += usage_lines;
    report(text);
  }
  usage_pending_ = false;
}

void CommandLine::show_version() {
  std::string text = "HTML prettyprinter ";
  text += build_info::program_name;
  text += " version ";
  text += build_info::version;
  text += "\n";
  report(text);
  // The compiler pads a one-digit day with a space: "Dec  2 2026" is shown "Dec 02 2026".
  std::string date = build_info::build_date;
  if (date.size() > 4 && date[4] == ' ') date[4] = '0';
  text = "Compiled on ";
  text += date;
  text += " ";
  text += build_info::build_time;
  text += " by ";
  text += build_info::build_user;
  text += "@";
  text += build_info::build_host;
  text += "\n";
  report(text);
}

void CommandLine::show_author() {
  std::string text = "Author:\n";
  text += box_rule;
  text += "\ttagfold: an HTML prettyprinter\n";
  text += box_rule;
  text += "\tWritten and maintained by\n";
  text += "\tthe tagfold developers.\n";
  text += "\tMail: MAINTAINER@HOSTNAME\n";
  text += "\tReports of faults are welcome: please\n";
  text += "\tsend the input and the command line.\n";
  text += box_rule;
  report(text);
}

void CommandLine::show_copyright() {
  std::string text = box_rule;
  text += "\t";
  text += build_info::program_name;
  text += " version ";
  text += build_info::version;
  text += "\n\tCopyright (C) ";
  text += build_info::copyright_holder;
  text += "\n\tAll rights reserved.\n";
  text += box_rule;
  report(text);
}

}  // namespace tagfold
