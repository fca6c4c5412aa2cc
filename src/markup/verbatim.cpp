// Verbatim environments (CDATA, LISTING, PLAINTEXT, PRE, XMP): the content is copied byte
// for byte into the document buffer, up to the environment's own end tag. PLAINTEXT has
// none and runs to the end of all input. SCRIPT and STYLE elements are copied the same way,
// as are the content of a TEXTAREA, which stands in the running text, and a NOSCRIPT or
// TEMPLATE element in the head.
#include <algorithm>
#include <cstring>
#include <string>

#include "markup/markup.hpp"
#include "markup/placement.hpp"
#include "output/output.hpp"
#include "common/char_class.hpp"
#include "scanner/end_tag.hpp"
#include "scanner/script_data.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tag_end.hpp"

namespace tagfold {

using char_class::LETTER;

namespace {

/// "<" and the most characters read after it when looking for an end tag.
constexpr std::size_t SEQUENCE_LENGTH = 13;

/// Whether a sequence is the environment's end tag: "</", its name in either case and
/// the ">" at once; white space before the ">" leaves the environment open.
bool is_environment_end(std::string_view sequence, std::string_view name) {
  if (sequence.size() != name.size() + 3 || sequence.back() != '>') return false;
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

/// Where, in the current token (an element whose content is copied as it stands), the
/// content begins and its end tag begins: the start tag ends where the scanner ended it,
/// and the end tag, as the scanner found it, ends the token.
struct RawTextBounds {
  std::size_t content_start;
  std::size_t end_tag_start;
};

RawTextBounds raw_text_bounds(Markup& m) {
  const std::string_view token = m.scanner.token();
  const std::size_t content_start = tag_end_in(token) + 1;
  const std::string_view name = token_element(m)->name;
  const std::string_view rest = token.substr(content_start);
  if (name == "SCRIPT") {
    ScriptDataReader script;
    return {content_start, content_start + rest.substr(0, script.read(rest)).rfind('<')};
  }
  return {content_start, content_start + find_end_tag(rest, name).at};
}

/// The parts of the current token, an element whose content is copied as it stands, its
/// start and end tags normalised in place and the content between them left alone.
RawTextParts raw_text_parts(Markup& m) {
  char* text = m.scanner.token_bytes();
  const std::string_view token = m.scanner.token();
  const RawTextBounds bounds = raw_text_bounds(m);
  std::size_t start_tag_length = bounds.content_start;
  normalise_tag(text, start_tag_length, m.out.preserve);
  std::size_t end_tag_length = token.size() - bounds.end_tag_start;
  normalise_tag(text + bounds.end_tag_start, end_tag_length, m.out.preserve);
  return {{text, start_tag_length},
          token.substr(bounds.content_start, bounds.end_tag_start - bounds.content_start),
          {text + bounds.end_tag_start, end_tag_length}};
}

}  // namespace

void put_raw_text_element_as_it_stands(Markup& m) {
  const std::string_view token = m.scanner.token();
  const RawTextBounds bounds = raw_text_bounds(m);
  doc_put_raw(m.out, repair_quotes(m, token.substr(0, bounds.content_start)));
  doc_put_raw(m.out, token.substr(bounds.content_start, bounds.end_tag_start - bounds.content_start));
  doc_put_raw(m.out, repair_quotes(m, token.substr(bounds.end_tag_start)));
}

namespace {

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
  // An end tag ended inside a value in quotes gets its closing quote, as a start tag does.
  doc_put_raw(m.out, repair_quotes(m, parts.end_tag));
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

/// Copies the rest of the current file as copy_rest_of_file does, up to the beginning of
/// the element's own end tag, which reader (a ScriptDataReader or an EndTagReader) finds:
/// the end tag the file ends inside, from its "<" on, or empty when the file holds no
/// beginning of it. No ">" follows that beginning, or the scanner would have ended the
/// element there.
template <class Reader>
std::string copy_rest_of_file_to_end_tag(Markup& m, void (*put)(Output&, std::string_view), Reader& reader,
                                         std::string_view name) {
  // The bytes of the beginning, "</", the name and the byte after it, but the last one:
  // the last bytes read that may begin it are held back until the next block tells.
  const std::size_t held_back = name.size() + 2;
  std::string back;
  std::string end_tag;
  for (;;) {
    const std::string_view held = m.scanner.input_held();
    if (!end_tag.empty()) {
      end_tag += held;
    } else if (const std::size_t end = reader.read(held); end != std::string_view::npos) {
      // The beginning's "<", in the block or in the bytes held back.
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(end) - static_cast<std::ptrdiff_t>(held_back) - 1;
      const std::size_t in_back = at < 0 ? back.size() - static_cast<std::size_t>(-at) : back.size();
      const std::size_t in_held = at < 0 ? 0 : static_cast<std::size_t>(at);
      put(m.out, std::string_view(back).substr(0, in_back));
      put(m.out, held.substr(0, in_held));
      end_tag.assign(back, in_back);
      end_tag += held.substr(in_held);
    } else if (held.size() >= held_back) {
      put(m.out, back);
      put(m.out, held.substr(0, held.size() - held_back));
      back.assign(held.substr(held.size() - held_back));
    } else {
      back += held;
      const std::size_t over = back.size() > held_back ? back.size() - held_back : 0;
      put(m.out, std::string_view(back).substr(0, over));
      back.erase(0, over);
    }
    m.scanner.input_skip(held.size());
    if (!m.scanner.read_more()) break;
  }
  if (end_tag.empty()) put(m.out, back);
  return end_tag;
}

/// An end tag the file ends inside, end_tag from its "<" on, made whole as the next run
/// reads it: a value in quotes left open is closed, the ">" supplied, and the tag
/// normalised as one read whole is.
std::string_view complete_end_tag(std::string& end_tag, bool preserve) {
  TagAttributeReader reader;
  reader.read(end_tag.data() + 2, end_tag.size() - 2);
  if (const char quote = reader.open_quote(); quote != '\0') end_tag += quote;
  end_tag += '>';
  std::size_t length = end_tag.size();
  normalise_tag(end_tag.data(), length, preserve);
  return std::string_view(end_tag).substr(0, length);
}
/// The current token, the start tag of an element whose end tag is not in the rest of
/// its file, with the rest copied after it in the running text and its end tag supplied.
void copy_start_in_text_to_end(Markup& m, std::string_view name) {
  supply_body(m);
  normalise_token(m);
  put_tag_in_text(m, m.scanner.token());
  m.token.written = true;
  EndTagReader reader(name);
  std::string end_tag = copy_rest_of_file_to_end_tag(m, put_copied_text, reader, name);
  if (!end_tag.empty()) {
    put_copied_text(m.out, complete_end_tag(end_tag, m.out.preserve));
    return;
  }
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
  put_copied_text(m.out, repair_quotes(m, parts.end_tag));
  m.token.written = true;
}

/// Whether the character after a "<" makes it the start of something tag-like.
bool begins_sequence(int c) { return char_class::is(c, LETTER) || c == '/' || c == '!' || c == '?'; }

/// The current tag, normalised, with the quote a value left open needs: the scanner ended
/// the tag at the first ">" after that quote, and a second run must read the same.
std::string_view token_with_quotes_repaired(Markup& m) {
  return m.tag.quotes_balanced ? m.scanner.token() : repair_quotes(m, m.scanner.token());
}

}  // namespace

void on_verbatim(Markup& m) {
  normalise_token(m);
  if (token_is_end_tag(m)) {
    // An end tag met outside any environment.
    end_pending_line(m.out);
    doc_put_raw(m.out, token_with_quotes_repaired(m));
    new_line(m.out);
    return;
  }
  write_placed(m, place_tag(m, Action::verbatim));
  if (m.out.level != m.base_level && m.list_depth == 0) warn(m.diagnostics, "verbatim environment at wrong level");
  end_pending_line(m.out);
  doc_put_raw(m.out, token_with_quotes_repaired(m));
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
  const bool script_data = element == "SCRIPT";
  // A file that ends inside the element's own end tag gets only what completes it.
  ScriptDataReader script;
  EndTagReader style(element);
  std::string end_tag = script_data ? copy_rest_of_file_to_end_tag(m, doc_put_raw, script, element)
                                    : copy_rest_of_file_to_end_tag(m, doc_put_raw, style, element);
  if (!end_tag.empty()) {
    doc_put_raw(m.out, complete_end_tag(end_tag, m.out.preserve));
    new_line(m.out);
    return;
  }
  // A script whose text ends inside a script nested in an escaped stretch would read
  // its end tag as more of it, as a browser does: all that follows is its text. At the
  // end of the input nothing more is written; before another input "-->" ends that
  // stretch first, and the end tag follows.
  if (script_data && script.read("</SCRIPT>") == std::string_view::npos) {
    m.script_left_escaped = true;
    forget_glued_text(m.out);
    return;
  }
  put_supplied_end_tag(m, element);
}

void end_script_left_escaped(Markup& m) {
  m.script_left_escaped = false;
  doc_put_raw(m.out, "-->");
  put_supplied_end_tag(m, "SCRIPT");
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

void on_bogus_comment_start(Markup& m) {
  // Held whole: a second run reads "<!x>" as one token, and places it by its bytes.
  std::string comment(m.scanner.token());
  do {
    const std::string_view held = m.scanner.input_held();
    comment.append(held);
    m.scanner.input_skip(held.size());
  } while (m.scanner.read_more());
  comment += '>';
  put_comment_text(m, comment);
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
