// The encoding that the head of each input shows. The program reads bytes of an
// ASCII-compatible encoding; a UTF-8 mark at the head of the input is kept where it
// stands, at the head of the output, and text in UTF-16 or UTF-32 is copied through as it
// is.
#include <algorithm>
#include <cstring>
#include <memory>

#include "driver/driver.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF"sv;
/// The most bytes of a later input in UTF-16 or UTF-32 read at a time.
constexpr std::int64_t COPY_BLOCK_SIZE = 1 << 16;

/// Whether the bytes read of a head are enough to tell its encoding. Two bytes are where
/// neither is NUL (looks_wide), unless they begin the UTF-8 mark, which has three.
bool head_known(std::string_view head) {
  if (head.size() >= WIDE_HEAD_SIZE) return true;
  if (head.size() < 2 || head[0] == '\0' || head[1] == '\0') return false;
  return head.size() >= UTF8_MARK.size() || !UTF8_MARK.starts_with(head);
}

}  // namespace

void InputHead::clear() { *this = InputHead{}; }

void InputHead::read(Source& source) {
  while (!head_known({bytes_, size_})) {
    const std::int64_t n = source.read(bytes_ + size_, static_cast<std::int64_t>(WIDE_HEAD_SIZE - size_));
    if (n < 0) {
      read_failed_ = true;
      return;
    }
    if (n == 0) {
      input_ended_ = true;
      return;
    }
    size_ += static_cast<std::size_t>(n);
  }
}

InputEncoding InputHead::encoding() const {
  const std::string_view head(bytes_, size_);
  if (looks_wide(head)) return InputEncoding::wide;
  if (head.starts_with(UTF8_MARK)) return InputEncoding::utf8_marked;
  return InputEncoding::plain;
}

void InputHead::drop_utf8_mark() { from_ = dropped_ = UTF8_MARK.size(); }

std::int64_t InputHead::give(Source& source, char* destination, std::int64_t size) {
  if (from_ < size_ && size > 0) {
    const std::size_t n = std::min(size_ - from_, static_cast<std::size_t>(size));
    std::memcpy(destination, bytes_ + from_, n);
    from_ += n;
    return static_cast<std::int64_t>(n);
  }
  // The input's end, or its failure, met in reading the head is met again.
  if (read_failed_) return -1;
  if (input_ended_) return 0;
  return source.read(destination, size);
}

void put_utf8_mark(Output& out) {
  // Ahead of the document buffer: to the layout the document still begins after it.
  sink_write(out, UTF8_MARK.data(), UTF8_MARK.size());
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

bool copy_later_input_through(InputHead& head, Source& source, Output& out) {
  // The line the document has reached ends, even where its text was handed on at the
  // handover length; inside text copied as it stands nothing is pending, and the copy
  // goes on after it.
  trim_line(out, 0);
  if (out.line_fill > 0 || out.glued.line_handed_over) new_line(out);
  const auto block = std::make_unique<char[]>(COPY_BLOCK_SIZE);
  char last = '\n';
  for (;;) {
    const std::int64_t n = head.give(source, block.get(), COPY_BLOCK_SIZE);
    if (n < 0) return false;
    if (n == 0) break;
    doc_put_raw(out, {block.get(), static_cast<std::size_t>(n)});
    last = block[static_cast<std::size_t>(n - 1)];
  }
  // The document goes on at the start of a line.
  if (last != '\n') new_line(out);
  return true;
}

}  // namespace tagfold
