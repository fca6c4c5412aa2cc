// Entry point of the tagfold command: the library's streamed run over the command line.
#include "program/command_line.hpp"

int main(int argc, char** argv) {
  tagfold::CommandLine command_line(argc, argv);
  return tagfold::format(command_line, command_line, tagfold::Options{});
}
