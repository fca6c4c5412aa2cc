// Verbatim environments (CDATA, LISTING, PLAINTEXT, PRE, XMP): the content is copied byte
// for byte into the document buffer, up to the environment's own end tag. PLAINTEXT has
// none and runs to the end of all input. SCRIPT and STYLE elements are copied the same way,
// as are the content of a TEXTAREA, which stands in the running text, and a NOSCRIPT or
// TEMPLATE element in the head.
#include <algorithm>
#include <cstring>

#include "markup/markup.hpp"
#include "markup/placement.hpp"
#include "output/output.hpp"
#include "common/char_class.hpp"
#include "scanner/end_tag.hpp"
#include "scanner/script_data.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

using char_class::LETTER;

namespace {

/// "<" and the most characters read after it when looking for an end tag.
constexpr std::size_t SEQUENCE_LENGTH = 13;

/// Whether a sequence is the environment's end tag: "</", its name in either case and
/// the ">" at once; white space before the ">" leaves the environment open.
bool is_environment_end(std::string_view sequence, std::string_view name) {
  if (sequence.size() != name.size() + 3) return false;
  const EndTagFind end_tag = end_tag_at_start(sequence, name);
  return end_tag.kind == EndTagFind::Kind::found && end_tag.length == sequence.size();
}

/// Copies the content up to the next "<" in one piece, then reads one character.
int copy_to_next_angle(Markup& m) {
  for (;;) {
    std::string_view held = m.scanner.input_held();
    std::size_t run = std::min(held.find('<'), held.size());
    if (run == 0) return m.scanner.input();
    doc_put_raw(m.out, held.substr(0, run));
    m.scanner.input_skip(run);
  }
}

/// Reads the rest of a sequence after its "<" and second character: up to its ">" or
/// SEQUENCE_LENGTH characters in all, with or without -p, so that an end tag inside it
/// ("<b</pre>") is part of it. Taken from the bytes held in one piece where they show
/// its end, else a character at a time. False when the input ended first.
bool read_sequence_rest(Markup& m, char* sequence, std::size_t& length) {
  const std::string_view held = m.scanner.input_held();
  const std::size_t wanted = SEQUENCE_LENGTH - length;
  const std::size_t seen = std::min(wanted, held.size());
  const std::size_t close = held.substr(0, seen).find('>');
  if (close != std::string_view::npos || seen == wanted) {
    const std::size_t taken = close == std::string_view::npos ? seen : close + 1;
    std::memcpy(sequence + length, held.data(), taken);
    length += taken;
    m.scanner.input_skip(taken);
    return true;
  }
  while (length < SEQUENCE_LENGTH && sequence[length - 1] != '>') {
    const int next = m.scanner.input();
    if (next < 0) return false;
    sequence[length++] = static_cast<char>(next);
  }
  return true;
}

/// The end tag of an element left open, as the copy of its content ends, and a line end.
void put_supplied_end_tag(Markup& m, std::string_view name) {
  doc_put_raw(m.out, "</");
  doc_put_raw(m.out, name);
  doc_put_raw(m.out, ">");
  new_line(m.out);
}

/// An element whose start tag, content and end tag are one token.
struct RawTextParts {
  std::string_view start_tag;
  std::string_view content;
  std::string_view end_tag;
};

/// The parts of the current token, an element whose content is copied as it stands. The
/// start tag ends at the first ">" of the token, and the end tag, as the scanner found
/// it, ends the token; both are normalised in place, and the content between them is
/// left alone.
RawTextParts raw_text_parts(Markup& m) {
  char* text = m.scanner.token_bytes();
  const std::string_view token = m.scanner.token();
  const std::size_t content_start = token.find('>') + 1;
  std::size_t start_tag_length = content_start;
  normalise_tag(text, start_tag_length, m.out.preserve);
  // The token ends with the end tag, which holds no "<" but its first byte.
  const std::size_t end_tag_start = token.rfind('<');
  std::size_t end_tag_length = token.size() - end_tag_start;
  normalise_tag(text + end_tag_start, end_tag_length, m.out.preserve);
  return {{text, start_tag_length},
          token.substr(content_start, end_tag_start - content_start),
          {text + end_tag_start, end_tag_length}};
}

/// A start tag whose content is copied after it into the running text, placed as a tag
/// of the text is: the content is glued to it.
void put_tag_in_text(Markup& m, std::string_view tag) {
  const std::string_view repaired = repair_quotes(m, tag);
  // Normalising has made every line feed of the tag a space.
  if (m.out.preserve) {
    put_tag_keeping_quoted_values(m.out, repaired);
  } else {
    put_text(m.out, repaired);
  }
}

/// The start tag of an element whose content is copied as it stands: it begins a line at
/// the level's indentation, and the content goes on after it as it stands.
void start_copied_element(Markup& m, std::string_view start_tag) {
  end_pending_line(m.out);
  put_tag_in_text(m, start_tag);
  flush_line(m.out);
}

/// The current token, an element whose content is copied as it stands: its start tag
/// begins a line at the level's indentation, and its end tag ends one; the content
/// between them goes on as it stands, whatever the width.
void put_copied_element(Markup& m) {
  const RawTextParts parts = raw_text_parts(m);
  start_copied_element(m, parts.start_tag);
  doc_put_raw(m.out, parts.content);
  doc_put_raw(m.out, parts.end_tag);
  new_line(m.out);
}

/// Copies the rest of the current file as it stands through put (into the document
/// past the pending line, or into the running text), read by script on the way when
/// not null; whether it held a line feed.
bool copy_rest_of_file(Markup& m, void (*put)(Output&, std::string_view), ScriptDataReader* script = nullptr) {
  bool line_feed = false;
  for (;;) {
    const std::string_view held = m.scanner.input_held();
    if (script != nullptr) script->read(held);
    line_feed = line_feed || held.find('\n') != std::string_view::npos;
    put(m.out, held);
    m.scanner.input_skip(held.size());
    if (!m.scanner.read_more()) return line_feed;
  }
}

/// The current token, the start tag of an element whose end tag is not in the rest of
/// its file, with the rest copied after it in the running text and its end tag supplied.
void copy_start_in_text_to_end(Markup& m, std::string_view name) {
  supply_body(m);
  normalise_token(m);
  put_tag_in_text(m, m.scanner.token());
  m.token.written = true;
  copy_rest_of_file(m, put_copied_text);
  put_copied_text(m.out, "</");
  put_copied_text(m.out, name);
  put_copied_text(m.out, ">");
}

/// The current token, an element whose content is copied as it stands, in the running
/// text where it stands: its start tag placed as a tag of the text is, the content and
/// the end tag glued to it.
void put_copied_element_in_text(Markup& m) {
  const RawTextParts parts = raw_text_parts(m);
  put_tag_in_text(m, parts.start_tag);
  put_copied_text(m.out, parts.content);
  put_copied_text(m.out, parts.end_tag);
  m.token.written = true;
}

/// Whether the character after a "<" makes it the start of something tag-like.
bool begins_sequence(int c) { return char_class::is(c, LETTER) || c == '/' || c == '!' || c == '?'; }

}  // namespace

void on_verbatim(Markup& m) {
  normalise_token(m);
  if (token_is_end_tag(m)) {
    // An end tag met outside any environment.
    end_pending_line(m.out);
    doc_put_raw(m.out, m.scanner.token());
    new_line(m.out);
    return;
  }
  write_placed(m, place_tag(m, Action::verbatim));
  if (m.out.level != m.base_level && m.list_depth == 0) warn(m.diagnostics, "verbatim environment at wrong level");
  end_pending_line(m.out);
  doc_put_raw(m.out, m.scanner.token());
  copy_verbatim(m);
}

bool end_open_verbatim(Markup& m) {
  // Everything after a PLAINTEXT start tag is text to a browser: nothing more is written.
  if (m.open_verbatim == "PLAINTEXT") return false;
  if (m.open_verbatim.empty() || !m.out.preserve) return true;
  put_supplied_end_tag(m, m.open_verbatim);
  m.open_verbatim = {};
  return true;
}

void copy_verbatim(Markup& m) {
  // The row's name is a constant text: reading ahead gives the match up.
  const std::string_view name = token_element(m)->name;
  const bool has_end_tag = name != "PLAINTEXT";
  m.open_verbatim = name;

  flush_line(m.out);
  // One more than a sequence holds: with -p, one the input ended inside gets its ">".
  char sequence[SEQUENCE_LENGTH + 1];
  int c = copy_to_next_angle(m);
  while (c >= 0) {
    if (c != '<') {
      doc_put_char(m.out, static_cast<char>(c));
      c = copy_to_next_angle(m);
      continue;
    }
    const int second = m.scanner.input();
    if (!begins_sequence(second)) {
      // A "<" that cannot begin a tag is text, and the character after it is read
      // afresh: in "a <</pre>" the second "<" still begins the end tag.
      doc_put_char(m.out, '<');
      c = second;
      continue;
    }
    std::size_t length = 0;
    sequence[length++] = '<';
    sequence[length++] = static_cast<char>(second);
    const bool input_ended = !read_sequence_rest(m, sequence, length);
    // With -p the end of the input ends the sequence as its ">" would: the end tag
    // supplied after it then stands outside it on the next run, or the ">" completes it.
    if (input_ended && has_end_tag && m.out.preserve) sequence[length++] = '>';
    if (has_end_tag && is_environment_end({sequence, length}, name)) {
      normalise_tag(sequence, length, m.out.preserve);
      doc_put_raw(m.out, {sequence, length});
      new_line(m.out);
      m.open_verbatim = {};
      return;
    }
    doc_put_raw(m.out, {sequence, length});
    if (input_ended) return;
    c = copy_to_next_angle(m);
  }
}

void on_script_or_style_start(Markup& m) {
  normalise_token(m);
  // The row's name is a constant text: reading on gives the token up.
  const std::string_view element = token_element(m)->name;
  if (!m.out.preserve) {
    // As the tag's own rule has it: STYLE is an empty tag, SCRIPT has no rule. A STYLE
    // before the body stands in the HEAD, after the skeleton up to it, as one with its
    // end tag does: a browser reads all that follows it as the style sheet.
    if (element == "STYLE") {
      if (!body_in_place(m)) ensure_head(m);
      on_empty_tag(m);
    } else {
      on_unknown_tag(m);
    }
    return;
  }
  // Copied as it stands to the end of its file, where its end tag is supplied: a second
  // run then reads the element whole, as a browser reads the rest of the file.
  // One that opens the document stands in the HEAD, as a browser puts it there.
  if (!body_in_place(m)) ensure_head(m);
  start_copied_element(m, m.scanner.token());
  // A script whose text ends inside a script nested in an escaped stretch would read
  // the end tag as more of it, as a browser does: "-->" ends that stretch first.
  const bool script_data = element == "SCRIPT";
  ScriptDataReader script;
  copy_rest_of_file(m, doc_put_raw, script_data ? &script : nullptr);
  if (script_data && script.read("</SCRIPT>") == std::string_view::npos) doc_put_raw(m.out, "-->");
  put_supplied_end_tag(m, element);
}

void on_comment_start(Markup& m) {
  // The rest of the file is a comment (or CDATA section) to a browser: copied as it
  // stands on lines of its own, with its end supplied, so that a second run reads one
  // whole comment there.
  const bool cdata = m.scanner.token().size() > 1;  // "<![CDATA[" inside SVG or MathML
  begin_comment_line(m);
  doc_put_raw(m.out, m.scanner.token());
  // A comment of one line would stand in the text on the next run.
  if (!copy_rest_of_file(m, doc_put_raw)) new_line(m.out);
  doc_put_raw(m.out, cdata ? "]]>" : "-->");
  new_line(m.out);
}

void on_script_or_style(Markup& m) {
  // One that opens the document stands in the HEAD, as a browser puts it there.
  if (!body_in_place(m)) ensure_head(m);
  // With -p, one glued to the text beside it stays in the text: a line break there
  // would show as a space.
  if (body_in_place(m) && (glued_to_text_before(m) || text_follows_glued(m))) {
    put_copied_element_in_text(m);
    return;
  }
  put_copied_element(m);
}

void on_textarea(Markup& m) {
  // Body content that leaves an open paragraph open.
  supply_body(m);
  put_copied_element_in_text(m);
}

void on_noscript_or_template(Markup& m) {
  // A document may begin with one: a browser reads it as the head's.
  ensure_head(m);
  put_copied_element(m);
  m.token.written = true;
}

void on_textarea_start(Markup& m) {
  if (!m.out.preserve) {
    on_container_tag(m);
    return;
  }
  // As a SCRIPT's: copied as it stands to the end of its file, where its end tag is
  // supplied, so that a second run reads the element whole.
  copy_start_in_text_to_end(m, "TEXTAREA");
}

void on_copied_start(Markup& m) {
  normalise_token(m);
  const std::string_view name = token_element(m)->name;
  // NOEMBED and IFRAME belong to the body wherever they stand, as they do whole.
  const bool head_may_hold = name != "NOEMBED" && name != "IFRAME";
  if (!head_may_hold || !head_content_expected(m)) {
    copy_start_in_text_to_end(m, name);
    return;
  }
  // On lines of the head, as the element whole would stand.
  ensure_head(m);
  start_copied_element(m, m.scanner.token());
  copy_rest_of_file(m, doc_put_raw);
  put_supplied_end_tag(m, name);
}

}  // namespace tagfold
