// The run: one object per document that owns every layer's state, the move from one
// input to the next, the banner, and the exit status.
#pragma once
#include <string_view>

#include "output/output.hpp"

namespace tagfold {

/// The comment banner at the head of the output, naming the document.
void put_banner(Output& out, std::string_view name);

}  // namespace tagfold
