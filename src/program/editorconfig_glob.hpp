// Whether a section of an EditorConfig file stands for a file: the section's glob, read
// from the folder of the EditorConfig file that holds it.
#pragma once
#include <string_view>

namespace tagfold {

/// Whether the section `glob` of the EditorConfig file in `folder` (absolute, "" for the
/// root) matches the file at `path` (absolute, with no "." or ".." in it). A glob with a
/// "/" is taken from `folder`; one without matches the file's name at any depth under it.
/// `*` and `?` match no "/", `**` matches any text, `[seq]` and `[!seq]` one byte of a
/// set, `{a,b}` (nested) one of the texts, `{1..9}` an integer in the range, and a
/// backslash makes the next byte plain. A glob with a `[` that never closes, or braces
/// that close no group, matches nothing.
bool section_matches(std::string_view folder, std::string_view glob, std::string_view path);

}  // namespace tagfold
