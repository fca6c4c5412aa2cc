// Project settings from EditorConfig files: the indentation, width and line ends that the
// .editorconfig files above a file give it, where the command line gives none.
#pragma once
#include <string>

#include "tagfold/tagfold.hpp"

namespace tagfold {

/// The settings the command line gave for a file, which EditorConfig does not change.
struct GivenSettings {
  bool width = false;
  bool indent = false;
  bool lf = false;
};

/// Whether this build reads EditorConfig files.
bool editorconfig_supported();

/// Sets options' indent (indent_size), width (max_line_length) and line ends
/// (end_of_line = lf or crlf) from the EditorConfig files for the file at path, each
/// where it is within range and not given; path is taken from the current folder when it
/// is relative. False when the files could not be read (a message then in `problem`).
bool apply_editorconfig(const std::string& path, const GivenSettings& given, Options& options, std::string& problem);

/// apply_editorconfig, a problem reported to out as "tagfold: FILE:LINE: ..." and counted.
void take_editorconfig(const std::string& path, const GivenSettings& given, Options& options, Sink& out,
                       std::int64_t& errors);

}  // namespace tagfold
