// The encoding that the head of the input names with a byte-order mark. The program reads
// bytes of an ASCII-compatible encoding; a UTF-8 mark is kept where it stands, at the head
// of the output, and text in UTF-16 or UTF-32 is copied through as it is.
#include "driver/driver.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

namespace {

constexpr char UTF8_MARK[] = "\xEF\xBB\xBF";

/// Whether the input begins with the bytes of mark (up to four).
bool begins_with(Scanner& scanner, std::string_view mark) {
  for (std::size_t k = 0; k < mark.size(); ++k)
    if (scanner.peek(static_cast<std::int64_t>(k)) != static_cast<unsigned char>(mark[k])) return false;
  return true;
}

}  // namespace

InputEncoding read_byte_order_mark(Scanner& scanner) {
  scanner.start();
  using namespace std::string_view_literals;
  // UTF-32 in little-endian order begins as UTF-16 does: both are wide.
  if (begins_with(scanner, "\xFF\xFE"sv) || begins_with(scanner, "\xFE\xFF"sv) ||
      begins_with(scanner, "\x00\x00\xFE\xFF"sv))
    return InputEncoding::wide;
  if (begins_with(scanner, UTF8_MARK)) return InputEncoding::utf8_marked;
  return InputEncoding::plain;
}

void keep_utf8_mark(Scanner& scanner, Output& out) {
  scanner.input_skip(3);
  // Ahead of the document buffer: to the layout the document still begins after it.
  sink_write(out, UTF8_MARK, 3);
}

void copy_input_through(Scanner& scanner, Output& out) {
  for (;;) {
    const std::string_view held = scanner.input_held();
    doc_put_raw(out, held);
    scanner.input_skip(held.size());
    if (scanner.read_more()) continue;
    // The end of this input: the next one's first byte, or the end of all.
    const int next = scanner.input();
    if (next < 0) return;
    doc_put_char(out, static_cast<char>(next));
  }
}

}  // namespace tagfold
