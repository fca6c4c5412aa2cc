// The element handlers: each family of tags is placed as place_tag (placement.cpp)
// decides; text, comments and white space are written where the line stands.
#include "common/char_class.hpp"
#include "common/text_scan.hpp"
#include "markup/markup.hpp"
#include "markup/placement.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

namespace {

/// The longest reference that line_ends_in_open_reference looks back for, "&" included.
constexpr int LONGEST_OPEN_REFERENCE = 32;

/// Text belongs to an open TITLE; anywhere else it needs the BODY.
void supply_body_unless_in_title(Markup& m) {
  if (m.title_open == 0 && !body_in_place(m)) ensure_body(m);
}

/// Whether the pending line ends in a character reference without its ";" ("&lt",
/// "&#233"): a letter, digit or ";" glued to it would make it another one.
bool line_ends_in_open_reference(const Output& out) {
  for (int k = 0; k > -LONGEST_OPEN_REFERENCE; --k) {
    const int c = line_char(out, k);
    if (c == '&') return k < 0;
    if (c < 0 || !(char_class::is(c, char_class::ALPHANUMERIC) || c == '#')) return false;
  }
  return false;
}

bool is_one_line_comment(std::string_view token) {
  return token.substr(0, 4) == "<!--" && token.find('\n') == std::string_view::npos;
}

}  // namespace

void on_container_tag(Markup& m) {
  normalise_token(m);
  write_placed(m, place_tag(m, Action::container_tag));
}

void on_paragraph(Markup& m) {
  if (token_is_end_tag(m)) {
    // The input's "</P>" is never written: close_paragraph supplies its own. With -p one
    // that closes nothing is written: dropped, it would join the words on each side of it.
    if (close_paragraph(m)) return;
    if (m.out.preserve) {
      put_unmatched_paragraph_end(m);
    } else if (line_ends_in_open_reference(m.out)) {
      // Dropped, it would glue what follows to the reference: "&gt</p>;" is not "&gt;".
      put_space(m.out);
    }
    return;
  }
  normalise_token(m);
  write_placed(m, place_tag(m, Action::paragraph));
  m.paragraph_level = m.out.level;
}

void on_phrase_tag(Markup& m) { write_placed(m, place_tag(m, Action::phrase_tag)); }

void on_math_tag(Markup& m) { write_placed(m, place_tag(m, Action::math_tag)); }

void on_inline_tag(Markup& m) { write_placed(m, place_tag(m, Action::inline_tag)); }

void on_body_empty_tag(Markup& m) {
  normalise_token(m);
  write_placed(m, place_tag(m, Action::body_empty_tag));
}

void on_empty_tag(Markup& m) {
  normalise_token(m);
  write_placed(m, place_tag(m, Action::empty_tag));
}

void on_link(Markup& m) {
  ++m.link_count;
  on_empty_tag(m);
}

void on_line_break(Markup& m) { write_placed(m, place_tag(m, Action::line_break)); }

void on_unknown_tag(Markup& m) {
  normalise_token(m);
  write_placed(m, place_tag(m, Action::unknown_tag));
}

void on_text(Markup& m) {
  supply_body_unless_in_title(m);
  // emit_token for a token that is neither a tag nor a comment: one word.
  put_word(m.out, m.scanner.token());
  m.token.written = true;
}

void on_running_text(Markup& m) {
  supply_body_unless_in_title(m);  // the spaces supply nothing, and later words find it done
  const std::string_view token = m.scanner.token();
  const char* const start = token.data();
  const char* const end = start + token.size();
  const char* word = start;
  for (;;) {
    // The words are text bytes, and single spaces stand between them.
    const char* const word_end = find_text_end(start, word, end);
    put_word(m.out, {word, static_cast<std::size_t>(word_end - word)});
    if (word_end == end) break;
    put_space_after_word(m);
    word = word_end + 1;
  }
  m.token.written = true;
}

void on_glued_text(Markup& m) {
  supply_body_unless_in_title(m);  // the bare characters and words after the first find it done
  using namespace std::string_view_literals;
  const std::string_view token = m.scanner.token();
  const char* p = token.data();
  const char* const end = p + token.size();
  while (p < end) {
    if (*p == '<') {
      put_word(m.out, "&lt;"sv);
      ++p;
    } else if (*p == '"') {
      put_word(m.out, "&quot;"sv);
      ++p;
    } else {
      const char* word_end = p + 1;
      while (word_end < end && *word_end != '<' && *word_end != '"') ++word_end;
      put_word(m.out, {p, static_cast<std::size_t>(word_end - p)});
      p = word_end;
    }
  }
  m.token.written = true;
}

void on_punctuation(Markup& m) {
  supply_body_unless_in_title(m);
  // Joined to a tag that was followed by a space, typically a phrase end tag; with -p
  // the space stays, as a browser shows it.
  if (!m.out.preserve && line_char(m.out, 0) == ' ' && line_char(m.out, -1) == '>') trim_to_indent(m.out);
  // With -p a mark that starts a line is indented as a word is: at column 0 the next
  // run would join it to the tag that follows.
  if (m.out.preserve) {
    put_indent_if_short(m.out);
    put_mark(m.out, m.scanner.token()[0]);
  } else {
    put_char(m.out, m.scanner.token()[0]);
  }
}

void on_comment(Markup& m) {
  if (m.out.preserve && (is_one_line_comment(m.scanner.token()) || glued_to_text_before(m) || text_follows_glued(m))) {
    // Where it stands in the text, as it stands: a line break beside it would show.
    emit_token_unbreakable(m);
    return;
  }
  // On a line of its own, the level as it was: one that begins "</" ends nothing.
  put_token_line(m);
}

void on_control_space(Markup& m) {
  // With -p a tab or carriage return is white space like any other: spaces after it
  // would be one on the next run.
  if (m.out.preserve) {
    on_spaces(m);
  } else {
    put_space(m.out);
  }
}

void on_bare_character(Markup& m) {
  supply_body_unless_in_title(m);
  // An entity reference is one word; written from a constant, its copy is a fixed move.
  using namespace std::string_view_literals;
  switch (m.scanner.token()[0]) {
    case '<': put_word(m.out, "&lt;"sv); break;
    case '>': put_word(m.out, "&gt;"sv); break;
    case '&': put_word(m.out, "&amp;"sv); break;
    default: put_word(m.out, "&quot;"sv); break;
  }
}

}  // namespace tagfold
