// The token loop: each match the rules find goes to the handler its action names, and
// the end of the document once the input is used up.
#include <array>

#include "markup/markup.hpp"

namespace tagfold {

namespace {

using Handler = void (*)(Markup&);

/// No rule gives an action without a handler; this stands in the table's empty places.
void on_no_action(Markup& m) { scanner_fatal(m.diagnostics, "fatal flex scanner internal error--no action found"); }

constexpr std::array<Handler, ACTION_COUNT> make_handlers() {
  std::array<Handler, ACTION_COUNT> handlers{};
  handlers.fill(on_no_action);
  auto set = [&handlers](Action action, Handler handler) { handlers[static_cast<std::size_t>(action)] = handler; };
  set(Action::bare_character, on_bare_character);
  set(Action::comment, on_comment);
  set(Action::doctype, on_doctype);
  set(Action::list, on_list);
  set(Action::list_header, on_list_header);
  set(Action::list_item, on_list_item);
  set(Action::container_tag, on_container_tag);
  set(Action::body, on_body);
  set(Action::heading, on_heading);
  set(Action::head, on_head);
  set(Action::html, on_html);
  set(Action::paragraph, on_paragraph);
  set(Action::title, on_title);
  set(Action::phrase_tag, on_phrase_tag);
  set(Action::math_tag, on_math_tag);
  set(Action::line_break, on_line_break);
  set(Action::inline_tag, on_inline_tag);
  set(Action::body_empty_tag, on_body_empty_tag);
  set(Action::empty_tag, on_empty_tag);
  set(Action::link, on_link);
  set(Action::verbatim, on_verbatim);
  set(Action::script_or_style, on_script_or_style);
  set(Action::comment_start, on_comment_start);
  set(Action::bogus_comment_start, on_bogus_comment_start);
  set(Action::unfinished_tag, [](Markup& m) { m.scanner.hold_unfinished_tail(); });
  set(Action::script_or_style_start, on_script_or_style_start);
  set(Action::textarea, on_textarea);
  set(Action::copied_in_text, on_textarea);
  set(Action::copied_start, on_copied_start);
  set(Action::textarea_start, on_textarea_start);
  set(Action::noscript_or_template, on_noscript_or_template);
  set(Action::frameset, on_frameset);
  set(Action::noframes, on_noframes);
  set(Action::foreign_root, on_foreign_root);
  set(Action::unknown_tag, on_unknown_tag);
  set(Action::punctuation, on_punctuation);
  set(Action::text, on_text);
  set(Action::running_text, on_running_text);
  set(Action::glued_text, on_glued_text);
  set(Action::spaces, on_spaces);
  set(Action::control_space, on_control_space);
  set(Action::newline, on_newline);
  return handlers;
}
constexpr std::array<Handler, ACTION_COUNT> handlers = make_handlers();

/// Inside foreign content every tag goes to on_foreign_tag, and SCRIPT and STYLE to the
/// foreign handlers of their own; text, white space, comments and declarations go where
/// they go anywhere else.
constexpr std::array<Handler, ACTION_COUNT> make_foreign_handlers() {
  std::array<Handler, ACTION_COUNT> foreign = handlers;
  for (const Action action :
       {Action::list,         Action::list_header, Action::list_item,  Action::container_tag, Action::body,
        Action::heading,      Action::head,        Action::html,       Action::paragraph,     Action::title,
        Action::phrase_tag,   Action::math_tag,    Action::line_break, Action::inline_tag,    Action::body_empty_tag,
        Action::empty_tag,    Action::link,        Action::verbatim,   Action::frameset,      Action::noframes,
        Action::foreign_root, Action::unknown_tag})
    foreign[static_cast<std::size_t>(action)] = on_foreign_tag;
  foreign[static_cast<std::size_t>(Action::script_or_style)] = on_foreign_script_or_style;
  foreign[static_cast<std::size_t>(Action::script_or_style_start)] = on_foreign_script_or_style_start;
  return foreign;
}
constexpr std::array<Handler, ACTION_COUNT> foreign_handlers = make_foreign_handlers();

}  // namespace

void handle_all_tokens(Markup& m) {
  m.scanner.start();
  m.scanner.ask_head_content_expected(
      [](const void* markup) { return head_content_expected(*static_cast<const Markup*>(markup)); }, &m);
  m.scanner.ask_in_foreign_content(
      [](const void* markup) { return static_cast<const Markup*>(markup)->foreign_open > 0; }, &m);
  // With -p a "<!--" with no end hides the rest of its file, as it does in a browser,
  // and the elements whose content a browser reads as text are copied as they stand.
  m.scanner.read_as_browser(m.out.preserve);
  while (m.scanner.next_token()) {
    m.token = TokenMarks{};
    if (m.script_left_escaped) end_script_left_escaped(m);
    const std::array<Handler, ACTION_COUNT>& table = m.foreign_open > 0 ? foreign_handlers : handlers;
    table[static_cast<std::size_t>(m.scanner.action())](m);
  }
}

void finish_document(Markup& m) {
  // With -p what closing the document writes goes on as the next run places it: a
  // comment of the program's own after the text on the line.
  if (!m.out.preserve) end_pending_line(m.out);
  // With -p, after PLAINTEXT or in a script whose text the input's end leaves escaped,
  // a browser reads all that follows as text: no end tag is written there.
  const bool text_to_the_end = m.out.preserve && (m.open_verbatim == "PLAINTEXT" || m.script_left_escaped);
  if (!text_to_the_end) {
    end_open_title(m);
    end_open_foreign(m);
  }
  if (!m.script_left_escaped && end_open_verbatim(m)) close_document(m);
  end_pending_line(m.out);
  // A tag the input ends inside goes after the document, where a browser drops it as
  // it drops it there; where another input followed, it was read as text.
  doc_put_raw(m.out, m.scanner.unfinished_tail());
  doc_write_all(m.out);
  if (m.out.level != 0) warn(m.diagnostics, "non-zero <TAG> ... </TAG> nesting level at end-of-file");
}

}  // namespace tagfold
