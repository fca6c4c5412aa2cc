// The run: one object per document that owns every layer's state, the move from one
// input to the next, the banner, and the exit status.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/wide_text.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

/// The comment banner at the head of the output, naming the document.
void put_banner(Output& out, std::string_view name);
/// Where the input starts with a banner of this program's (any name and date), passes
/// it and the white space after it, so that the new banner replaces it. Returns whether
/// there was one.
bool skip_earlier_banner(Scanner& scanner);

/// What the head of an input says of its encoding.
enum class InputEncoding {
  plain,        ///< no mark: bytes of an ASCII-compatible encoding
  utf8_marked,  ///< UTF-8 with its mark
  wide,         ///< UTF-16 or UTF-32 (looks_wide), which the program cannot read
};

/// The first bytes of an input, read ahead of the scanner to learn its encoding: as many
/// as that takes (from a terminal, most often the first line), up to WIDE_HEAD_SIZE. The
/// scanner then reads them through give, the rest of the input after them.
class InputHead {
 public:
  /// Forgets the head of the input before: the source has moved on.
  void clear();
  /// Reads the head of the source's current input.
  void read(Source& source);
  InputEncoding encoding() const;
  /// Passes the UTF-8 mark at the head: the scanner never sees it.
  void drop_utf8_mark();
  /// Source::read of the input past what the head has dropped: the head's bytes first.
  std::int64_t give(Source& source, char* destination, std::int64_t size);
  /// Where an offset counted as give counts them lies in the input.
  std::int64_t offset_in_input(std::int64_t offset) const { return offset + static_cast<std::int64_t>(dropped_); }

 private:
  char bytes_[WIDE_HEAD_SIZE] = {};
  std::size_t size_ = 0;      ///< the bytes read
  std::size_t from_ = 0;      ///< the first not yet given
  std::size_t dropped_ = 0;   ///< the mark passed, which give never gives
  bool input_ended_ = false;  ///< the input ended within the head
  bool read_failed_ = false;  ///< a read failed: the scanner meets the failure after the head
};

/// Writes the UTF-8 mark at the head of the output.
void put_utf8_mark(Output& out);
/// Copies the rest of the input, every input after it included, as it stands.
void copy_input_through(Scanner& scanner, Output& out);
/// Copies a later input, which the scanner never reads, as it stands into the document
/// where it has reached, on lines of its own; false when a read failed.
bool copy_later_input_through(InputHead& head, Source& source, Output& out);

}  // namespace tagfold
