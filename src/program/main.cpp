// Entry point of the tagfold command: what the command line asks for, and its status.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>

#include "program/command_line.hpp"
#include "program/in_place.hpp"
#include "program/standard_streams.hpp"

namespace {

constexpr int STATUS_FAILED = 2;

int run(int argc, char** argv) {
  tagfold::hold_closed_standard_descriptors();
  tagfold::StandardOutput out;
  tagfold::CommandLine command_line(argc, argv, out);
  tagfold::StandardInput in(command_line, out);
  switch (command_line.mode()) {
    case tagfold::Mode::help:
    case tagfold::Mode::version: return command_line.show_text_and_stop();
    case tagfold::Mode::in_place: return tagfold::rewrite_named_files(command_line, out);
    case tagfold::Mode::check: return tagfold::check_named_files(command_line, in, out);
    case tagfold::Mode::filter: break;
  }
  return tagfold::format(in, out, command_line.initial_options());
}

/// The last word of a run that ran out of memory or another resource: everything it made
/// is gone with the objects that made it, as the failure passed through them. Written in
/// pieces, so that saying it needs no memory.
int report_escaped(const char* what) {
  for (const char* piece : {"tagfold: ", what, "\n"})
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, piece, std::strlen(piece));
  return STATUS_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return report_escaped(std::strerror(ENOMEM));
  } catch (const std::exception& error) {
    return report_escaped(error.what());
  }
}
