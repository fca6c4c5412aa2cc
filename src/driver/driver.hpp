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

/// What a byte-order mark at the head of the input says of its encoding.
enum class InputEncoding {
  plain,        ///< no mark: bytes of an ASCII-compatible encoding
  utf8_marked,  ///< UTF-8 with its mark
  wide,         ///< UTF-16 or UTF-32, which the program cannot read
};
/// Looks at the head of the input, moving past nothing.
InputEncoding read_byte_order_mark(Scanner& scanner);
/// Passes the UTF-8 mark at the head of the input and writes it at the head of the output.
void keep_utf8_mark(Scanner& scanner, Output& out);
/// Copies the rest of the input, every input after it included, as it stands.
void copy_input_through(Scanner& scanner, Output& out);

}  // namespace tagfold
