// The placement decision: for a tag in the current state, whether it supplies the BODY,
// whether it closes the open paragraph, and in which shape it is written. The classic
// answer and the -p answer stand side by side, so what -p changes is read in one place;
// the handlers ask and act. Inline, so that each handler's question, asked with its own
// action, comes down to its own line of the table.
#pragma once
#include "markup/markup.hpp"

namespace tagfold {

/// In which shape a tag is written.
enum class Shape : unsigned char {
  block,        ///< on a line of its own; a start tag raises the level after it, an end tag lowers it before
  empty_block,  ///< on a line of its own, the level as it was
  in_text,      ///< in the running text where the line stands, nothing trimmed or added
  phrase,       ///< in the running text, a space on its outer side
  math,         ///< in the running text, a space on its outer side, the line not trimmed before an end tag
  line_break,   ///< at the end of the running text, which it ends
  head_line,    ///< on a line of its own in the HEAD
  list,         ///< written by the list handlers, which keep the items' count (lists.cpp)
  verbatim,     ///< a start tag whose content is copied after it (verbatim.cpp)
  own,          ///< written by the handler of its action alone
};
/// For a tag in the current state: whether it supplies the BODY, whether it closes the
/// open paragraph, and in which shape it is written.
struct Placement {
  bool supplies_body;
  bool closes_paragraph;
  Shape shape;
};

/// The answer of the mode the run is in: the classic one, or the one with -p.
[[gnu::always_inline]] inline Placement with_or_without_p(const Markup& m, Placement classic, Placement preserving) {
  return m.out.preserve ? preserving : classic;
}

/// Where the current tag, handled as a tag of the action `as`, goes; the one answer to
/// what -p changes in the placing of a tag.
[[gnu::always_inline]] inline Placement place_tag(const Markup& m, Action as) {
  const bool start = !token_is_end_tag(m);
  const bool shown_inline = token_names_inline_element(m);
  // Placed as a block, it closes the paragraph unless a browser shows it inline.
  const Placement block = {start, !shown_inline, Shape::block};
  const Placement in_text = {start, false, Shape::in_text};
  switch (as) {
    //                                         classic                            -p
    case Action::container_tag: return with_or_without_p(m, block, token_names_block_container(m) ? block : in_text);
    case Action::phrase_tag: return with_or_without_p(m, {start, false, Shape::phrase}, in_text);
    case Action::math_tag: return with_or_without_p(m, {start, false, Shape::math}, in_text);
    case Action::body_empty_tag:
    case Action::empty_tag:
    case Action::link: {
      // An empty tag's level goes back once it is placed. With -p a META, LINK or BASE
      // in the body stays in the text too: a browser leaves it there, closing nothing,
      // and a line break beside it would show.
      const bool supplies_body = as == Action::body_empty_tag;
      const Placement empty_block = {supplies_body, !shown_inline, Shape::empty_block};
      const bool in_body = supplies_body || body_in_place(m);
      const bool stays_in_text = shown_inline || (in_body && token_names_hidden_empty_element(m));
      return with_or_without_p(m, empty_block,
                               stays_in_text ? Placement{supplies_body, false, Shape::in_text} : empty_block);
    }
    case Action::unknown_tag: {
      // BASEFONT and BGSOUND before the BODY stay in the HEAD, as a browser keeps them there.
      if (!body_in_place(m) && token_names_head_element(m)) return {false, false, Shape::head_line};
      // With -p only a tag that a browser's parser closes a paragraph for closes it: any
      // other, a custom element such as <my-widget> included, stays in the text.
      return with_or_without_p(m, {true, !shown_inline, Shape::in_text},
                               {true, token_names_paragraph_closer(m), Shape::in_text});
    }
    case Action::html:
    case Action::head:
    case Action::body: {
      // With -p, once the body has begun a browser ignores a start tag of these (but for
      // the attributes it adds), and a HEAD end tag: it stays in the text, closing nothing.
      const Placement skeleton = {false, !shown_inline, Shape::block};
      const bool ignored = body_in_place(m) && (start || as == Action::head);
      return with_or_without_p(m, skeleton, ignored ? Placement{false, false, Shape::in_text} : skeleton);
    }
    // The same with or without -p.
    case Action::title:
    case Action::frameset:
    case Action::noframes: return {false, !shown_inline, Shape::block};
    case Action::paragraph: return {start, start && !shown_inline, Shape::block};
    case Action::line_break: return {true, false, Shape::line_break};
    case Action::inline_tag: return {true, false, Shape::in_text};
    case Action::list:
    case Action::list_header:
    case Action::list_item: return {start, true, Shape::list};
    // A block, placed after on_heading has supplied the whole skeleton up to the BODY
    // that is missing (ensure_body) and, before a start tag, closed the paragraph.
    case Action::heading: return {false, !shown_inline, Shape::block};
    // An end tag met outside any environment closes nothing.
    case Action::verbatim: return {start, start, Shape::verbatim};
    // Placed by their own handlers (verbatim.cpp, foreign.cpp), closing nothing; where
    // one is placed as a tag of another action (without -p a SCRIPT or STYLE start tag
    // with no end as an unknown or empty tag, a TEXTAREA's as a container, and MATH as a
    // container), its handler asks with that action.
    case Action::script_or_style:
    case Action::script_or_style_start:
    case Action::textarea:
    case Action::textarea_start:
    case Action::copied_in_text:
    case Action::copied_start:
    case Action::noscript_or_template:
    case Action::foreign_root: return {false, false, Shape::own};
    // No tags.
    case Action::bare_character:
    case Action::comment:
    case Action::doctype:
    case Action::comment_start:
    case Action::bogus_comment_start:
    case Action::unfinished_tag:
    case Action::punctuation:
    case Action::text:
    case Action::running_text:
    case Action::glued_text:
    case Action::spaces:
    case Action::control_space:
    case Action::newline: break;
  }
  return {false, false, Shape::own};
}

/// Supplies and closes as placement says, then writes the current tag in its shape; for
/// the shapes their own handlers write (list, verbatim, own), only the first two.

[[gnu::always_inline]] inline void write_placed(Markup& m, Placement placement) {
  if (placement.supplies_body) supply_body(m);
  if (placement.closes_paragraph) close_paragraph(m);
  switch (placement.shape) {
    case Shape::block: emit_block_tag(m); break;
    case Shape::empty_block:
      emit_block_tag(m);
      adjust_level(m, -1);
      break;
    case Shape::in_text: emit_token(m); break;
    case Shape::phrase:
      if (token_is_end_tag(m)) {
        emit_tag_inline(m);
        emit_token_space(m);
      } else {
        emit_space_token(m);
      }
      break;
    case Shape::math:
      if (token_is_end_tag(m)) {
        emit_token_space(m);
      } else {
        emit_space_token(m);
      }
      break;
    case Shape::line_break:
      emit_tag_inline(m);
      emit_tag_newline(m);
      adjust_level(m, -1);
      break;
    case Shape::head_line:
      ensure_head(m);
      put_token_line(m);
      break;
    // Written by their handlers, with what they keep count of.
    case Shape::list:
    case Shape::verbatim:
    case Shape::own: break;
  }
}

}  // namespace tagfold
