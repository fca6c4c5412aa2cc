// The input side drops what the program never writes again (paragraph end tags of the
// input, bare paragraph start tags that may be withdrawn as empty, the skeleton tags
// that the output side leaves out); the output side drops the banner and the lines the
// program supplies. Both sides then read entity references of the four special
// characters as the characters themselves and lose their white space and punctuation.
// Inside a tag of the output, letters compare without regard to case.
#include "content_check.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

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
/// it) that the program may leave out. Marking more than the program drops only weakens
/// the check; it never makes it fail.
std::vector<bool> dropped_from_input(const std::string& input) {
  std::vector<bool> drop(input.size(), false);
  for (std::size_t start = 0; start < input.size(); ++start) {
    if (input[start] != '<') continue;
    const std::size_t end = input.find('>', start);
    if (end == std::string::npos) break;
    const std::string_view candidate(input.data() + start, end - start + 1);
    if (is_paragraph_end_tag(candidate) || is_supplied_text(candidate))
      std::fill(drop.begin() + static_cast<std::ptrdiff_t>(start), drop.begin() + static_cast<std::ptrdiff_t>(end) + 1,
                true);
  }
  return drop;
}

/// The output without its banner and without the lines the program supplies.
std::string output_kept(const std::string& output, bool banner) {
  std::size_t from = 0;
  if (banner) {
    const std::size_t blank = output.find("\r\n\r\n");
    from = blank == std::string::npos ? output.size() : blank + 4;
  }
  std::string kept;
  while (from < output.size()) {
    std::size_t end = output.find('\n', from);
    end = end == std::string::npos ? output.size() : end + 1;
    std::string_view line(output.data() + from, end - from);
    std::string_view content = line;
    while (!content.empty() && is_white(static_cast<unsigned char>(content.front()))) content.remove_prefix(1);
    while (!content.empty() && is_white(static_cast<unsigned char>(content.back()))) content.remove_suffix(1);
    const bool supplied =
        std::find(std::begin(supplied_lines), std::end(supplied_lines), content) != std::end(supplied_lines);
    if (!supplied) kept.append(line);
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
  bool in_tag = false;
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
    if (mark_tags && c == '<') in_tag = true;
    if (mark_tags && c == '>') in_tag = false;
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

}  // namespace

ContentCheck check_content(const std::vector<std::string>& input_files, const std::string& output, bool banner) {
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
  if (matcher.match(0, 0)) return result;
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
