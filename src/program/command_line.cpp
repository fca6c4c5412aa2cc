// The command line: options and file names in command-line order, and the program's texts.
// Options act where they stand and none of them ends the run, but for those looked for
// beforehand: --help and --version end it before it begins, and -r, --check and -l count
// everywhere.
#include "program/command_line.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

/// What --help says before and after the options.
constexpr const char* help_intro =
    " [OPTION]... [FILE]...\n"
    "Prettyprint HTML: the named files, one after another, as one document on standard\n"
    "output (standard input when no file is named), or with -r each named file rewritten\n"
    "in place as a document of its own, or with --check each that -r would change named.\n"
    "\n";

constexpr const char* help_end =
    "\n"
    "A value follows its option as the next argument, or after \"=\" in a long form.\n"
    "Options act from where they stand on, but -r, --check and -l count wherever they\n"
    "stand; an option letter may be upper case or follow \"/\".\n"
    "With -r or --check a folder stands for the .html and .htm files under it, each file\n"
    "is done once however it is named, and a command-line error ends the run before any\n"
    "file is read.\n"
    "Exit status: 0 when all went well, 1 after a command-line error, a file that\n"
    "could not be opened or a list nested too deep, 2 when a file could not be read or\n"
    "written. With --check: 0 when no file would change, 1 when one would, 2 when one\n"
    "could not be checked.\n";

/// Every option, once: its letters (either case of each is taken), its long name, the
/// name of its value and its line of help (a line feed goes on under the text). The
/// command line is read by it and --help is made from it; the manual page and the
/// README name each.
struct OptionSpec {
  const char* letters;    ///< "" for none; the first is the one --help shows
  const char* long_name;  ///< "" for none
  const char* value;      ///< the value's name in --help, "" for none
  OptionAction action;
  const char* help;
};

constexpr OptionSpec option_specs[] = {
    {"?h", "", "", OptionAction::usage, "show the usage summary on standard error; the run goes on"},
    {"", "help", "", OptionAction::long_help, "show this help on standard output and stop"},
    {"a", "author", "", OptionAction::author, "show author credit"},
    {"c", "copyright", "", OptionAction::copyright, "show copyright information"},
    {"f", "name", "NAME", OptionAction::name, "name the output NAME in the comment banner and the warnings"},
    {"i", "indent", "N", OptionAction::indent, "indent N spaces a level (0 to 16; 4 unless given)"},
    {"j", "jobs", "N", OptionAction::jobs,
     "with -r or --check, do up to N files at once (every\nprocessor unless given; 1: strictly in order)"},
    {"l", "lf", "", OptionAction::lf, "end the lines the program writes in LF alone, not CR LF"},
    {"n", "no-banner", "", OptionAction::no_banner, "no comment banner"},
    {"p", "preserve", "", OptionAction::preserve,
     "keep what a browser shows: inline tags stay in the text, and\nno line break goes where the input had no white "
     "space"},
    {"r", "in-place", "", OptionAction::in_place, "rewrite each named file in place, wherever -r stands"},
    {"", "check", "", OptionAction::check,
     "write no file, but name each file that -r would change, one\na line, and exit 1 if any would (for CI); with no "
     "file\nnamed, check standard input and give the status alone"},
    {"", "fsync", "", OptionAction::fsync, "with -r, sync each new file to disk before it replaces the old"},
    {"", "fragment", "", OptionAction::fragment,
     "the input is a part of a page: supply no declaration, HTML,\nHEAD, TITLE, LINK or BODY, and start at the left "
     "margin"},
    {"", "quiet", "", OptionAction::quiet, "write no warnings about the input (errors are still written)"},
    {"", "editorconfig", "", OptionAction::editorconfig,
     "take each file's indent_size, max_line_length and end_of_line\nfrom its .editorconfig files, where no option "
     "gives them"},
    {"v", "", "", OptionAction::version, "show version number on standard error; the run goes on"},
    {"", "version", "", OptionAction::long_version, "show version number on standard output and stop"},
    {"w", "width", "N", OptionAction::width, "set output line width to N (16 to 256; 72 unless given)"},
};

/// The column where --help's texts begin.
constexpr std::size_t HELP_TEXT_COLUMN = 22;

/// --help's line for one option, and the lines that go on under its text.
void append_help(std::string& text, const OptionSpec& spec) {
  std::string forms = "  ";
  const std::string_view letters = spec.letters;
  if (!letters.empty()) {
    // Every letter but "h"'s upper case: "-?, -h".
    for (std::size_t i = 0; i < letters.size(); ++i) {
      if (i > 0) forms += ", ";
      forms += '-';
      forms += letters[i];
    }
    if (*spec.long_name != '\0') forms += ", ";
  } else {
    forms += "    ";
  }
  if (*spec.long_name != '\0') {
    forms += "--";
    forms += spec.long_name;
    if (*spec.value != '\0') {
      forms += '=';
      forms += spec.value;
    }
  }
  forms.resize(std::max(forms.size() + 1, HELP_TEXT_COLUMN), ' ');
  text += forms;
  for (const char* c = spec.help; *c != '\0'; ++c) {
    text += *c;
    if (*c == '\n') text.append(HELP_TEXT_COLUMN, ' ');
  }
  text += '\n';
}

std::string help_text() {
  std::string text = help_intro;
  for (const OptionSpec& spec : option_specs) append_help(text, spec);
  text += "  --                  every later argument is a file name\n";
  text += help_end;
  return text;
}

constexpr const char* box_rule = "\t*****************************************\n";

/// Options begin with "-", or are "/" and one character. A longer argument that begins
/// with "/" is an absolute file name, as on any Unix command line.
bool is_option(const char* argument) {
  return argument[0] == '-' || (argument[0] == '/' && (argument[1] == '\0' || argument[2] == '\0'));
}

/// One option as the command line gives it: what it asks for and, for a long form,
/// the value after its "=" (null when there is none).
struct OptionWord {
  OptionAction action = OptionAction::unrecognized;
  const char* value = nullptr;
};

/// Whether the option takes a value: what its row in the table says, so that a new
/// option's value is read as soon as its row names one.
bool takes_value(OptionAction action) {
  for (const OptionSpec& spec : option_specs)
    if (spec.action == action) return *spec.value != '\0';
  return false;
}

/// The option of a letter, in either case.
OptionAction short_option(char letter) {
  const char lower = letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
  for (const OptionSpec& spec : option_specs)
    if (std::string_view(spec.letters).find(lower) != std::string_view::npos) return spec.action;
  return OptionAction::unrecognized;
}

/// "--name" or "--name=value": a long option that does not take a value refuses one.
OptionWord long_option(const char* argument) {
  std::string_view word = argument + 2;
  const std::size_t equals = word.find('=');
  const std::string_view name = word.substr(0, equals);
  for (const OptionSpec& option : option_specs) {
    if (*option.long_name == '\0' || option.long_name != name) continue;
    if (equals == std::string_view::npos) return {option.action};
    if (!takes_value(option.action)) return {};
    return {option.action, argument + 2 + equals + 1};
  }
  return {};
}

OptionWord identify_option(const char* argument) {
  if (argument[0] == '-' && argument[1] == '-') return long_option(argument);
  if (std::strlen(argument) != 2) return {};
  return {short_option(argument[1])};
}

bool ends_options(const char* argument) { return std::strcmp(argument, "--") == 0; }

/// The value of the leading digits of text, or nothing when it does not begin with one.
/// Values too large for any setting stay too large rather than wrap around.
std::optional<int> leading_number(const char* text) {
  if (text == nullptr || text[0] < '0' || text[0] > '9') return std::nullopt;
  constexpr int too_large = 1000000;
  int value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = std::min(too_large, value * 10 + (*text - '0'));
  return value;
}

}  // namespace

CommandLine::CommandLine(int argc, char** argv, Sink& out) : argument_count_(argc), argument_vector_(argv), out_(out) {
  for (int index = 1; index < argc; ++index) {
    const char* argument = argv[index];
    if (ends_options(argument)) break;
    if (!is_option(argument)) continue;
    const OptionWord word = identify_option(argument);
    // A value is the next argument, whatever it looks like.
    if (takes_value(word.action) && word.value == nullptr) ++index;
    if (word.action == OptionAction::long_help && mode_ != Mode::version) mode_ = Mode::help;
    if (word.action == OptionAction::long_version && mode_ != Mode::help) mode_ = Mode::version;
    // --check wins over -r: together they check and write nothing.
    if (word.action == OptionAction::in_place && mode_ == Mode::filter) mode_ = Mode::in_place;
    if (word.action == OptionAction::check && (mode_ == Mode::filter || mode_ == Mode::in_place)) mode_ = Mode::check;
    if (word.action == OptionAction::in_place || word.action == OptionAction::check) files_at_stake_ = true;
    if (word.action == OptionAction::lf) given_.lf = lf_ = true;
    if (word.action == OptionAction::editorconfig) editorconfig_ = true;
  }
}

Options CommandLine::initial_options() const {
  Options options;
  options.lf = lf_;
  return options;
}

const char* CommandLine::take_options(Options& options, std::int64_t& errors) {
  while (argument_index_ < argument_count_ - 1) {
    ++argument_index_;
    const char* argument = current_argument();
    if (!options_ended_ && ends_options(argument)) {
      options_ended_ = true;
    } else if (!options_ended_ && is_option(argument)) {
      parse_option(options, errors);
    } else {
      return argument;
    }
  }
  return nullptr;
}

int CommandLine::show_text_and_stop() {
  std::string text;
  if (mode_ == Mode::help) {
    text = "Usage: ";
    text += argument_vector_[0] != nullptr ? argument_vector_[0] : build_info::program_name;
    text += help_text();
  } else {
    text = version_text();
  }
  return out_.write(text) ? 0 : 2;
}

int CommandLine::reject_missing_files() {
  out_.report("tagfold: -r rewrites the files it names, and none is named\n");
  show_usage();
  return 1;
}

/// The value after "=" of a long form, or else the argument after the option, which is
/// consumed whatever it is; null if none.
const char* CommandLine::take_value_argument() {
  if (inline_value_ != nullptr) return std::exchange(inline_value_, nullptr);
  ++argument_index_;
  return argument_index_ < argument_count_ ? current_argument() : nullptr;
}

void CommandLine::reject_option(std::int64_t& errors) {
  ++errors;
  std::string message = "Unrecognized option [";
  message += current_argument();
  message += "] ignored\n";
  out_.report(message);
  show_usage();
}

void CommandLine::reject_missing_value(const char* missing, std::int64_t& errors) {
  ++errors;
  out_.report(missing);
  show_usage();
}

bool CommandLine::set_number(int& setting, int smallest, int largest, const char* missing, std::int64_t& errors) {
  std::optional<int> value = leading_number(take_value_argument());
  if (!value) {
    reject_missing_value(missing, errors);
    return false;
  }
  // A number out of range is ignored without a message.
  if (*value < smallest || *value > largest) return false;
  setting = *value;
  return true;
}

void CommandLine::set_name(Options& options, std::int64_t& errors) {
  const char* name = take_value_argument();
  // The filter has always taken a missing name for an empty one.
  if (name == nullptr && files_at_stake_) reject_missing_value("Missing filename value\n", errors);
  options.name = name != nullptr ? name : "";
}

void CommandLine::parse_option(Options& options, std::int64_t& errors) {
  const OptionWord word = identify_option(current_argument());
  inline_value_ = word.value;
  switch (word.action) {
    case OptionAction::usage: show_usage(); break;
    case OptionAction::author: show_author(); break;
    case OptionAction::copyright: show_copyright(); break;
    case OptionAction::name: set_name(options, errors); break;
    case OptionAction::indent:
      if (set_number(options.indent, Options::smallest_indent, Options::largest_indent, "Missing indentation value\n",
                     errors))
        given_.indent = true;
      break;
    case OptionAction::no_banner: options.banner = false; break;
    case OptionAction::preserve: options.preserve = true; break;
    case OptionAction::version: out_.report(version_text()); break;
    case OptionAction::width:
      if (set_number(options.width, Options::smallest_width, Options::largest_width, "Missing width value\n", errors))
        given_.width = true;
      break;
    case OptionAction::jobs: set_number(jobs_, 1, largest_jobs, "Missing jobs value\n", errors); break;
    case OptionAction::fsync: fsync_ = true; break;
    case OptionAction::fragment: options.fragment = true; break;
    case OptionAction::quiet: options.quiet = true; break;
    // Taken when the command line was first looked over.
    case OptionAction::editorconfig:
    case OptionAction::lf:
    case OptionAction::in_place:
    case OptionAction::check:
    case OptionAction::long_help:
    case OptionAction::long_version: break;
    case OptionAction::unrecognized: reject_option(errors); break;
  }
}
void CommandLine::show_usage() {
  if (usage_pending_) {
    std::string text = argument_vector_[0] != nullptr ? argument_vector_[0] : "";
    text += usage_lines;
    out_.report(text);
  }
  usage_pending_ = false;
}

std::string CommandLine::version_text() const {
  std::string text = "HTML prettyprinter ";
  text += build_info::program_name;
  text += " version ";
  text += build_info::version;
  text += "\n";
  // The compiler pads a one-digit day with a space: "Dec  2 2026" is shown "Dec 02 2026".
  std::string date = build_info::build_date;
  if (date.size() > 4 && date[4] == ' ') date[4] = '0';
  text += "Compiled on ";
  text += date;
  text += " ";
  text += build_info::build_time;
  text += " by ";
  text += build_info::build_user;
  text += "@";
  text += build_info::build_host;
  text += "\n";
  return text;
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
  out_.report(text);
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
  out_.report(text);
}

}  // namespace tagfold
