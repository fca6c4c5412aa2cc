// Checks that nothing of the input was lost on the way to the output: once what the
// program adds or rewrites is taken away, the non-blank bytes of the input reappear
// in the output, in order, and comments, processing instructions, scripts and style
// sheets reappear byte for byte.
#pragma once
#include <string>
#include <vector>

namespace tagfold_test {

struct ContentCheck {
  bool passed = true;
  std::string report;  ///< where the input stopped matching, with context
};

/// input_files: the bytes of each input file, in the order read. banner: whether the
/// output starts with the comment banner (after the first input's UTF-8 mark, if any).
ContentCheck check_content(const std::vector<std::string>& input_files, const std::string& output, bool banner);

}  // namespace tagfold_test
