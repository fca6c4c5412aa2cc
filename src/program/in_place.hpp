// The -r run: each named file, or each HTML file under a named folder, rewritten in
// place as a document of its own.
#pragma once

#include "program/command_line.hpp"

namespace tagfold {

/// Rewrites every file the command line names, with the options in effect where it
/// stands, on up to -j threads; reports go to standard error in command-line order.
/// Returns the highest status of the files, or 1 at once after a command-line error.
int rewrite_named_files(CommandLine& command_line);

}  // namespace tagfold
