// Project settings from EditorConfig files: the indentation, width and line ends that the
// .editorconfig files above a file give it, where the command line gives none.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tagfold/tagfold.hpp"

namespace tagfold {

/// The settings the command line gave for a file, which EditorConfig does not change.
struct GivenSettings {
  bool width = false;
  bool indent = false;
  bool lf = false;
};

/// Sets options' indent (indent_size), width (max_line_length) and line ends
/// (end_of_line = lf or crlf) from the EditorConfig files for the file at path, each
/// where it is within range and not given; path is taken from the current folder when it
/// is relative. The problems met, each "FILE: reason": an EditorConfig file that is not a
/// regular file, is larger than 1 MiB or cannot be read is skipped and the others still
/// apply; one that cannot be parsed ("FILE:LINE: cannot be parsed") leaves the options as
/// they were.
std::vector<std::string> apply_editorconfig(const std::string& path, const GivenSettings& given, Options& options);

/// apply_editorconfig, each problem reported to out as "tagfold: FILE: reason" and counted.
void take_editorconfig(const std::string& path, const GivenSettings& given, Options& options, Sink& out,
                       std::int64_t& errors);

}  // namespace tagfold
