// The run: one object per document that owns every layer's state, the move from one
// input to the next, the banner, and the exit status.
#pragma once
#include <string_view>

#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

/// The comment banner at the head of the output, naming the document.
void put_banner(Output& out, std::string_view name);
/// Where the input starts with a banner of this program's (any name and date), passes
/// it and the white space after it, so that the new banner replaces it. Returns whether
/// there was one.
bool skip_earlier_banner(Scanner& scanner);

}  // namespace tagfold
