// Verbatim environments (CDATA, LISTING, PLAINTEXT, PRE, XMP): the content is copied byte
// for byte into the document buffer, up to the environment's own end tag. PLAINTEXT has
// none and runs to the end of all input.
#include <algorithm>
#include <cstring>

#include "markup/markup.hpp"
#include "output/output.hpp"
#include "common/char_class.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

using char_class::is_letter;

namespace {

/// "<" and the most characters read after it when looking for an end tag.
constexpr std::size_t SEQUENCE_LENGTH = 13;
constexpr std::size_t LONGEST_VERBATIM_NAME = 9;  // PLAINTEXT

/// Ends the pending line, so that what follows stands at the start of a line.
void end_pending_line(Markup& m) {
  trim_line(m.out, 0);
  if (line_length(m.out) > 0) new_line(m.out);
}

bool is_environment_end(const char* sequence, std::size_t length, std::string_view name) {
  if (length < 2 || sequence[length - 1] != '>' || sequence[1] != '/') return false;
  char copy[SEQUENCE_LENGTH];
  std::memcpy(copy, sequence, length);
  normalise_tag(copy, length);
  std::string_view text(copy, length);
  return text.size() == name.size() + 3 && text.substr(0, 2) == "</" && text.substr(2, name.size()) == name &&
         text.back() == '>';
}

}  // namespace

void on_verbatim(Markup& m) {
  normalise_token(m);
  if (token_is_end_tag(m)) {
    // An end tag met outside any environment.
    end_pending_line(m);
    doc_put_raw(m.out, current_token(m.scanner));
    new_line(m.out);
    return;
  }
  supply_body(m);
  close_paragraph(m);
  if (m.level != m.base_level && m.list_depth == 0) warn(m.diagnostics, "verbatim environment at wrong level");
  end_pending_line(m);
  doc_put_raw(m.out, current_token(m.scanner));
  copy_verbatim(m);
}

void copy_verbatim(Markup& m) {
  // The name is copied first: reading ahead gives the match up.
  char name_buffer[LONGEST_VERBATIM_NAME + 1];
  std::size_t name_length = 0;
  for (std::size_t i = 1; i < m.scanner.yyleng && is_letter(m.scanner.yytext[i]) && name_length < LONGEST_VERBATIM_NAME;
       ++i)
    name_buffer[name_length++] = m.scanner.yytext[i];
  const std::string_view name(name_buffer, name_length);
  const bool has_end_tag = name != "PLAINTEXT";

  flush_line(m.out);
  char sequence[SEQUENCE_LENGTH];
  for (;;) {
    // Content up to the next "<" goes over in one piece.
    std::string_view held = input_held(m.scanner);
    std::size_t run = std::min(held.find('<'), held.size());
    if (run > 0) {
      std::string_view content = held.substr(0, run);
      doc_put_raw(m.out, content);
      input_skip(m.scanner, run);
      continue;
    }
    int c = input(m.scanner);
    if (c < 0) return;
    if (c != '<') {
      doc_put_char(m.out, static_cast<char>(c));
      continue;
    }
    std::size_t length = 0;
    sequence[length++] = '<';
    bool input_ended = false;
    while (length < SEQUENCE_LENGTH) {
      int next = input(m.scanner);
      if (next < 0) {
        input_ended = true;
        break;
      }
      sequence[length++] = static_cast<char>(next);
      if (next == '>') break;
    }
    if (has_end_tag && is_environment_end(sequence, length, name)) {
      normalise_tag(sequence, length);
      doc_put_raw(m.out, {sequence, length});
      new_line(m.out);
      return;
    }
    doc_put_raw(m.out, {sequence, length});
    if (input_ended) return;
  }
}

}  // namespace tagfold
