// The training input of the profile-guided build (cmake/pgo.cmake): documentation pages
// of the four shapes the program mostly meets, made up from a fixed seed, and the input
// documents of the golden cases. The same bytes on every machine and every run: the
// profile, and with it the program, must not depend on where or when it is built.
//
//   training_pages CASES_FOLDER OUTPUT_FOLDER
//
// writes OUTPUT_FOLDER/pages/KIND-NN.html (a page each), OUTPUT_FOLDER/all.html (every
// page one after another, as the benchmark reads its corpus) and
// OUTPUT_FOLDER/cases/NNNN.html (each standard input and input file of tests/cases).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// A small generator of its own: the standard distributions may differ between libraries.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Advances the state by one step and returns 31 bits, 0 to 2147483647. The unsigned
  // multiplication wraps modulo 2 to the 64th, which the language defines, so the sequence is the
  // same on every platform. The shift by 33 keeps only the top bits: in a generator of this form
  // the low bits repeat after very short periods, and below takes its remainder from the lowest
  // bits of what is returned here.
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  /// 0 to n - 1.
  std::size_t below(std::size_t n) { return next() % n; }
  // True once in n draws on average. n must not be 0, since below divides by it. Each call uses up
  // one number of the sequence, whatever the answer, so adding or removing a call changes
  // everything generated after it.
  bool one_in(std::size_t n) { return below(n) == 0; }
  // Takes the array by reference so that N is deduced from the table: entries can be added without
  // a count to keep up. A vector does not fit this signature, which is why inline_text indexes its
  // markup with below instead.
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  // The whole state of the sequence. The generator is handed on by reference everywhere; a copy
  // would repeat the same numbers in two places.
  std::uint64_t state_;
};

// The vocabulary of running text, with entities, UTF-8 and numbers among the plain words. No entry
// may be empty, because Text::words looks at the first and the last character of the word it
// picked.
constexpr std::string_view words[] = {
    "the",       "a",           "of",        "to",          "and",        "in",        "is",        "for",
    "that",      "with",        "file",      "value",       "option",     "command",   "function",  "string",
    "returns",   "argument",    "table",     "column",      "index",      "message",   "program",   "variable",
    "default",   "character",   "line",      "output",      "input",      "may",       "be",        "used",
    "when",      "if",          "not",       "this",        "an",         "are",       "can",       "by",
    "which",     "each",        "name",      "type",        "list",       "set",       "new",       "first",
    "database",  "translation", "directory", "environment", "expression", "parameter", "server",    "query",
    "document",  "section",     "example",   "following",   "described",  "number",    "result",    "error",
    "shell",     "builtin",     "pattern",   "expansion",   "locale",     "catalog",   "encoding",  "module",
    "attribute", "method",      "object",    "class",       "reference",  "statement", "compiler",  "library",
    "directive", "role",        "domain",    "process",     "signal",     "buffer",    "however",   "therefore",
    "usually",   "only",        "also",      "all",         "one",        "two",       "three",     "more",
    "than",      "other",       "see",       "below",       "above",      "note",      "it",        "its",
    "from",      "as",          "or",        "on",          "at",         "into",      "without",   "between",
    "SELECT",    "NULL",        "PATH",      "LC_ALL",      "msgfmt",     "printf()",  "&lt;n&gt;", "UTF-8",
    "“quoted”",  "naïve",       "résumé",    "—",           "x86-64",     "64-bit",    "5.2.1",     "0.5%",
};
// Each entry ends in a full stop; Text::words relies on that to leave out a second one at the end
// of a sentence. In mid-sentence they give a stop after which the next word stays in lower case.
constexpr std::string_view abbreviations[] = {"e.g.", "i.e.", "etc.", "vs.", "Dr.", "a.m.", "cf.", "J."};
// Named, decimal and hexadecimal references, and last a bare ampersand with a space after it,
// which is no reference at all.
constexpr std::string_view entities[] = {"&amp;",   "&nbsp;",  "&lt;",     "&gt;",   "&quot;",   "&#8212;", "&copy;",
                                         "&ldquo;", "&rdquo;", "&eacute;", "&#182;", "&#x2014;", "& "};
// These are written unescaped into attribute values, one of them unquoted (the HREF=#@ shape of
// hand_written), so an entry must hold no space, quote or markup character.
constexpr std::string_view identifiers[] = {"msgid",        "gettext", "pg_dump",  "COPY",    "spi_exec", "gsapi_init",
                                            "sqlite3_open", "argv",    "ENOENT",   "os.path", "__init__", "max_len",
                                            "buffer_size",  "LANG",    "ngettext", "VACUUM"};
// Raw source text, not escaped: code_block either escapes it token by token or copies it as it
// stands, in which case the line with the P tags becomes real markup inside the PRE. The empty
// entry gives a blank line.
constexpr std::string_view code_lines[] = {"int main(int argc, char **argv)",
                                           "{",
                                           "    return 0;",
                                           "}",
                                           "SELECT * FROM t WHERE a < 10;",
                                           "  if (x > 0 && y != NULL) {",
                                           "    printf(\"%d\\n\", x);",
                                           "$ msgfmt -o de.mo de.po",
                                           "\tcase 'a': break;",
                                           "for i in range(10):",
                                           "    print(i)",
                                           "#include <stdio.h>",
                                           "",
                                           "    <p>markup & text</p>",
                                           "export LC_ALL=C"};

/// Words for running text: sentences of words with now and then an abbreviation, an
/// entity or a bare character, and the inline markup of the page's kind.
class Text {
 public:
  // Keeps references only, so the generator and the string must outlive the object. The page
  // functions append to the same string between calls, and the order of the calls is therefore the
  // order of the text on the page.
  Text(Random& random, std::string& out) : random_(random), out_(out) {}

  // Appends count words as one or more sentences, with no space before the first or after the
  // last, so that callers can put tags directly against them. A count of 0 appends nothing.
  void words(std::size_t count) {
    bool start = true;
    for (std::size_t i = 0; i < count; ++i) {
      // The separator goes before every word but the first: a line break once in nine, else two
      // spaces once in 25, else one. The text thus arrives with uneven line lengths and doubled
      // spaces.
      if (i > 0) out_ += random_.one_in(9) ? "\n" : (random_.one_in(25) ? "  " : " ");
      // The table needs the leading colons, because inside the class the plain name words means
      // this method.
      std::string word(random_.one_in(30) ? random_.pick(abbreviations) : random_.pick(::words));
      // An entity replaces the word already drawn instead of being drawn in its place, so the
      // numbers for that word are used up all the same.
      if (random_.one_in(40)) word = random_.pick(entities);
      // Only an ASCII small letter is raised. Entities start with an ampersand and the quoted word
      // with a byte of a UTF-8 sequence, so neither is altered. The test is on plain character
      // ranges and does not depend on the locale.
      if (start && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
      out_ += word;
      start = false;
      // The last word closes its sentence in every case, which means that each call ends in
      // punctuation; elsewhere a sentence ends after one word in twelve on average. For the last
      // word the right-hand side is not evaluated and no number is drawn.
      if (i + 1 == count || random_.one_in(12)) {
        // A word that already ends in a full stop gets no further mark. Otherwise the mark is a
        // question mark in 1 of 8 cases, a colon in 7 of 48 and a full stop in the remaining 35 of
        // 48.
        if (word.back() != '.') out_ += random_.one_in(8) ? "?" : (random_.one_in(6) ? ":" : ".");
        start = true;
      } else if (random_.one_in(10)) {
        out_ += random_.one_in(3) ? ";" : ",";
      }
    }
  }

  /// A paragraph's text with inline markup, from the page's own set of shapes.
  void inline_text(std::size_t count, const std::vector<std::string_view>& markup) {
    // Counts the plain words still to write; the words inside the markup are extra. With a count
    // of 20, a first run of 9 leaves 11, and if 12 is drawn next the run is cut to 11 and the text
    // ends there.
    std::size_t left = count;
    while (left > 0) {
      // Runs are 3 to 12 words long, the last one cut to what is left. As n is at least 1 while
      // words are left, the loop comes to an end.
      std::size_t n = std::min(left, 3 + random_.below(10));
      words(n);
      left -= n;
      // Leaving before the markup is written makes the text end with a run of words and its
      // punctuation, never with a shape and a trailing space. The test for an empty list also
      // keeps below from being called with 0.
      if (left == 0 || markup.empty()) break;
      out_ += ' ';
      // A shape is its text with "@" where a word goes.
      std::string_view word = random_.pick(identifiers);
      // One identifier fills every place of the shape, so a link and its text agree: with argv
      // drawn, <a href="@.html">@</a> becomes <a href="argv.html">argv</a>. A shape without a
      // place, such as <br>, is copied unchanged.
      for (char c : markup[random_.below(markup.size())]) {
        if (c == '@') {
          out_ += word;
        } else {
          out_ += c;
        }
      }
      out_ += random_.one_in(5) ? ", " : " ";
    }
  }

 private:
  Random& random_;
  std::string& out_;
};

// Appends 2 to 13 lines of code, each ended by a line break; the caller writes the PRE around
// them. Only sphinx asks for the highlighted form.
void code_block(Random& random, std::string& out, bool highlighted) {
  std::size_t lines = 2 + random.below(12);
  for (std::size_t i = 0; i < lines; ++i) {
    std::string_view line = random.pick(code_lines);
    if (highlighted) {
      // Every token in a SPAN of its class, as a highlighter writes it.
      constexpr std::string_view classes[] = {"k", "n", "p", "o", "s", "mi", "nf", "kt", "w"};
      // Splits the line at each single space. Leading spaces therefore give empty tokens: for "
      // print(i)" the loop writes four times an empty SPAN followed by a white-space SPAN, then
      // the SPAN holding print(i). The class is drawn at random and says nothing about the token.
      std::size_t start = 0;
      while (start < line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        out += "<span class=\"";
        out += random.pick(classes);
        out += "\">";
        // The code lines are raw text, so markup characters are replaced here one by one;
        // otherwise a line such as the #include would open a tag inside the SPAN.
        for (char c : line.substr(start, end - start)) {
          if (c == '<')
            out += "&lt;";
          else if (c == '>')
            out += "&gt;";
          else if (c == '&')
            out += "&amp;";
          else if (c == '"')
            out += "&quot;";
          else
            out += c;
        }
        out += "</span>";
        // Written only where a space was really found. After the last token end equals the length
        // of the line and nothing follows it.
        if (end < line.size()) out += "<span class=\"w\"> </span>";
        // Steps over the space. After the last token this is one past the length, which ends the
        // loop; an empty line never enters it.
        start = end + 1;
      }
    } else {
      // Copied without escaping, so that bare less-than signs and ampersands reach the page as
      // they are.
      out += line;
    }
    out += '\n';
  }
}

std::string number(std::size_t n) { return std::to_string(n); }

// ---- The four kinds of page ----

/// Written by hand (or by an old tool): HTML 4, tags in either case, end tags left out.
std::string hand_written(Random& random, std::size_t size) {
  std::string out;
  Text text(random, out);
  // The inline shapes of this kind of page: "@" marks where inline_text puts an identifier, and
  // some shapes have two such places. The views point at string literals, so they stay valid for
  // as long as the program runs.
  const std::vector<std::string_view> markup = {"<b>@</b>",
                                                "<i>@</i>",
                                                "<code>@</code>",
                                                "<a href=\"@.html\">@</a>",
                                                "<em>@</em>",
                                                "<A HREF=#@>@</A>",
                                                "<strong>@</strong>",
                                                "<tt>@</tt>",
                                                "<br>",
                                                "<img src=\"@.gif\" alt=\"@\">",
                                                "<kbd>@</kbd>"};
  out += random.one_in(2) ? "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n" : "";
  out += "<html>\n<head>\n<title>";
  text.words(3 + random.below(5));
  out += "</title>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n";
  out += "<link rev=\"made\" href=\"mailto:docs@example.invalid\">\n";
  if (random.one_in(2)) out += "<style>\nbody { margin: 1em }\npre { background: #eee }\n</style>\n";
  out += "</head>\n<body bgcolor=white>\n<div class=\"nav\">\n<ul>\n";
  // The number of entries is drawn once, in the loop's initialiser, and is 3 to 8. Drawn in the
  // condition it would change with every turn. The other lists and tables follow the same pattern.
  for (std::size_t i = 0, n = 3 + random.below(6); i < n; ++i) {
    out += "<li><a href=\"page" + number(i) + ".html\">";
    text.words(1 + random.below(3));
    // The LI is left open on purpose of the page kind: its end tag is optional in HTML, and the
    // next LI or the end of the list closes it.
    out += "</a>\n";
  }
  out += "</ul>\n</div>\n";
  if (random.one_in(3)) out += "<script>\nfunction toggle(n) { if (n < 2 && n > 0) return; }\n</script>\n";
  // The size is a lower bound. It is looked at only between blocks, so the page runs over it by
  // part of the last block and by the closing lines, and no block is ever cut off in the middle.
  while (out.size() < size) {
    // Seven of the ten values have a block of their own; the remaining three fall to the default,
    // so about three blocks in ten are paragraphs.
    switch (random.below(10)) {
      case 0: {
        // Drawn once and kept, so that the start tags and the end tags of one heading are in the
        // same case and of the same level.
        const bool lower = random.one_in(2);
        out += lower ? "<h2><a name=\"s" : "<H3><A NAME=\"s";
        // The length of the page so far serves as a number for the anchor. It only grows, so no
        // two headings of a page get the same name, and no counter is needed.
        out += number(out.size()) + "\">";
        text.words(2 + random.below(6));
        out += lower ? "</a></h2>\n" : "</A></H3>\n";
        break;
      }
      case 1:
        out += "<pre>\n";
        code_block(random, out, false);
        out += "</pre>\n";
        break;
      case 2:
        out += "<table border=1>\n";
        for (std::size_t r = 0, rows = 2 + random.below(6); r < rows; ++r) {
          out += "<tr>";
          for (std::size_t c = 0; c < 3; ++c) {
            out += r == 0 ? "<th>" : "<td>";
            text.words(1 + random.below(4));
            // About half of the cells go without their end tag; the rows never get one. The first
            // row is made of header cells and the end tag, where written, matches.
            out += random.one_in(2) ? "" : (r == 0 ? "</th>" : "</td>");
          }
          out += "\n";
        }
        out += "</table>\n";
        break;
      case 3: {
        // One draw decides both the start and the end tag of the list, which must agree.
        const bool ordered = random.one_in(2);
        out += ordered ? "<ol>\n" : "<ul>\n";
        for (std::size_t i = 0, n = 2 + random.below(6); i < n; ++i) {
          out += "<li>";
          text.inline_text(4 + random.below(20), markup);
          out += random.one_in(3) ? "</li>\n" : "\n";
        }
        out += ordered ? "</ol>\n" : "</ul>\n";
        break;
      }
      case 4:
        out += "<dl>\n";
        for (std::size_t i = 0, n = 2 + random.below(4); i < n; ++i) {
          out += "<dt><code>";
          out += random.pick(identifiers);
          out += "</code>\n<dd>";
          text.inline_text(8 + random.below(30), markup);
          out += "\n";
        }
        out += "</dl>\n";
        break;
      case 5: out += random.one_in(2) ? "<hr>\n" : "<!-- a comment -->\n"; break;
      case 6:
        out += "<blockquote>";
        text.words(10 + random.below(30));
        out += "</blockquote>\n";
        break;
      default:
        out += random.one_in(3) ? "<P>" : "<p>";
        text.inline_text(20 + random.below(80), markup);
        out += random.one_in(2) ? "</p>\n\n" : "\n";
    }
  }
  out += "</body>\n</html>\n";
  return out;
}

/// As Texinfo's HTML output: a navigation table, chapters, examples, menus and indexes;
/// every fourth page one of the stubs that only send the reader on.
std::string texinfo(Random& random, std::size_t size) {
  std::string out;
  Text text(random, out);
  const std::vector<std::string_view> markup = {"<code>@</code>",
                                                "<samp>@</samp>",
                                                "<var>@</var>",
                                                "<a href=\"gettext_@.html#SEC1\">@</a>",
                                                "&lsquo;<tt>@</tt>&rsquo;",
                                                "<em>@</em>",
                                                "<strong class=\"emph\">@</strong>",
                                                "<kbd>@</kbd>"};
  out +=
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
      "\"http://www.w3.org/TR/html4/loose.dtd\">\n<html>\n"
      "<!-- Created by GNU Texinfo 6.8, https://www.gnu.org/software/texinfo/ -->\n<head>\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n<title>";
  text.words(4);
  out +=
      "</title>\n\n<meta name=\"Generator\" content=\"makeinfo\">\n<style type=\"text/css\">\n<!--\n"
      "a.summary-letter {text-decoration: none}\npre.display {font-family: inherit}\n"
      "span.roman {font-family: initial; font-weight: normal}\n-->\n</style>\n";
  // A chance of one in four for each page, not every fourth page in turn. The stub returns before
  // the block loop, so the wanted size has no effect on it and the page stays much shorter than
  // its kind's figure.
  if (random.one_in(4)) {
    out +=
        "<meta http-equiv=\"Refresh\" content=\"0; url=Node.html#XREF\">\n</head>\n\n<body lang=\"en\">\n"
        "<p>The node you are looking for is at <a href=\"Node.html#XREF\">";
    out += random.pick(identifiers);
    out += "</a>.</p>\n</body>\n";
    return out;
  }
  out +=
      "</head>\n\n<body lang=\"en\" bgcolor=\"#FFFFFF\" text=\"#000000\" link=\"#0000FF\">\n"
      "<table cellpadding=\"1\" cellspacing=\"1\" border=\"0\">\n";
  for (std::string_view label : {" &lt; ", " &gt; ", " Up ", "Top", "Contents", "Index"}) {
    out += "<tr><td valign=\"middle\" align=\"left\">[<a href=\"node.html#SEC1\" title=\"Next\">";
    out += label;
    out += "</a>]</td>\n";
  }
  out += "</tr></table>\n<hr>\n<a name=\"SEC1\"></a>\n<h2 class=\"chapter\">";
  text.words(3 + random.below(4));
  out += "</h2>\n\n";
  while (out.size() < size) {
    // Six kinds of block with one value each; the other three of the nine values give paragraphs.
    switch (random.below(9)) {
      case 0:
        out += "<div class=\"example\">\n<pre class=\"example\">";
        code_block(random, out, false);
        out += "</pre></div>\n\n";
        break;
      case 1:
        out += "<table class=\"menu\" border=\"0\" cellspacing=\"0\">\n";
        for (std::size_t i = 0, n = 2 + random.below(6); i < n; ++i) {
          out += "<tr><td align=\"left\" valign=\"top\">&bull; <a href=\"#SEC" + number(i) + "\" accesskey=\"" +
                 number(i) + "\">";
          text.words(2);
          out += "</a>:</td><td>&nbsp;&nbsp;</td><td align=\"left\" valign=\"top\">";
          text.words(3 + random.below(6));
          out += "\n</td></tr>\n";
        }
        out += "</table>\n\n";
        break;
      case 2:
        out += "<dl compact=\"compact\">\n";
        for (std::size_t i = 0, n = 1 + random.below(4); i < n; ++i) {
          out += "<dt><code>--";
          out += random.pick(identifiers);
          out += "=<var>file</var></code></dt>\n<dd><a name=\"index-" + number(i) + "\"></a>\n<p>";
          text.inline_text(10 + random.below(40), markup);
          out += "\n</p></dd>\n";
        }
        out += "</dl>\n\n";
        break;
      case 3:
        out += "<hr>\n<a name=\"SEC" + number(out.size()) + "\"></a>\n<h3 class=\"section\">" +
               number(random.below(20)) + "." + number(random.below(9)) + " ";
        text.words(2 + random.below(5));
        out += "</h3>\n\n";
        break;
      case 4:
        out += "<ul>\n";
        for (std::size_t i = 0, n = 2 + random.below(5); i < n; ++i) {
          out += "<li> ";
          text.inline_text(5 + random.below(25), markup);
          out += "\n\n</li>";
        }
        out += "</ul>\n\n";
        break;
      case 5:
        out += "<table border=\"0\" class=\"index-cp\">\n<tr><td></td><th align=\"left\">Index Entry</th></tr>\n";
        for (std::size_t i = 0, n = 3 + random.below(10); i < n; ++i) {
          out += "<tr><td></td><td valign=\"top\"><a href=\"gettext_2.html#IDX" + number(i) + "\"><code>";
          out += random.pick(identifiers);
          out += "<span class=\"roman\">, environment variable</span></code></a></td></tr>\n";
        }
        out += "</table>\n";
        break;
      default:
        out += "<p>";
        text.inline_text(15 + random.below(70), markup);
        out += "\n</p>\n";
    }
  }
  out +=
      "<hr>\n<p>\n <font size=\"-1\">\n  This document was generated using <a href=\"#\"><em>texi2html</em></a>.\n"
      " </font>\n <br>\n\n</p>\n</body>\n</html>\n";
  return out;
}

/// As DocBook's XSL stylesheets write XHTML: long lines of nested DIVs, classes on every
/// element, empty elements closed with "/>".
std::string docbook(Random& random, std::size_t size) {
  std::string out;
  Text text(random, out);
  const std::vector<std::string_view> markup = {"<code class=\"literal\">@</code>",
                                                "<em class=\"replaceable\"><code>@</code></em>",
                                                "<code class=\"filename\">@</code>",
                                                "<a class=\"xref\" href=\"@.html\" title=\"@\">Section 1</a>",
                                                "<span class=\"command\"><strong>@</strong></span>",
                                                "<code class=\"function\">@</code>",
                                                "<a id=\"id-1.6\" class=\"indexterm\"></a>",
                                                "<span class=\"emphasis\"><em>@</em></span>"};
  // The page is written with hardly a line break: the header runs on in one line, and breaks come
  // mainly from the text itself and from code blocks.
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!DOCTYPE html PUBLIC "
      "\"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"Content-Type\" "
      "content=\"text/html; charset=UTF-8\" /><title>";
  text.words(4);
  out +=
      "</title><link rel=\"stylesheet\" type=\"text/css\" href=\"stylesheet.css\" /><meta name=\"generator\" "
      "content=\"DocBook XSL Stylesheets\" /></head><body><div class=\"navheader\"><table width=\"100%\" "
      "summary=\"Navigation header\"><tr><th colspan=\"3\" align=\"center\">";
  text.words(3);
  out +=
      "</th></tr><tr><td width=\"20%\" align=\"left\"><a accesskey=\"p\" href=\"prev.html\">Prev</a> </td>"
      "<th width=\"60%\" align=\"center\">Chapter 21</th><td width=\"20%\" align=\"right\"> <a accesskey=\"n\" "
      "href=\"next.html\">Next</a></td></tr></table><hr /></div><div class=\"sect1\" id=\"AUTH\"><div "
      "class=\"titlepage\"><div><div><h2 class=\"title\" style=\"clear: both\">";
  text.words(4);
  out += "</h2></div></div></div>";
  while (out.size() < size) {
    // Six of the eight values have their own block and the other two give paragraphs, a quarter of
    // the blocks.
    switch (random.below(8)) {
      case 0:
        out += "<pre class=\"programlisting\">";
        code_block(random, out, false);
        out += "</pre>";
        break;
      case 1:
        out += "<div class=\"variablelist\"><dl class=\"variablelist\">";
        for (std::size_t i = 0, n = 1 + random.below(5); i < n; ++i) {
          out += "<dt><span class=\"term\"><code class=\"literal\">";
          out += random.pick(identifiers);
          out += "</code></span></dt><dd><p>\n        ";
          text.inline_text(10 + random.below(40), markup);
          out += "\n       </p></dd>";
        }
        out += "</dl></div>";
        break;
      case 2:
        out += "<div class=\"table\" id=\"T1\"><p class=\"title\"><strong>Table 1. ";
        text.words(3);
        out +=
            "</strong></p><div class=\"table-contents\"><table class=\"table\" border=\"1\"><colgroup><col "
            "/><col /></colgroup><thead><tr><th>Name</th><th>Description</th></tr></thead><tbody>";
        for (std::size_t i = 0, n = 2 + random.below(8); i < n; ++i) {
          out += "<tr><td><code class=\"literal\">";
          out += random.pick(identifiers);
          out += "</code></td><td>";
          text.words(3 + random.below(12));
          out += "</td></tr>";
        }
        out += "</tbody></table></div></div><br class=\"table-break\" />";
        break;
      case 3:
        out += "<div class=\"note\"><h3 class=\"title\">Note</h3><p>\n    ";
        text.inline_text(10 + random.below(30), markup);
        out += "\n   </p></div>";
        break;
      case 4:
        // Closes the section that is open and opens the next, which stays open after its title.
        // Exactly one section DIV is therefore open between blocks, starting with the sect1 of the
        // header, and the first end tag of the footer closes the last one. A block added to this
        // switch must leave that count as it found it.
        out += "</div><div class=\"sect2\" id=\"S" + number(out.size()) +
               "\"><div class=\"titlepage\"><div><div><h3 class=\"title\">";
        text.words(3);
        out += "</h3></div></div></div>";
        break;
      case 5:
        out += "<div class=\"itemizedlist\"><ul class=\"itemizedlist\" style=\"list-style-type: disc; \">";
        for (std::size_t i = 0, n = 2 + random.below(5); i < n; ++i) {
          out += "<li class=\"listitem\"><p>\n      ";
          text.inline_text(5 + random.below(25), markup);
          out += "\n     </p></li>";
        }
        out += "</ul></div>";
        break;
      default:
        out += "<p>\n   ";
        text.inline_text(20 + random.below(80), markup);
        out += "\n  </p>";
    }
  }
  out +=
      "</div><div class=\"navfooter\"><hr /><table width=\"100%\" summary=\"Navigation footer\"><tr><td "
      "width=\"40%\" align=\"left\"><a accesskey=\"p\" href=\"prev.html\">Prev</a> </td><td width=\"20%\" "
      "align=\"center\"><a accesskey=\"h\" href=\"index.html\">Home</a></td></tr></table></div></body></html>";
  return out;
}

/// As Sphinx writes HTML5: scripts and style sheets in the head, sections, highlighted
/// code in SPANs of one token each, API descriptions, a sidebar with a search form.
std::string sphinx(Random& random, std::size_t size) {
  std::string out;
  Text text(random, out);
  const std::vector<std::string_view> markup = {
      "<code class=\"docutils literal notranslate\"><span class=\"pre\">@</span></code>",
      "<a class=\"reference internal\" href=\"#@\"><span class=\"std std-ref\">@</span></a>",
      "<a class=\"reference external\" href=\"https://example.org/@\">@</a>",
      "<em>@</em>",
      "<strong>@</strong>",
      "<a class=\"reference internal\" href=\"api.html#@\" title=\"@\"><code class=\"xref py py-func docutils "
      "literal notranslate\"><span class=\"pre\">@()</span></code></a>"};
  out +=
      "\n<!DOCTYPE html>\n\n<html lang=\"en\">\n  <head>\n    <meta charset=\"utf-8\" />\n    <meta "
      "name=\"viewport\" content=\"width=device-width, initial-scale=1.0\" />\n\n    <title>";
  text.words(3);
  out += " &#8212; documentation</title>\n";
  for (std::string_view sheet : {"pygments", "basic", "alabaster"}) {
    out += "    <link rel=\"stylesheet\" type=\"text/css\" href=\"../_static/";
    out += sheet;
    out += ".css\" />\n";
  }
  for (std::string_view script : {"documentation_options", "jquery", "doctools", "sphinx_highlight"}) {
    out += "    <script src=\"../_static/";
    out += script;
    out += ".js\"></script>\n";
  }
  out +=
      "  </head><body>\n<div class=\"related\" role=\"navigation\" aria-label=\"related navigation\">\n"
      "  <h3>Navigation</h3>\n  <ul>\n    <li class=\"right\" style=\"margin-right: 10px\">\n"
      "      <a href=\"../genindex.html\" title=\"General Index\" accesskey=\"I\">index</a></li>\n"
      "    <li class=\"nav-item nav-item-0\"><a href=\"../index.html\">Docs</a> &#187;</li>\n  </ul>\n</div>\n"
      "<div class=\"document\">\n  <div class=\"documentwrapper\">\n    <div class=\"bodywrapper\">\n"
      "      <div class=\"body\" role=\"main\">\n\n  <section id=\"top\">\n<h1>";
  text.words(3);
  out += "<a class=\"headerlink\" href=\"#top\" title=\"Permalink to this heading\">&#182;</a></h1>\n";
  while (out.size() < size) {
    switch (random.below(9)) {
      case 0:
        // The only code written in highlighted form: many short SPANs on a line inside a PRE,
        // where white space counts.
        out += "<div class=\"highlight-python3 notranslate\"><div class=\"highlight\"><pre><span></span>";
        code_block(random, out, true);
        out += "</pre></div>\n</div>\n";
        break;
      case 1:
        out += "<dl class=\"py function\">\n<dt class=\"sig sig-object py\" id=\"f" + number(out.size()) +
               "\">\n<span class=\"sig-name descname\"><span class=\"pre\">";
        out += random.pick(identifiers);
        out +=
            "</span></span><span class=\"sig-paren\">(</span><em class=\"sig-param\"><span class=\"n\">"
            "<span class=\"pre\">path</span></span></em><span class=\"sig-paren\">)</span>"
            "<a class=\"headerlink\" href=\"#f\" title=\"Permalink to this definition\">&#182;</a></dt>\n<dd><p>";
        text.inline_text(10 + random.below(50), markup);
        out += "</p>\n</dd></dl>\n\n";
        break;
      case 2:
        // As with the DIVs of docbook, one SECTION is open at any time: this closes it and opens
        // another, the header opens the first and the footer begins by closing the last.
        out += "</section>\n<section id=\"s" + number(out.size()) + "\">\n<h2>";
        text.words(2 + random.below(4));
        out += "<a class=\"headerlink\" href=\"#s\" title=\"Permalink to this heading\">&#182;</a></h2>\n";
        break;
      case 3:
        out += "<ul class=\"simple\">\n";
        for (std::size_t i = 0, n = 2 + random.below(6); i < n; ++i) {
          out += "<li><p>";
          text.inline_text(4 + random.below(20), markup);
          out += "</p></li>\n";
        }
        out += "</ul>\n";
        break;
      case 4:
        out += "<div class=\"admonition note\">\n<p class=\"admonition-title\">Note</p>\n<p>";
        text.inline_text(10 + random.below(30), markup);
        out += "</p>\n</div>\n";
        break;
      case 5:
        out += "<table class=\"docutils align-default\">\n<tbody>\n";
        for (std::size_t i = 0, n = 2 + random.below(6); i < n; ++i) {
          out += "<tr class=\"row-odd\"><td><p><code class=\"docutils literal notranslate\"><span class=\"pre\">";
          out += random.pick(identifiers);
          out += "</span></code></p></td>\n<td><p>";
          text.words(3 + random.below(10));
          out += "</p></td>\n</tr>\n";
        }
        out += "</tbody>\n</table>\n";
        break;
      default:
        out += "<p>";
        text.inline_text(20 + random.below(90), markup);
        out += "</p>\n";
    }
  }
  out +=
      "</section>\n\n\n          </div>\n        </div>\n      </div>\n"
      "      <div class=\"sphinxsidebar\" role=\"navigation\" aria-label=\"main navigation\">\n"
      "<div id=\"searchbox\" style=\"display: none\" role=\"search\">\n  <h3 id=\"searchlabel\">Quick search</h3>\n"
      "    <form class=\"search\" action=\"../search.html\" method=\"get\">\n"
      "      <input type=\"text\" name=\"q\" aria-labelledby=\"searchlabel\" autocomplete=\"off\" />\n"
      "      <input type=\"submit\" value=\"Go\" />\n    </form>\n</div>\n"
      "<script>document.getElementById('searchbox').style.display = \"block\"</script>\n"
      "      </div>\n      <div class=\"clearer\"></div>\n    </div>\n"
      "    <div class=\"footer\">\n      &#169; Copyright 2026.\n    </div>\n  </body>\n</html>";
  return out;
}

// ---- The inputs of the golden cases ----

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // A character that is no hexadecimal digit counts as 0 and is not reported.
  return 0;
}

/// One line of an input section with its escapes resolved (tests/cases/README.md).
std::string decode_line(const std::string& line) {
  std::string out;
  // Whether the line gets a line break of its own at the end. It is cleared by \c, and by \n as
  // the last thing on the line.
  bool line_end = true;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // An ordinary character is copied, and so is a backslash at the very end of the line, which
    // has nothing after it to escape.
    if (line[i] != '\\' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    switch (char e = line[++i]) {
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n':
        out += '\n';
        // A \n that ends the line stands for the line's own break: "ab\n" gives one line break,
        // not two, while "a\nb" gives one after the a and one after the b.
        if (i + 1 == line.size()) line_end = false;
        break;
      // Appended as a single character, so the zero byte becomes part of the string and does not
      // end it.
      case '0': out += '\0'; break;
      case 'f': out += '\f'; break;
      case 'v': out += '\v'; break;
      case 'c': line_end = false; break;
      case 'x':
        // Needs both digits on the line. In "\x41" the x is at index 1 and 3 is below the length
        // of 4, so 4 * 16 + 1 = 65, the letter A, is written. With fewer than two characters left
        // nothing is written and the line ends there.
        if (i + 2 < line.size()) out += static_cast<char>(hex_digit(line[i + 1]) * 16 + hex_digit(line[i + 2]));
        i += 2;
        break;
      // A character with no meaning of its own stands for itself, so a doubled backslash gives
      // one.
      default: out += e;
    }
  }
  if (line_end) out += '\n';
  return out;
}

/// Every standard input and input file of the case files, in file and case order.
std::vector<std::string> case_inputs(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  // A directory is listed in no particular order. Sorting the paths fixes the order of the inputs
  // and with it the numbers main gives them.
  std::sort(files.begin(), files.end());
  std::vector<std::string> inputs;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::vector<std::string> lines;
    bool input = false;
    // Closes the section read so far: drops the blank lines at its end, decodes the rest into one
    // input if it was an input section, and empties the list for the next. A section with nothing
    // but blank lines gives no input.
    auto finish = [&] {
      while (!lines.empty() && lines.back().empty()) lines.pop_back();
      if (input && !lines.empty()) {
        std::string text;
        for (const std::string& l : lines) text += decode_line(l);
        inputs.push_back(text);
      }
      lines.clear();
    };
    while (std::getline(in, line)) {
      // Any of these three beginnings ends a section, even in the middle of an input, so an input
      // line cannot start with them literally.
      if (line.rfind("=== ", 0) == 0 || line.rfind("--- ", 0) == 0 || line.rfind("args:", 0) == 0) {
        // Has to come before the flag is set anew, because finish judges the lines collected so
        // far by the old value.
        finish();
        // The standard input heading must match to the last character, while the file heading is
        // followed by a name. All other headings clear the flag, and their lines are passed over.
        input = line == "--- stdin" || line.rfind("--- file ", 0) == 0;
      } else if (input) {
        lines.push_back(line);
      }
    }
    // The last section has no heading after it to close it.
    finish();
  }
  return inputs;
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // The flush brings out errors that would otherwise stay in the buffer until the destructor,
  // which reports nothing. A file that could not be opened also ends up here, since the stream is
  // then already in a failed state.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: training_pages CASES_FOLDER OUTPUT_FOLDER\n";
    return 2;
  }
  try {
    const fs::path output = argv[2];
    // Deletes the whole output folder with all it holds, so that no page of an earlier run is left
    // among the new ones. The case folder is read only later and must not lie inside it.
    fs::remove_all(output);
    fs::create_directories(output / "pages");
    fs::create_directories(output / "cases");

    // Sizes in the proportions of the documentation the benchmark reads, a twentieth of it.
    struct Kind {
      const char* name;
      // Appends blocks until the given size is reached and returns the finished page; all four
      // page functions share this signature.
      std::string (*page)(Random&, std::size_t);
      std::size_t pages;
      // The average size aimed at, in bytes, from which main draws the size of each page.
      std::size_t page_size;
    };
    const Kind kinds[] = {{"hand-written", hand_written, 20, 32000},
                          {"texinfo", texinfo, 60, 6000},
                          {"docbook", docbook, 40, 20000},
                          {"sphinx", sphinx, 12, 80000}};
    // One generator serves all pages in turn. A change to any table, chance or block alters not
    // only its own kind of page but every page made after it.
    Random random(20261225);
    std::string all;
    for (const Kind& kind : kinds) {
      for (std::size_t i = 0; i < kind.pages; ++i) {
        // The size asked for runs from a quarter of the figure to just under one and three
        // quarters, and averages about the figure itself: for 32000 it is 8000 plus 0 to 47999.
        std::string page = kind.page(random, kind.page_size / 4 + random.below(kind.page_size * 3 / 2));
        char name[64];
        std::snprintf(name, sizeof name, "%s-%02zu.html", kind.name, i);
        write_file(output / "pages" / name, page);
        all += page;
      }
    }
    write_file(output / "all.html", all);

    // Numbers the inputs straight through all the case files, starting at 0000, so a new case in
    // an early file moves the names of all later ones.
    std::size_t n = 0;
    for (const std::string& input : case_inputs(argv[1])) {
      char name[32];
      std::snprintf(name, sizeof name, "%04zu.html", n++);
      write_file(output / "cases" / name, input);
    }
    std::cout << "training input: " << all.size() << " bytes of pages, " << n << " case inputs\n";
  } catch (const std::exception& e) {
    // Errors of the file system library and those thrown by write_file both arrive here. What was
    // written before the error stays in the folder, and status 1 tells the caller that the input
    // is incomplete.
    std::cerr << "training_pages: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
