// The character references that a browser reads without their ";".
#pragma once
#include <string_view>

namespace tagfold {

/// Whether the letters and digits after an "&" begin with a name that a browser decodes
/// even without a ";" after it ("&copy 2", "&lt20", "&notit").
bool begins_with_legacy_reference_name(std::string_view letters);

}  // namespace tagfold
