// Entry point of the tagfold command: what the command line asks for, and its status.
#include "program/command_line.hpp"
#include "program/in_place.hpp"
#include "program/standard_streams.hpp"

int main(int argc, char** argv) {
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
