// The standard streams, through the retrying system calls of site/file_io.
#include "program/standard_streams.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "program/command_line.hpp"
#include "program/editorconfig.hpp"
#include "site/file_io.hpp"

namespace tagfold {

namespace {

/// The most reports held before they are written.
constexpr std::size_t REPORT_BLOCK_SIZE = 1 << 16;

/// The file offset of standard input when it is a regular file, which can be read at
/// any offset; -1 otherwise (a pipe, a terminal, a device).
std::int64_t regular_file_offset() {
  struct stat status {};
  if (::fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  const off_t offset = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
  return offset < 0 ? -1 : static_cast<std::int64_t>(offset);
}

/// The whole text in one system call where standard error takes it all, so that a report
/// stays whole beside what other processes write there.
void write_standard_error(std::string_view text) { site::write_fully(STDERR_FILENO, text.data(), text.size()); }

}  // namespace

void hold_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Opened the other way round, so that using it fails as on a closed descriptor: no
    // input is read from it, and a document or report written to it is an error as before.
    // The lowest free number is fd, as those below it are open.
    const int held = site::open_retrying("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (held >= 0 && held != fd) ::close(held);
  }
}

StandardOutput::StandardOutput() : reports_to_terminal_(::isatty(STDERR_FILENO) == 1) {}

StandardOutput::~StandardOutput() { write_held_reports(); }

bool StandardOutput::write(std::string_view output) {
  // Reports made before this output go before it, as they would unheld.
  write_held_reports();
  if (site::write_fully(STDOUT_FILENO, output.data(), output.size())) return true;
  report("tagfold: error writing standard output: " + site::error_text(errno) + "\n");
  return false;
}

void StandardOutput::report(std::string_view diagnostics) {
  // A page with many problems would otherwise cost a system call per warning.
  if (held_reports_.size() + diagnostics.size() > REPORT_BLOCK_SIZE) write_held_reports();
  if (reports_to_terminal_ || diagnostics.size() > REPORT_BLOCK_SIZE) {
    write_standard_error(diagnostics);
    return;
  }
  held_reports_.append(diagnostics);
}

void StandardOutput::write_held_reports() {
  if (held_reports_.empty()) return;
  write_standard_error(held_reports_);
  held_reports_.clear();
}

StandardInput::StandardInput(CommandLine& command_line, StandardOutput& out)
    : command_line_(command_line), out_(out), given_options_(command_line.initial_options()) {}

bool StandardInput::next_with_editorconfig(Options& options, std::int64_t& errors) {
  const bool first = std::exchange(first_input_, false);
  const char* name = command_line_.take_options(given_options_, errors);
  // After the last file the document ends with that file's settings.
  if (name == nullptr && !first) return false;
  options = given_options_;
  // Standard input, when no file is named, takes the settings of a file in this folder.
  const std::string path = name != nullptr ? name : options.name.empty() ? "standard-input.html" : options.name;
  take_editorconfig(path, command_line_.given(), options, out_, errors);
  return open_input(name, options, errors);
}

bool StandardInput::next(Options& options, std::int64_t& errors) {
  if (command_line_.editorconfig()) return next_with_editorconfig(options, errors);
  return open_input(command_line_.take_options(options, errors), options, errors);
}

bool StandardInput::open_input(const char* name, Options& options, std::int64_t& errors) {
  // A file that cannot be opened counts as an error and reads as empty input.
  if (name != nullptr) {
    if (reopen(name)) {
      options.name = name;
    } else {
      ++errors;
    }
  }
  interactive_ = !empty_ && ::isatty(STDIN_FILENO) == 1;
  input_start_ = empty_ ? -1 : regular_file_offset();
  return name != nullptr;
}

bool StandardInput::reopen(const char* name) {
  empty_ = true;
  const int fd = site::open_retrying(name, O_RDONLY);
  if (fd < 0) return false;
  if (fd != STDIN_FILENO) {
    // With standard input closed, open() may already have returned descriptor 0.
    const int moved = ::dup2(fd, STDIN_FILENO);
    ::close(fd);
    if (moved < 0) return false;
  }
  empty_ = false;
  return true;
}

std::int64_t StandardInput::read(char* destination, std::int64_t size) {
  if (empty_ || size <= 0) return 0;
  // A pipe or a terminal may keep the run waiting: what it has found so far is seen.
  if (input_start_ < 0) out_.write_held_reports();
  if (interactive_) return read_line(destination, size);
  const ssize_t n = site::read_retrying(STDIN_FILENO, destination, static_cast<std::size_t>(size));
  return n < 0 ? -1 : n;
}

/// A terminal is read a byte at a time up to the line feed, so that each line is scanned
/// as soon as it has been typed.
std::int64_t StandardInput::read_line(char* destination, std::int64_t size) {
  std::int64_t count = 0;
  while (count < size) {
    const ssize_t n = site::read_retrying(STDIN_FILENO, destination + count, 1);
    if (n < 0) return -1;
    if (n == 0) break;
    if (destination[count++] == '\n') break;
  }
  return count;
}

std::int64_t StandardInput::read_at(char* destination, std::int64_t size, std::int64_t offset) {
  if (input_start_ < 0 || size < 0 || offset < 0) return -1;
  const ssize_t n = site::pread_fully(STDIN_FILENO, destination, static_cast<std::size_t>(size),
                                      static_cast<off_t>(input_start_ + offset));
  return n < 0 ? -1 : n;
}

}  // namespace tagfold
