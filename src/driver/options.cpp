// The command-line options and the four informational texts on standard error.
// Options only act where they stand; none of them ends the run.
#include <cstring>
#include <optional>
#include <string>

#include "build_info.hpp"
#include "driver/diagnostics.hpp"
#include "driver/driver.hpp"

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

constexpr std::int64_t SMALLEST_INDENT = 0;
constexpr std::int64_t LARGEST_INDENT = 16;
constexpr std::int64_t SMALLEST_WIDTH = 16;
constexpr std::int64_t LARGEST_WIDTH = 256;

const char* current_argument() { return driver.argument_vector[driver.argument_index]; }

/// The value of the leading digits of text, or nothing when it does not begin with one.
/// Values too large for any setting stay too large rather than wrap around.
std::optional<std::int64_t> leading_number(const char* text) {
  if (text == nullptr || text[0] < '0' || text[0] > '9') return std::nullopt;
  constexpr std::int64_t too_large = 1000000;
  std::int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = std::min(too_large, value * 10 + (*text - '0'));
  return value;
}

/// The argument after the option, which is consumed whatever it is; null if none.
const char* take_value_argument() {
  ++driver.argument_index;
  return driver.argument_index < driver.argument_count ? current_argument() : nullptr;
}

void reject_option() {
  ++driver.error_count;
  std::string message = "Unrecognized option [";
  message += current_argument();
  message += "] ignored\n";
  write_error(message);
  show_usage();
}

void set_number(std::int64_t& setting, std::int64_t smallest, std::int64_t largest, const char* missing) {
  std::optional<std::int64_t> value = leading_number(take_value_argument());
  if (!value) {
    ++driver.error_count;
    write_error(missing);
    show_usage();
    return;
  }
  // A number out of range is ignored without a message.
  if (*value >= smallest && *value <= largest) setting = *value;
}

}  // namespace

void parse_option() {
  const char* argument = current_argument();
  if (std::strcmp(argument, "--preserve") == 0) {
    driver.preserve = true;
    return;
  }
  if (std::strlen(argument) != 2) {
    reject_option();
    return;
  }
  switch (argument[1]) {
    case '?': case 'h': case 'H': show_usage(); break;
    case 'a': case 'A': show_author(); break;
    case 'c': case 'C': show_copyright(); break;
    case 'f': case 'F': {
      const char* name = take_value_argument();
      driver.file_name = name != nullptr ? name : "";
      break;
    }
    case 'i': case 'I':
      set_number(driver.indent_per_level, SMALLEST_INDENT, LARGEST_INDENT, "Missing indentation value\n");
      break;
    case 'n': case 'N': driver.banner_wanted = false; break;
    case 'p': case 'P': driver.preserve = true; break;
    case 'v': case 'V': show_version(); break;
    case 'w': case 'W':
      set_number(driver.line_width, SMALLEST_WIDTH, LARGEST_WIDTH, "Missing width value\n");
      break;
    default: reject_option(); break;
  }
}

void show_usage() {
  if (driver.usage_pending) {
    std::string text = driver.argument_vector[0] != nullptr ? driver.argument_vector[0] : "";
    text += usage_lines;
    write_error(text);
  }
  driver.usage_pending = false;
}

void show_version() {
  std::string text = "HTML prettyprinter ";
  text += build_info::program_name;
  text += " version ";
  text += build_info::version;
  text += "\n";
  write_error(text);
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
  write_error(text);
}

void show_author() {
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
  write_error(text);
}

void show_copyright() {
  std::string text = box_rule;
  text += "\t";
  text += build_info::program_name;
  text += " version ";
  text += build_info::version;
  text += "\n\tCopyright (C) ";
  text += build_info::copyright_holder;
  text += "\n\tAll rights reserved.\n";
  text += box_rule;
  write_error(text);
}

}  // namespace tagfold
