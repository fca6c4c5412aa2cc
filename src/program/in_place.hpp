// The -r and --check runs: each named file, or each HTML file under a named folder,
// rewritten in place or checked as a document of its own.
#pragma once

#include "program/command_line.hpp"
#include "program/standard_streams.hpp"

namespace tagfold {

/// Rewrites every file the command line names, with the options in effect where it
/// stands, on up to -j threads; reports go to standard error in command-line order.
/// Returns the highest status of the files, or 1 at once after a command-line error.
int rewrite_named_files(CommandLine& command_line, StandardOutput& out);

/// Formats every file as rewrite_named_files would and writes none, but names each that
/// would change on standard output: 1 when any would, 2 when one could not be checked, 0
/// otherwise, or 1 at once after a command-line error. With no file named, standard input
/// is checked and only the status tells.
int check_named_files(CommandLine& command_line, StandardInput& in, StandardOutput& out);

}  // namespace tagfold
