// Writing the current token, and the shapes that decide where its line breaks and
// level changes fall.
#include "common/char_class.hpp"
#include "markup/markup.hpp"
#include "output/output.hpp"
#include "scanner/scanner.hpp"

namespace tagfold {

namespace {

/// Ends the pending line unless it holds nothing but indentation.
void end_line_with_text(Markup& m) {
  trim_to_indent(m.out);
  if (line_length(m.out) > text_column(m.out)) new_line(m.out);
}

/// Ends the pending line before a tag that ends an element, unless with -p the tag is
/// glued to the text before it: then it stays on that line.
void end_line_before_end_tag(Markup& m) {
  if (!glued_to_text_before(m)) end_line_with_text(m);
}

}  // namespace

bool glued_to_text_before(const Markup& m) {
  if (!m.out.preserve) return false;
  const int last = line_char(m.out, 0);
  return last >= 0 && last != ' ' && last != '\t';
}

namespace {

/// With -p, in the body or a TITLE, the byte right after the current token; -1 at the
/// end of the file and elsewhere (text after a tag in the HEAD supplies the BODY first,
/// which ends the line anyway).
int byte_after_token_in_text(Markup& m) {
  if (!m.out.preserve || !(m.title_open > 0 || body_in_place(m))) return -1;
  return m.scanner.peek_after_token(0);
}

}  // namespace

bool word_follows_glued(Markup& m) {
  const int next = byte_after_token_in_text(m);
  return next >= 0 && next != '<' && !char_class::is_white_space(next);
}

bool text_follows_glued(Markup& m) {
  const int next = byte_after_token_in_text(m);
  if (next != '<') return next >= 0 && !char_class::is_white_space(next);
  // An inline element begins the text as a word does ("<li><a href=...>"); in a TITLE,
  // which holds text only, a tag supplies the BODY.
  if (m.title_open > 0) return false;
  const NamedElement next_tag = m.scanner.peek_named_after_token();
  if (next_tag.element == nullptr || !next_tag.element->is(inline_element) || next_tag.end == NameEnd::longer)
    return false;
  // A tag that the file ends inside goes past the document's end (hold_unfinished_tail).
  return m.scanner.close_angle_after_token();
}

void emit_token(Markup& m) {
  if (m.token.written || m.scanner.token().empty()) return;
  const bool tag_like = m.scanner.token()[0] == '<';
  if (tag_like) normalise_token(m);
  std::string_view token = m.scanner.token();
  if (tag_like && m.tag.comment) {
    // A comment goes past the pending line into the document buffer, so text still
    // pending there (shorter than the indentation, such as a lone punctuation mark at
    // the start of a line) is ended first rather than overtaken.
    begin_comment(m);
    doc_put_raw(m.out, token);
  } else if (tag_like) {
    // Normalising has made every line feed of the tag a space. With -p a line break in
    // a quoted value would show (in a title, or the value of a field).
    // Normalising has counted the quotes: most tags need no second walk.
    const std::string_view tag = m.tag.quotes_balanced ? token : repair_quotes(m, token);
    if (m.out.preserve) {
      put_tag_keeping_quoted_values(m.out, tag);
    } else {
      put_text_without_line_feeds(m.out, tag);
    }
  } else {
    // Text and references: the rules that match them take no white space.
    put_word(m.out, token);
  }
  // The text stays readable (the end-tag test looks at it again); only its writing is done.
  m.token.written = true;
}

void emit_token_unbreakable(Markup& m) {
  if (m.token.written || m.scanner.token().empty()) return;
  put_unbreakable(m.out, m.scanner.token());
  m.token.written = true;
}

void emit_block_tag(Markup& m) {
  const bool end_tag = token_is_end_tag(m);
  // With -p an end tag glued to text on both sides stays between them: where it ends
  // nothing, a line break after it would show as a space. (An inline element after a
  // block's end tag begins a line of its own as before.)
  const bool glued_before = end_tag && glued_to_text_before(m);
  if (end_tag) {
    adjust_level(m, -1);
    end_line_before_end_tag(m);
  } else {
    end_line_with_text(m);
  }
  emit_token(m);
  if (!end_tag) adjust_level(m, +1);
  if (end_tag ? !(glued_before && word_follows_glued(m)) : !text_follows_glued(m)) new_line(m.out);
}

void emit_tag_newline(Markup& m) {
  const bool end_tag = token_is_end_tag(m);
  if (end_tag) adjust_level(m, -1);
  emit_token(m);
  if (!end_tag) adjust_level(m, +1);
  new_line(m.out);
}

void emit_tag_inline(Markup& m) {
  trim_to_indent(m.out);
  emit_token(m);
}

void emit_token_space(Markup& m) {
  emit_token(m);
  put_space(m.out);
}

void emit_space_token(Markup& m) {
  trim_to_indent(m.out);
  put_space(m.out);
  emit_token(m);
}

void begin_comment(Markup& m) {
  if (!line_is_blank(m.out)) new_line(m.out);
}

void begin_comment_line(Markup& m) {
  end_line_with_text(m);
  begin_comment(m);
}

void put_token_line(Markup& m) {
  end_line_with_text(m);
  emit_token(m);
  new_line(m.out);
}

void put_comment_text(Markup& m, std::string_view comment) {
  if (glued_to_text_before(m)) {
    put_unbreakable(m.out, comment);
    return;
  }
  end_line_with_text(m);
  begin_comment(m);
  doc_put_raw(m.out, comment);
  new_line(m.out);
}

void put_end_tag_line(Markup& m) {
  // As in emit_block_tag: glued on both sides, it stays between.
  const bool glued_before = glued_to_text_before(m);
  end_line_before_end_tag(m);
  emit_token(m);
  if (!glued_before || !word_follows_glued(m)) new_line(m.out);
}

void put_supplied_end_tag_line(Markup& m, std::string_view text) {
  if (!glued_to_text_before(m)) {
    put_tag_line(m, text);
    return;
  }
  put_text_without_line_feeds(m.out, text);
  new_line(m.out);
}

void put_tag_line(Markup& m, std::string_view text) {
  // With -p a comment of the program's own stands where the line is, as a comment of
  // the input does: the next run places it there.
  const bool comment_in_text = m.out.preserve && is_comment(text);
  if (!comment_in_text) end_line_with_text(m);
  // The texts are the program's own tags and comments: their quotes are balanced and
  // they hold no line feed, so neither needs looking for. With -p a comment is never
  // broken, as one of the input's is not: broken, the next run would read it as a
  // comment of many lines.
  if (comment_in_text) {
    put_unbreakable(m.out, text);
  } else {
    put_text_without_line_feeds(m.out, text);
  }
  new_line(m.out);
}

void open_skeleton_tag(Markup& m, std::string_view text) {
  put_tag_line(m, text);
  adjust_level(m, +1);
}

void close_skeleton_tag(Markup& m, std::string_view text) {
  adjust_level(m, -1);
  put_tag_line(m, text);
}

}  // namespace tagfold
