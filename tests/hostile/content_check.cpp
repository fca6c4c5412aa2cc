// The input side drops what the program never writes again (paragraph end tags of the
// input, bare paragraph start tags that may be withdrawn as empty, the skeleton tags
// that the output side leaves out); the output side drops the banner and the lines the
// program supplies. Both sides then read entity references of the four special
// characters as the characters themselves and lose their white space and punctuation.
// Inside a tag of the output, letters compare without regard to case. Comments,
// processing instructions and the content of scripts, style sheets and text areas must
// also come out byte for byte.
#include "content_check.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "scanner/tag_end.hpp"

namespace tagfold_test {

namespace {

bool is_white(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// A punctuation character at the start of a line is written without indentation, and
// a comment that follows goes out ahead of it; such characters are not compared.
bool is_punctuation(unsigned char c) { return c == '!' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?'; }
unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// Whole output lines that the program supplies.
// Laid out by hand.
// clang-format off
const std::string_view supplied_lines[] = {
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">",
    "<HTML>", "</HTML>", "<HEAD>", "</HEAD>", "<BODY>", "</BODY>", "<TITLE>", "</TITLE>",
    "<!-- Please supply a descriptive title here -->",
    "<!-- Please supply a correct e-mail address here -->",
    "<LINK REV=\"made\" HREF=\"mailto:USERNAME@HOSTNAME\">",
    "<P>", "</P>", "</LI>", "</DD>", "</DT>",
};
// clang-format on

/// Upper case without white space and double quotes (the quote repair may add one): the
/// form in which the input's tags are compared with the supplied texts.
std::string squeezed(std::string_view text) {
  std::string result;
  for (unsigned char c : text)
    if (!is_white(c) && c != '"') result += static_cast<char>(upper(c));
  return result;
}

bool is_supplied_text(std::string_view candidate) {
  const std::string key = squeezed(candidate);
  return std::any_of(std::begin(supplied_lines), std::end(supplied_lines),
                     [&](std::string_view line) { return squeezed(line) == key; });
}

/// "</P" followed by ">" or by a byte that is neither a letter nor a digit.
bool is_paragraph_end_tag(std::string_view candidate) {
  return candidate.size() >= 4 && candidate[0] == '<' && candidate[1] == '/' &&
         upper(static_cast<unsigned char>(candidate[2])) == 'P' &&
         (candidate[3] == '>' || !is_alnum(static_cast<unsigned char>(candidate[3])));
}

/// Marks, in the whole input, every "<...>" stretch (from any "<" to the first ">" after
/// it outside a quoted value, in whatever file that stands) that the program may leave
/// out. Marking more than the program drops only weakens the check; it never makes it
/// fail.
std::vector<bool> dropped_from_input(const std::string& input) {
  std::vector<bool> drop(input.size(), false);
  for (std::size_t start = 0; start < input.size(); ++start) {
    if (input[start] != '<') continue;
    const std::size_t length = tagfold::tag_end_in(std::string_view(input).substr(start));
    if (length == std::string::npos) break;
    const std::size_t end = start + length;
    const std::string_view candidate(input.data() + start, end - start + 1);
    if (is_paragraph_end_tag(candidate) || is_supplied_text(candidate))
      std::fill(drop.begin() + static_cast<std::ptrdiff_t>(start), drop.begin() + static_cast<std::ptrdiff_t>(end) + 1,
                true);
  }
  return drop;
}

/// Whether a comment or a tag is still open at the end of the output lines read so far:
/// a line inside one is the input's, whatever it holds (a tag broken at a space may go
/// on with "<BODY>" as its text). A "<!" or "<?" that no ">" follows on its line is taken
/// for a comment too: taking too many lines for one only weakens the check.
class OpenAcrossLines {
 public:
  bool open() const { return !comment_end_.empty() || in_tag_; }

  void read(std::string_view line) {
    for (std::size_t at = 0; at < line.size();) {
      if (!comment_end_.empty()) {
        const std::size_t end = line.find(comment_end_, at);
        if (end == std::string_view::npos) return;
        at = end + comment_end_.size();
        comment_end_ = {};
      } else if (in_tag_) {
        const char c = line[at++];
        if (c == '>' && tag_.open_quote() == '\0') {
          in_tag_ = false;
        } else if (c != '>') {
          tag_.step(c);
        }
      } else {
        at = begin_at(line, line.find('<', at));
      }
    }
  }

 private:
  std::string_view comment_end_;
  bool in_tag_ = false;
  tagfold::TagAttributeReader tag_;

  /// Where reading goes on after the "<" at `lt` (npos: none on the line).
  std::size_t begin_at(std::string_view line, std::size_t lt) {
    if (lt == std::string_view::npos || lt + 1 >= line.size()) return line.size();
    if (line.substr(lt, 4) == "<!--") {
      comment_end_ = "-->";
      return lt + 4;
    }
    if (line[lt + 1] == '!' || line[lt + 1] == '?') {
      comment_end_ = ">";
      return lt + 2;
    }
    const std::size_t name = line[lt + 1] == '/' ? lt + 2 : lt + 1;
    const unsigned char first = name < line.size() ? static_cast<unsigned char>(line[name]) : 0;
    if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) {
      in_tag_ = true;
      tag_ = {};
      return name;
    }
    return lt + 1;
  }
};

/// The output without its banner and without the lines the program supplies.
std::string output_kept(const std::string& output, bool banner) {
  std::size_t from = 0;
  if (banner) {
    const std::size_t blank = output.find("\r\n\r\n");
    from = blank == std::string::npos ? output.size() : blank + 4;
  }
  std::string kept;
  OpenAcrossLines open;
  while (from < output.size()) {
    std::size_t end = output.find('\n', from);
    end = end == std::string::npos ? output.size() : end + 1;
    std::string_view line(output.data() + from, end - from);
    std::string_view content = line;
    while (!content.empty() && is_white(static_cast<unsigned char>(content.front()))) content.remove_prefix(1);
    while (!content.empty() && is_white(static_cast<unsigned char>(content.back()))) content.remove_suffix(1);
    const bool supplied = !open.open() && std::find(std::begin(supplied_lines), std::end(supplied_lines), content) !=
                                              std::end(supplied_lines);
    if (!supplied) kept.append(line);
    open.read(line);
    from = end;
  }
  return kept;
}

struct Byte {
  unsigned char value;
  bool in_tag;              ///< inside a "<...>" of the output: letters compare in either case
  std::string_view either;  ///< input only: a reference across a file boundary, which
                            ///< text cuts in two and verbatim copies whole
  std::size_t offset;
};

struct Reference {
  std::string_view text;
  char character;
};
const Reference references[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};

/// Entity references of the special characters read as the characters; white space and
/// dropped stretches go. boundaries: offsets at which a new input file begins.
std::vector<Byte> comparable(const std::string& text, const std::vector<bool>* drop,
                             const std::vector<std::size_t>& boundaries, bool mark_tags) {
  std::vector<Byte> bytes;
  // A byte is in a tag if a tag that begins at any "<" before it reaches it: the output
  // copies some text that holds "<" as it stands, where a quote may open nothing.
  std::size_t tag_reaches = 0;
  auto kept = [&](std::size_t from, std::size_t n) {
    if (drop == nullptr) return true;
    for (std::size_t k = from; k < from + n; ++k)
      if ((*drop)[k]) return false;
    return true;
  };
  for (std::size_t i = 0; i < text.size();) {
    if (drop != nullptr && (*drop)[i]) {
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (mark_tags && c == '<') {
      const std::size_t end = tagfold::tag_end_in(std::string_view(text).substr(i));
      tag_reaches = std::max(tag_reaches, end == std::string_view::npos ? text.size() : i + end + 1);
    }
    const bool in_tag = i < tag_reaches;
    const Reference* reference = nullptr;
    if (c == '&') {
      for (const auto& r : references)
        if (std::string_view(text).substr(i, r.text.size()) == r.text && kept(i, r.text.size())) reference = &r;
    }
    if (reference != nullptr) {
      const bool across = std::any_of(boundaries.begin(), boundaries.end(),
                                      [&](std::size_t b) { return b > i && b < i + reference->text.size(); });
      bytes.push_back(
          {static_cast<unsigned char>(reference->character), in_tag, across ? reference->text : std::string_view(), i});
      i += reference->text.size();
      continue;
    }
    if (!is_white(c) && !is_punctuation(c)) bytes.push_back({c, in_tag, {}, i});
    ++i;
  }
  return bytes;
}

bool same(const Byte& found, unsigned char c) {
  return found.value == c || (found.in_tag && upper(found.value) == upper(c));
}

/// Whether wanted[i...] is a subsequence of found[j...]. Bytes are matched as early as
/// possible; only a reference across a file boundary can be matched two ways.
struct Matcher {
  const std::vector<Byte>& wanted;
  const std::vector<Byte>& found;
  std::size_t deepest = 0;  ///< the first input byte that could not be matched
  std::size_t deepest_output = 0;

  bool match(std::size_t i, std::size_t j) {
    for (; i < wanted.size(); ++i) {
      if (!wanted[i].either.empty()) {
        // As the character (copied whole), or as its letters after a bare "&" (cut).
        std::size_t k = j;
        while (k < found.size() && !same(found[k], wanted[i].value)) ++k;
        if (k < found.size() && match(i + 1, k + 1)) return true;
        for (unsigned char letter : wanted[i].either) {
          if (is_punctuation(letter)) continue;
          const std::size_t from = j;
          while (j < found.size() && !same(found[j], letter)) ++j;
          if (j == found.size()) return failed(i, from);
          ++j;
        }
        continue;
      }
      const std::size_t from = j;
      while (j < found.size() && !same(found[j], wanted[i].value)) ++j;
      if (j == found.size()) return failed(i, from);
      ++j;
    }
    return true;
  }

  bool failed(std::size_t i, std::size_t j) {
    if (i >= deepest) {
      deepest = i;
      deepest_output = j;
    }
    return false;
  }
};

std::string shown(const std::string& text, std::size_t offset) {
  const std::size_t from = offset < 40 ? 0 : offset - 40;
  std::string result;
  for (unsigned char c : text.substr(from, 80)) {
    if (c >= 32 && c < 127) {
      result += static_cast<char>(c);
    } else {
      static const char digits[] = "0123456789abcdef";
      result += "\\x";
      result += digits[c >> 4];
      result += digits[c & 15];
    }
  }
  return result;
}

// ---- Text copied as it stands ----

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

/// Whether the run of letters and digits at `at` is the name, in either case.
bool names(std::string_view text, std::size_t at, std::string_view upper_name) {
  std::size_t run = 0;
  while (at + run < text.size() && is_alnum(static_cast<unsigned char>(text[at + run]))) ++run;
  if (run != upper_name.size()) return false;
  for (std::size_t k = 0; k < run; ++k)
    if (upper(static_cast<unsigned char>(text[at + k])) != static_cast<unsigned char>(upper_name[k])) return false;
  return true;
}

/// The input's comments, processing instructions and SCRIPT, STYLE and TEXTAREA
/// contents, found as the program's rules find them: tokens never cross a file boundary,
/// a tag runs to its first ">" outside a quoted value, and the content of a verbatim
/// environment is no markup.
class CopiedStretches {
 public:
  CopiedStretches(std::string_view input, const std::vector<std::size_t>& boundaries)
      : input_(input), boundaries_(boundaries), first_foreign_(first_foreign_start(input)) {}

  std::vector<std::string_view> find() {
    std::vector<std::string_view> stretches;
    std::size_t i = 0;
    while ((i = input_.find('<', i)) != std::string_view::npos) i = after_angle(i, stretches);
    return stretches;
  }

 private:
  std::string_view input_;
  const std::vector<std::size_t>& boundaries_;
  /// The first "<svg" or "<math" in the input, in any case (npos: none). After one, a
  /// PRE or XMP may be SVG's or MathML's, whose content the program reads as markup.
  std::size_t first_foreign_;

  static std::size_t first_foreign_start(std::string_view input) {
    for (std::size_t at = input.find('<'); at != std::string_view::npos; at = input.find('<', at + 1))
      if (names(input, at + 1, "SVG") || names(input, at + 1, "MATH")) return at;
    return std::string_view::npos;
  }

  /// The input's file that holds offset `at`, up to its end.
  std::string_view file_to_end(std::size_t at) const {
    const auto next = std::upper_bound(boundaries_.begin(), boundaries_.end(), at);
    return input_.substr(0, next == boundaries_.end() ? input_.size() : *next);
  }

  /// Where scanning goes on after the "<" at i; inside_head_element: within the content
  /// of an element whose content may be copied as it stands, read as markup.
  std::size_t after_angle(std::size_t i, std::vector<std::string_view>& stretches,
                          bool inside_head_element = false) const {
    const std::string_view file = file_to_end(i);
    if (file.substr(i, 4) == "<!--") {
      const std::size_t end = comment_end(file, i);
      if (end != std::string_view::npos) {
        stretches.push_back(file.substr(i, end - i));
        return end;
      }
    }
    const std::size_t close = tag_end(file, i);
    if (close == std::string_view::npos) return i + 1;
    // What a browser reads as a comment, up to the first ">", is copied as it stands too.
    if (file[i + 1] == '?' || is_bogus_comment(file, i)) {
      stretches.push_back(file.substr(i, close + 1 - i));
      return close + 1;
    }
    if (!is_tag(file, i)) return i + 1;
    for (std::string_view element : {"SCRIPT", "STYLE", "TEXTAREA"}) {
      if (!names(file, i + 1, element)) continue;
      const std::size_t end_tag =
          element == "SCRIPT" ? find_script_end(file, close + 1) : find_end_tag(file, close + 1, element);
      // With no end tag, -p copies the rest of the file as it stands and reads the next
      // one afresh, where the markup read on may still be inside something: nothing more
      // is required.
      if (end_tag == std::string_view::npos) return input_.size();
      stretches.push_back(file.substr(close + 1, end_tag - close - 1));
      return tag_end(file, end_tag) + 1;
    }
    // A TITLE's content is text up to its end tag, in whatever file that stands.
    if (names(file, i + 1, "TITLE")) return after_title_end_tag(close + 1);
    for (std::string_view element : {"NOSCRIPT", "TEMPLATE", "NOFRAMES", "NOEMBED", "IFRAME"}) {
      if (!names(file, i + 1, element)) continue;
      const std::size_t end_tag = find_end_tag(file, close + 1, element);
      if (end_tag == std::string_view::npos) return input_.size();  // as above
      // Nested, the two readings below may differ: nothing more is required.
      if (inside_head_element) return input_.size();
      return after_head_element(close + 1, end_tag);
    }
    for (std::string_view environment : {"PRE", "XMP", "LISTING", "CDATA"}) {
      if (!names(file, i + 1, environment)) continue;
      if (first_foreign_ < i) return input_.size();  // the two readings may differ
      return after_verbatim(close + 1, environment);
    }
    if (names(file, i + 1, "PLAINTEXT")) return input_.size();
    return close + 1;
  }

  /// The offset of the ">" that ends the tag whose "<" is at i, or npos.
  static std::size_t tag_end(std::string_view file, std::size_t i) {
    const std::size_t end = tagfold::tag_end_in(file.substr(i));
    return end == std::string_view::npos ? end : i + end;
  }

  /// Just past the end of the comment that begins at i, as a browser ends one: "<!-->"
  /// and "<!--->" are whole, else the first "-->" or "--!>"; npos when there is none.
  static std::size_t comment_end(std::string_view file, std::size_t i) {
    if (file.substr(i, 5) == "<!-->") return i + 5;
    if (file.substr(i, 6) == "<!--->") return i + 6;
    const std::size_t dashes = file.find("-->", i + 4);
    const std::size_t bang = file.find("--!>", i + 4);
    if (bang != std::string_view::npos && (dashes == std::string_view::npos || bang < dashes)) return bang + 4;
    return dashes == std::string_view::npos ? dashes : dashes + 3;
  }

  /// Where scanning goes on after a NOSCRIPT, TEMPLATE, NOFRAMES, NOEMBED or IFRAME
  /// element whose content runs from `from` to its end tag at end_tag. The program copies
  /// it as it stands where the head's content comes next (with -p anywhere, but TEMPLATE)
  /// and reads it as markup elsewhere; nothing inside it is required, and the two readings
  /// go on alike after the end tag unless something read as markup inside runs past it:
  /// then nothing more is required at all.
  std::size_t after_head_element(std::size_t from, std::size_t end_tag) const {
    std::vector<std::string_view> inside;
    std::size_t at = from;
    for (std::size_t i; (i = input_.find('<', at)) != std::string_view::npos && i < end_tag;)
      at = after_angle(i, inside, true);
    if (at > end_tag) return input_.size();
    return tag_end(file_to_end(end_tag), end_tag) + 1;
  }

  /// Whether a tag that begins in [from, end) runs past end by its quoted values: inside
  /// SVG or MathML the content of a TITLE or PRE holds tags, which the program reads so.
  bool tag_runs_past(std::size_t from, std::size_t end) const {
    for (std::size_t lt = input_.find('<', from); lt != std::string_view::npos && lt < end;
         lt = input_.find('<', lt + 1))
      if (is_letter(static_cast<unsigned char>(input_[lt + 1])) && tag_end(file_to_end(lt), lt) > end) return true;
    return false;
  }

  /// Just past the first TITLE end tag from `from` on that stands within one file, or
  /// the end of the input. Without -p a comment in the title is one and may run past
  /// that end tag, and inside SVG or MathML the title holds tags, whose quoted values may
  /// too: after either, nothing more is required.
  std::size_t after_title_end_tag(std::size_t from) const {
    for (std::size_t at = from; (at = find_end_tag(input_, at, "TITLE")) != std::string_view::npos; ++at) {
      const std::size_t end = tag_end(input_, at) + 1;
      if (file_to_end(at).size() < end) continue;
      const std::string_view content = input_.substr(from, at - from);
      if (content.find("<!--") != std::string_view::npos || tag_runs_past(from, at)) return input_.size();
      return end;
    }
    return input_.size();
  }

  /// Whether the "<" at i begins "<!" that is no comment or declaration, or "</" before
  /// anything but a letter or ">".
  static bool is_bogus_comment(std::string_view file, std::size_t i) {
    if (i + 2 >= file.size()) return false;
    const unsigned char second = static_cast<unsigned char>(file[i + 1]);
    const unsigned char third = static_cast<unsigned char>(file[i + 2]);
    std::size_t bang = i + 1;
    if (second == '/') {
      if (third != '!') return !is_letter(third) && third != '>';
      bang = i + 2;  // "</!DOCTYPE" is a declaration, as "<!DOCTYPE" is
    } else if (second != '!') {
      return false;
    }
    if (file.substr(bang + 1, 2) == "--") return second == '/';
    std::string head(file.substr(bang + 1, 7));
    for (char& c : head) c = static_cast<char>(upper(static_cast<unsigned char>(c)));
    return head != "DOCTYPE";
  }

  /// Whether the "<" at i (with a ">" after it in its file) begins a tag, a declaration
  /// or a processing instruction rather than being a bare "<".
  static bool is_tag(std::string_view file, std::size_t i) {
    const unsigned char second = static_cast<unsigned char>(file[i + 1]);
    if (is_letter(second) || second == '#' || second == '?') return true;
    if (second == '/') return !is_digit(static_cast<unsigned char>(file[i + 2]));
    // A declaration is "<!DOCTYPE" in any case, whatever follows it.
    if (second != '!') return false;
    std::string head(file.substr(i + 2, 7));
    for (char& c : head) c = static_cast<char>(upper(static_cast<unsigned char>(c)));
    return head == "DOCTYPE";
  }

  /// The offset of "</"NAME and white space, "/" or ">" at `from` or later in the file,
  /// with a ">" after it, or npos.
  static std::size_t find_end_tag(std::string_view file, std::size_t from, std::string_view upper_name) {
    for (std::size_t at = file.find("</", from); at != std::string_view::npos; at = file.find("</", at + 1)) {
      std::size_t k = at + 2;
      std::size_t matched = 0;
      while (matched < upper_name.size() && k < file.size() &&
             upper(static_cast<unsigned char>(file[k])) == static_cast<unsigned char>(upper_name[matched])) {
        ++k;
        ++matched;
      }
      if (matched < upper_name.size() || !ends_name(file, k)) continue;
      if (tag_end(file, at) != std::string_view::npos) return at;
    }
    return std::string_view::npos;
  }

  /// The offset of the end tag that ends a script whose content begins at `from`, as a
  /// browser reads it: not inside a "<script" nested in a "<!--" stretch. (Once a script
  /// has no end, nothing more is read: none after it in its file has one either.)
  static std::size_t find_script_end(std::string_view file, std::size_t from) {
    enum class State { plain, escaped, double_escaped } state = State::plain;
    for (std::size_t i = from; i < file.size(); ++i) {
      if (state != State::plain && file.compare(i, 3, "-->") == 0) {
        state = State::plain;
        i += 2;
        continue;
      }
      if (file[i] != '<') continue;
      if (state != State::double_escaped && is_script_end_tag(file, i)) return i;
      if (state == State::plain && file.compare(i, 4, "<!--") == 0) {
        state = State::escaped;
        ++i;  // its dashes may be those of a "-->"
      } else if (state == State::escaped && names_script(file, i + 1)) {
        state = State::double_escaped;
      } else if (state == State::double_escaped && file.compare(i, 2, "</") == 0 && names_script(file, i + 2)) {
        state = State::escaped;
      }
    }
    return std::string_view::npos;
  }

  /// Whether "</script" in any case and white space, "/" or ">" stand at `at`, with a
  /// ">" after them.
  static bool is_script_end_tag(std::string_view file, std::size_t at) {
    if (file.compare(at, 2, "</") != 0 || !names(file, at + 2, "SCRIPT") || !ends_name(file, at + 8)) return false;
    return tag_end(file, at) != std::string_view::npos;
  }

  /// Whether white space, "/" or ">" stands at `at`.
  static bool ends_name(std::string_view file, std::size_t at) {
    if (at >= file.size()) return false;
    const unsigned char c = static_cast<unsigned char>(file[at]);
    return is_white(c) || c == '/' || c == '>';
  }

  /// Whether "script" in any case stands at `at`, then white space, "/" or ">".
  static bool names_script(std::string_view file, std::size_t at) {
    if (!names(file, at, "SCRIPT") || at + 6 >= file.size()) return false;
    const unsigned char delimiter = static_cast<unsigned char>(file[at + 6]);
    return is_white(delimiter) || delimiter == '/' || delimiter == '>';
  }

  /// Where the environment's content ends, as the verbatim copy reads it: across file
  /// boundaries, a "<" and up to 12 more characters at a time.
  std::size_t after_verbatim(std::size_t from, std::string_view upper_name) const {
    constexpr std::size_t sequence_length = 13;
    const std::size_t content_start = from;
    for (std::size_t lt = input_.find('<', from); lt != std::string_view::npos; lt = input_.find('<', from)) {
      if (lt + 1 == input_.size()) return input_.size();
      const unsigned char second = static_cast<unsigned char>(input_[lt + 1]);
      if (!is_letter(second) && second != '/' && second != '!' && second != '?') {
        from = lt + 1;
        continue;
      }
      std::size_t length = 2;
      while (length < sequence_length && lt + length < input_.size() && input_[lt + length - 1] != '>') ++length;
      const std::string_view sequence = input_.substr(lt, length);
      from = lt + length;
      if (sequence.size() == upper_name.size() + 3 && sequence[1] == '/' && sequence.back() == '>' &&
          names(sequence, 2, upper_name))
        return tag_runs_past(content_start, lt) ? input_.size() : from;
    }
    return input_.size();
  }
};

}  // namespace

namespace {

/// Comments, processing instructions and the content of scripts, style sheets and text
/// areas must come out byte for byte, in order.
ContentCheck copied_as_they_stand(const std::string& input, const std::vector<std::size_t>& boundaries,
                                  const std::string& output, bool banner) {
  std::size_t from = 0;
  if (banner) {
    const std::size_t blank = output.find("\r\n\r\n");
    from = blank == std::string::npos ? output.size() : blank + 4;
  }
  ContentCheck result;
  for (std::string_view stretch : CopiedStretches(input, boundaries).find()) {
    if (stretch.empty()) continue;
    const std::size_t at = std::string_view(output).find(stretch, from);
    if (at == std::string::npos) {
      const std::size_t offset = static_cast<std::size_t>(stretch.data() - input.data());
      result.passed = false;
      result.report = "input bytes " + std::to_string(offset) + " to " + std::to_string(offset + stretch.size()) +
                      " are not copied as they stand\n  input:  " + shown(input, offset) +
                      "\n  output after the last copy: " + shown(output, from + 40) + "\n";
      return result;
    }
    from = at + stretch.size();
  }
  return result;
}

}  // namespace

ContentCheck check_content(const std::vector<std::string>& input_files, const std::string& output, bool banner) {
  // The UTF-8 mark of the first input heads the output, before the banner.
  constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";
  if (!input_files.empty() && input_files[0].starts_with(utf8_mark) && output.starts_with(utf8_mark)) {
    std::vector<std::string> files = input_files;
    files[0].erase(0, utf8_mark.size());
    return check_content(files, output.substr(utf8_mark.size()), banner);
  }
  std::string input;
  std::vector<std::size_t> boundaries;
  for (const auto& file : input_files) {
    if (!input.empty()) boundaries.push_back(input.size());
    input += file;
  }
  const std::vector<bool> drop = dropped_from_input(input);
  const std::vector<Byte> wanted = comparable(input, &drop, boundaries, false);
  const std::string kept_output = output_kept(output, banner);
  const std::vector<Byte> found = comparable(kept_output, nullptr, {}, true);

  ContentCheck result;
  Matcher matcher{wanted, found};
  if (matcher.match(0, 0)) return copied_as_they_stand(input, boundaries, output, banner);
  result.passed = false;
  const std::size_t at = wanted[matcher.deepest].offset;
  const std::size_t last = matcher.deepest_output == 0 ? 0 : found[matcher.deepest_output - 1].offset;
  result.report = "input byte " + std::to_string(at) +
                  " is missing from the output\n"
                  "  input:  " +
                  shown(input, at) +
                  "\n"
                  "  output near the last match: " +
                  shown(kept_output, last) + "\n";
  return result;
}

}  // namespace tagfold_test
