// Hostile and faulty inputs through the real program: huge tokens, deep nesting, odd
// bytes and line ends, unreadable input and unwritable output. Every input is made here.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "content_check.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

using tagfold_test::Invocation;
using tagfold_test::Output;
using tagfold_test::read_whole_file;
using tagfold_test::Result;
using tagfold_test::run_program;
using tagfold_test::same_text;
using tagfold_test::skeleton_head;
using tagfold_test::skeleton_tail;

const std::string nesting_warning = "non-zero <TAG> ... </TAG> nesting level at end-of-file\n";

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

Result run_on(const std::string& input, std::vector<std::string> arguments = {"-n"}) {
  Invocation run;
  run.arguments = std::move(arguments);
  run.standard_input = input;
  return run_program(run);
}

/// The leading spaces of every output line.
std::vector<std::size_t> indentations(const std::string& output) {
  std::vector<std::size_t> result;
  std::size_t from = 0;
  while (from < output.size()) {
    std::size_t end = output.find('\n', from);
    if (end == std::string::npos) end = output.size();
    std::size_t spaces = 0;
    while (from + spaces < end && output[from + spaces] == ' ') ++spaces;
    result.push_back(spaces);
    from = end + 1;
  }
  return result;
}

std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

// ---- Tokens far larger than the input buffer ----

TEST(HugeTokens, TwentyMegabyteTagIsMatchedWhole) {
  const std::string value(20 << 20, 'v');
  const Result r = run_on("<a title=" + value + ">x</a>");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  // One token: the attribute, too long for the line, goes whole onto a continuation
  // line one level deeper.
  EXPECT_NE(r.output.find("\r\n        <A\r\n            TITLE=" + value + ">\r\n"), std::string::npos);
  // The buffer grows to hold the token, not much beyond it.
  EXPECT_LT(r.max_rss_kb, 8 * 20 * 1024) << "kB at most";
}

TEST(HugeTokens, TwentyMegabyteCommentIsCopiedByteForByte) {
  std::string body = repeated("Some  comment\ttext -- with\r\nline ends\n", (20 << 20) / 38);
  const std::string comment = "<!--" + body + "-->";
  const Result r = run_on(comment + "\nafter");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  // A comment supplies nothing: it stands first, as it came.
  EXPECT_TRUE(r.output.starts_with(comment + "\r\n"));
  EXPECT_NE(r.output.find("        after\r\n"), std::string::npos);
  EXPECT_LT(r.max_rss_kb, 8 * 20 * 1024) << "kB at most";
}

TEST(HugeTokens, MegabyteOfTagStartsWithoutCloseFinishes) {
  // Each "<" waits for a ">" that never comes, gives up, and is written as "&lt;".
  const std::size_t times = (1 << 20) / 2;
  const Result r = run_on(repeated("<a", times));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  ASSERT_TRUE(r.output.starts_with(skeleton_head));
  ASSERT_TRUE(r.output.ends_with(skeleton_tail));
  // Every token is a word of its own, so the text is filled between tokens.
  const std::string body =
      r.output.substr(skeleton_head.size(), r.output.size() - skeleton_head.size() - skeleton_tail.size());
  std::string joined;
  std::size_t longest = 0;
  for (std::size_t from = 0; from < body.size();) {
    const std::size_t end = body.find("\r\n", from);
    ASSERT_NE(end, std::string::npos);
    ASSERT_EQ(body.substr(from, 8), "        ");
    longest = std::max(longest, end - from);
    joined += body.substr(from + 8, end - from - 8);
    from = end + 2;
  }
  EXPECT_TRUE(same_text(repeated("&lt;a", times), joined));
  EXPECT_LE(longest, 72u);
}

TEST(HugeTokens, EndOfFileHeldInOnePieceOnlyWhenShort) {
  // With -p a tag, "<?" or "<!" that the file ends inside is held with the rest of the
  // file: up to 64 KiB of it; a longer rest stays text, as without -p, and nothing of it
  // is held (written as text, it cannot have been).
  for (const std::string start : {"<a href=", "<?pi "}) {
    SCOPED_TRACE(start);
    const std::string megabyte = repeated("y ", 1 << 19);
    const Result long_rest = run_on("<p>x " + start + megabyte, {"-n", "-p"});
    EXPECT_EQ(long_rest.status, 0);
    EXPECT_NE(long_rest.output.find("x &lt;"), std::string::npos);
    const Result short_rest = run_on("<p>x " + start + repeated("y ", 1000), {"-n", "-p"});
    EXPECT_EQ(short_rest.output.find("&lt;"), std::string::npos);
  }
}

TEST(HugeTokens, TenMegabyteLineWithoutSpaceStaysOneLine) {
  const std::string word(10 << 20, 'w');
  const Result r = run_on("before " + word + " after");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  // A word is never split: it stands whole on a line of its own.
  EXPECT_TRUE(same_text(skeleton_head + "        before\r\n        " + word + "\r\n        after\r\n" + skeleton_tail,
                        r.output));
}

// ---- Searches past the bytes held ----

// A tag, comment or script whose end is far ahead is searched for past the bytes held
// when standard input is a file; a pipe is read as it goes. Both must give the same.
struct FarInput {
  const char* what;
  std::string text;
  bool preserve_too = true;  ///< run with -p as well
};

/// `before`, then `filler` repeated to `end_at` bytes in all, then `end` and `after`:
/// the end's place is the same in each run, so that a sweep puts it across a block
/// boundary of the search.
std::string ending_at(std::size_t end_at, const std::string& before, const std::string& filler, const std::string& end,
                      const std::string& after) {
  std::string text = before;
  while (text.size() < end_at) text += filler;
  text.resize(end_at);
  return text + end + after;
}

std::vector<FarInput> far_inputs() {
  std::vector<FarInput> inputs = {
      {"comment starts without end", repeated("<!--", 100000) + "<p>after"},
      {"script starts without end tag", repeated("<script>", 40000) + "</script x>after"},
      {"tag starts without close", repeated("<a\n", 100000) + "after"},
      {"style with partial end tags", "<style>" + repeated("</styl</style\n\t", 20000) + "after"},
      {"comment ended far ahead, then more without end",
       "<!--" + repeated("x- -\n", 60000) + "-->" + repeated("<!--", 30000)},
  };
  // The search past the bytes held begins once 64 KiB are held (72 KiB, as the reads
  // fall) and reads 64 KiB blocks: ends across its first block boundary, at 136 KiB,
  // and spread over the next block.
  const std::string block_ends[] = {"-->", "</ScRiPt \n>", ">"};
  for (std::size_t end_at = 139248; end_at <= 139268; ++end_at) {
    inputs.push_back({"comment end", ending_at(end_at, "<!--", "x->-", block_ends[0], "after<!--"), false});
    inputs.push_back({"script end tag", ending_at(end_at, "<script>", "</scrip<x", block_ends[1], "after"), false});
    inputs.push_back({"close angle", ending_at(end_at, "<a", " b\n", block_ends[2], "after"), false});
  }
  for (std::size_t end_at = 139264 - 4096; end_at < 220000; end_at += 4999)
    inputs.push_back({"script end tag", ending_at(end_at, "<script>", "</script", block_ends[1], "after"), false});
  return inputs;
}

TEST(FarSearch, FileAndPipeGiveTheSame) {
  for (const FarInput& input : far_inputs()) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-n"}, {"-n", "-p"}}) {
      if (options.size() > 1 && !input.preserve_too) continue;
      Invocation from_file;
      from_file.arguments = options;
      from_file.standard_input = input.text;
      Invocation through_pipe = from_file;
      through_pipe.standard_input_through_pipe = true;
      const Result file = run_program(from_file);
      const Result pipe = run_program(through_pipe);
      EXPECT_EQ(file.status, pipe.status) << input.what << ", " << input.text.size() << " bytes";
      EXPECT_EQ(file.errors, pipe.errors) << input.what << ", " << input.text.size() << " bytes";
      EXPECT_TRUE(same_text(file.output, pipe.output)) << input.what << ", " << input.text.size() << " bytes";
    }
  }
}

TEST(FarSearch, NextFileForgetsWhatTheLastFileLacked) {
  // The first file has no ">" at all; in the second, the ">" stands beyond the bytes held.
  const std::string value(100000, 'v');
  Invocation run;
  run.arguments = {"-n", "first.html", "second.html"};
  run.files = {{"first.html", repeated("<a", 40000)}, {"second.html", "<b title=" + value + ">text</b>"}};
  const Result r = run_program(run);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("TITLE=" + value + ">"), std::string::npos);
}

// ---- Deep nesting ----

TEST(DeepNesting, MillionBlockquotesKeepIndentationCapped) {
  const std::size_t depth = 1000000;
  const Result r = run_on(repeated("<blockquote>", depth) + "deep text");
  EXPECT_EQ(r.status, 0);
  // The only report is the nesting level, and it comes last.
  EXPECT_EQ(r.errors, ":1:" + nesting_warning);
  EXPECT_EQ(count_of(r.output, "<BLOCKQUOTE>\r\n"), depth);
  const auto columns = indentations(r.output);
  EXPECT_LE(*std::max_element(columns.begin(), columns.end()), 72u - 16u);
  EXPECT_NE(r.output.find("\r\n" + std::string(56, ' ') + "deep text\r\n"), std::string::npos);
  EXPECT_TRUE(r.output.ends_with(std::string(56, ' ') + "</BODY>\r\n" + std::string(56, ' ') + "</HTML>\r\n"));
}

TEST(DeepNesting, HundredThousandListsEndAtTheEleventh) {
  const Result r = run_on(repeated("<ul>\n", 100000) + "<li>item\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors,
            ":11:list nesting too deep: rebuild program with larger MAXLISTNEST\n"
            ":11:" +
                nesting_warning);
  // Ten lists were written, the eleventh not; the document is still completed.
  EXPECT_EQ(count_of(r.output, "<UL>"), 10u);
  EXPECT_TRUE(r.output.starts_with(skeleton_head));
  // The skeleton is closed from where the lists left the level (capped at 56 columns).
  EXPECT_TRUE(r.output.ends_with(std::string(56, ' ') + "</BODY>\r\n" + std::string(56, ' ') + "</HTML>\r\n"));
}

// ---- Bytes and line ends ----

TEST(Bytes, RandomBytesWithNulsLoseNothing) {
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string input;
  for (int i = 0; i < (256 << 10); ++i) input += static_cast<char>(byte(random));
  ASSERT_NE(input.find('\0'), std::string::npos);
  const Result r = run_on(input);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  const auto check = tagfold_test::check_content({input}, r.output, false);
  EXPECT_TRUE(check.passed) << check.report;
}

TEST(Bytes, NulBytesAreOrdinary) {
  const std::string input("ab\0cd <pre>x\0y</pre>", 20);
  const Result r = run_on(input);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find(std::string("ab\0cd", 5)), std::string::npos);
  EXPECT_NE(r.output.find(std::string("<PRE>x\0y</PRE>\r\n", 16)), std::string::npos);
}

TEST(Bytes, EightBitAndUtf8TextPassUnchanged) {
  const std::string latin1 = "caf\xe9 na\xefve \xff\x80";
  const std::string utf8 = "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80";
  const Result r = run_on(latin1 + " " + utf8 + " <img alt=\"\xe9\xc3\xa9\">\n<pre>\xe9\xc3\xa9</pre>\n<!-- \xe9 -->");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_NE(r.output.find("        " + latin1 + " " + utf8 + "\r\n"), std::string::npos);
  EXPECT_NE(r.output.find("<IMG ALT=\"\xe9\xc3\xa9\">"), std::string::npos);
  EXPECT_NE(r.output.find("<PRE>\xe9\xc3\xa9</PRE>\r\n"), std::string::npos);
  EXPECT_NE(r.output.find("<!-- \xe9 -->\r\n"), std::string::npos);
}

TEST(LineEnds, CarriageReturnsAndMixedLineEnds) {
  struct Case {
    const char* name;
    std::string input;
    std::string body;  ///< what stands between the skeleton's head and tail
  };
  const Case cases[] = {
      // A carriage return is white space between words, never a line end.
      {"CR only", "one\rtwo\r\rthree\r", "        one two  three\r\n"},
      {"CR LF", "one\r\ntwo\r\n\r\nthree\r\n", "        one two\r\n\r\n        three\r\n"},
      {"mixed", "a\nb\r\nc\rd\n\r\n\r\re\n\n\nf", "        a b c d\r\n\r\n        e\r\n\r\n        f\r\n"},
      // Verbatim text keeps its line ends as they came.
      {"verbatim", "<pre>a\rb\r\nc\n</pre>", "<PRE>a\rb\r\nc\n</PRE>\r\n"},
  };
  for (const auto& c : cases) {
    const Result r = run_on(c.input);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.errors, "") << c.name;
    EXPECT_EQ(r.output, skeleton_head + c.body + skeleton_tail) << c.name;
  }
}

// ---- Faulty input and output ----

TEST(Faults, DirectoryAsInputFileFailsTheRead) {
  Invocation run;
  run.arguments = {"adir", "later.html"};
  run.folders = {"adir"};
  run.files = {{"later.html", "never read"}};
  const Result r = run_program(run);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "input in flex scanner failed\n");
  // The output still held in the buffers (the banner) is lost.
  EXPECT_EQ(r.output, "");
}

TEST(Faults, FileThatCannotBeOpenedCountsAsError) {
  Invocation run;
  run.arguments = {"-n", "missing.html", "present.html"};
  run.files = {{"present.html", "text"}};
  const Result r = run_program(run);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.output, skeleton_head + "        text\r\n" + skeleton_tail);
}

TEST(Faults, StandardInputClosed) {
  Invocation run;
  run.arguments = {"-n"};
  run.close_standard_input = true;
  Result r = run_program(run);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "input in flex scanner failed\n");
  EXPECT_EQ(r.output, "");

  // --check on standard input that cannot be read cannot tell.
  run.arguments = {"--check"};
  r = run_program(run);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "tagfold: standard input: Bad file descriptor\n");

  // A named file is still read, whatever descriptor it is opened on.
  run.arguments = {"-n", "page.html"};
  run.files = {{"page.html", "text"}};
  r = run_program(run);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.output, skeleton_head + "        text\r\n" + skeleton_tail);
}

TEST(Faults, StandardOutputFullIsOneLineAndStatusTwo) {
  for (std::size_t size : {std::size_t{4}, std::size_t{2} << 20}) {
    Invocation run;
    run.standard_input = repeated("word ", size / 5 + 1);
    run.output = Output::DevFull;
    const Result r = run_program(run);
    EXPECT_EQ(r.status, 2) << size;
    EXPECT_EQ(r.errors, "tagfold: error writing standard output: No space left on device\n") << size;
  }
  // The names --check lists, too.
  Invocation check;
  check.arguments = {"--check", "a.html", "b.html"};
  check.files = {{"a.html", "<p>a"}, {"b.html", "<p>b"}};
  check.output = Output::DevFull;
  const Result r = run_program(check);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "tagfold: error writing standard output: No space left on device\n");
}

TEST(Faults, StandardOutputPipeClosedEarlyDoesNotHang) {
  Invocation run;
  run.standard_input = repeated("<p>Some words of text.\n", 100000);
  run.output = Output::PipeClosedEarly;
  // As a filter usually is: ended by the broken pipe.
  Result r = run_program(run);
  EXPECT_TRUE(r.signal == SIGPIPE || r.status == 2) << r.signal << " " << r.status;

  // With the signal ignored, the failed write is reported once.
  run.ignore_sigpipe = true;
  r = run_program(run);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "tagfold: error writing standard output: Broken pipe\n");
}

// ---- Reports ----

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

/// Each line a TITLE after the first, with text tk that names its input line k: every
/// line makes one warning that begins ":k:", and the output is several blocks long.
std::string extra_titles(int lines) {
  std::string input = "<title>t0</title>";
  for (int k = 1; k <= lines; ++k)
    input += "<title>t" + std::to_string(k) + "x " + repeated("some words of a line ", 12) + "</title>\n";
  return input;
}

TEST(Reports, InOneStreamNoneComesAfterOutputMadeLater) {
  // Reports are held and written in one piece, but never after output that the run made
  // after them: a report of input line k precedes the output of every later line.
  const std::string input = extra_titles(1500);
  Invocation run;
  run.arguments = {"-n"};
  run.standard_input = input;
  const Result apart = run_program(run);
  run.output = Output::FileWithErrors;
  const Result together = run_program(run);
  ASSERT_GT(apart.output.size(), std::size_t{4} << 16);  // several output blocks
  ASSERT_EQ(count_of(apart.errors, "\n"), 1500u);

  std::string output, errors;
  long latest_line_shown = 0;  // the highest k of any tk already in the output
  const std::string& both = together.output;
  for (std::size_t at = 0; at < both.size();) {
    // A report starts with ":" and a line number (the output holds no such pair), and is
    // one whole line; it may stand inside an output line, where one output block ends.
    const bool report = both[at] == ':' && at + 1 < both.size() && is_digit(both[at + 1]);
    if (report) {
      const std::size_t end = both.find('\n', at);
      ASSERT_NE(end, std::string::npos);
      const long line = std::stol(both.substr(at + 1));
      EXPECT_GE(line, latest_line_shown) << "report of line " << line << " after output of line " << latest_line_shown;
      errors += both.substr(at, end + 1 - at);
      at = end + 1;
      continue;
    }
    output += both[at];
    if (both[at] == 't' && at + 1 < both.size() && is_digit(both[at + 1]))
      latest_line_shown = std::max(latest_line_shown, std::stol(both.substr(at + 1)));
    ++at;
  }
  EXPECT_TRUE(same_text(apart.output, output));
  EXPECT_TRUE(same_text(apart.errors, errors));
}

TEST(Reports, PipeThatWaitsSeesWhatIsFoundSoFar) {
  // Standard input through a pipe that stays open: the warnings of what has come so far
  // are written before the program waits for more.
  int to_program[2], from_errors[2];
  ASSERT_EQ(pipe(to_program), 0);
  ASSERT_EQ(pipe(from_errors), 0);
  const int null = open("/dev/null", O_WRONLY);
  const tagfold_test::TemporaryFolder folder("tagfold-waits");
  const pid_t child = tagfold_test::start_program(folder.path(), {"-n"}, {to_program[0], null, from_errors[1]});
  close(to_program[0]);
  close(from_errors[1]);
  close(null);
  const std::string line = "<title>a</title><title>b</title>\n";
  ASSERT_EQ(write(to_program[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  std::string errors;
  const std::string expected = ":1:illegal extra <TITLE> tag\n";
  // A generous bound: only a program that holds the reports until its input ends misses it.
  for (int waited = 0; errors.size() < expected.size() && waited < 100; ++waited) {
    pollfd ready{from_errors[0], POLLIN, 0};
    if (poll(&ready, 1, 100) != 1) continue;
    char some[256];
    const ssize_t n = read(from_errors[0], some, sizeof some);
    if (n <= 0) break;
    errors.append(some, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(errors, expected);
  close(to_program[1]);
  EXPECT_EQ(tagfold_test::wait_for_program(child).status, 0);
  close(from_errors[0]);
}

// ---- Nothing of the input is lost ----

std::vector<fs::path> documents_in(const fs::path& folder) {
  std::vector<fs::path> paths;
  if (!fs::is_directory(folder)) return paths;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

/// The documents in the folders that TAGFOLD_FUZZ_CORPUS names, separated by ":", such as
/// a grown fuzz corpus (build-fuzz/corpus); CI names the examples and the fuzz seeds.
std::vector<fs::path> fuzz_corpus(const char* folders) {
  std::vector<fs::path> documents;
  std::string_view rest = folders;
  while (!rest.empty()) {
    const std::size_t colon = std::min(rest.find(':'), rest.size());
    for (fs::path& document : documents_in(std::string(rest.substr(0, colon))))
      documents.push_back(std::move(document));
    rest.remove_prefix(std::min(colon + 1, rest.size()));
  }
  return documents;
}

void expect_nothing_lost(const std::vector<fs::path>& documents) {
  const std::vector<std::vector<std::string>> option_sets = {
      {}, {"-n", "-w", "16"}, {"-i", "0", "-w", "256"}, {"-p"}, {"-n", "-p", "-w", "16"}};
  for (const auto& path : documents) {
    const std::string input = read_whole_file(path);
    for (const auto& options : option_sets) {
      Invocation run;
      run.arguments = options;
      run.arguments.push_back("page.html");
      run.files = {{"page.html", input}};
      const Result r = run_program(run);
      const bool banner = std::find(options.begin(), options.end(), "-n") == options.end();
      std::string shown_options;
      for (const auto& o : options) shown_options += o + " ";
      if (r.errors.find("list nesting too deep") != std::string::npos || r.status == 2) continue;
      // UTF-16 and UTF-32 are copied through as they stand.
      if (r.errors.find("input is UTF-16 (or UTF-32)") != std::string::npos) {
        EXPECT_EQ(input, r.output) << path;
        continue;
      }
      const auto check = tagfold_test::check_content({input}, r.output, banner);
      EXPECT_TRUE(check.passed) << path << " with " << shown_options << "\n" << check.report;
    }
  }
}

TEST(ContentCheck, ExamplesLoseNothing) {
  const auto documents = documents_in(TAGFOLD_EXAMPLES_DIR);
  ASSERT_FALSE(documents.empty());
  expect_nothing_lost(documents);
}

TEST(ContentCheck, FuzzSeedsLoseNothing) {
  const auto documents = documents_in(TAGFOLD_SEEDS_DIR);
  ASSERT_FALSE(documents.empty());
  expect_nothing_lost(documents);
}

// ---- With -p the output settles: formatted again, it comes back the same ----

/// The output with the banner's date line blanked: two runs need not share a clock.
std::string without_date(std::string output) {
  const std::size_t on = output.find("<!-- on ");
  const std::size_t end = on == std::string::npos ? on : output.find("-->", on);
  if (end != std::string::npos) output.erase(on, end - on);
  return output;
}

Result format_page(const std::vector<std::string>& options, const std::string& page) {
  Invocation run;
  run.arguments = options;
  run.arguments.push_back("page.html");
  run.files = {{"page.html", page}};
  return run_program(run);
}

void expect_output_settles(const std::vector<fs::path>& documents) {
  const std::vector<std::vector<std::string>> option_sets = {
      {"-p"}, {"-n", "-p"}, {"-n", "-p", "-w", "16"}, {"-n", "-p", "-l", "-w", "40", "-i", "2"}, {"-p", "-i", "0"}};
  for (const auto& path : documents) {
    const std::string input = read_whole_file(path);
    for (const auto& options : option_sets) {
      const Result first = format_page(options, input);
      if (first.status == 2) continue;
      const Result second = format_page(options, first.output);
      std::string shown_options;
      for (const auto& o : options) shown_options += o + " ";
      EXPECT_TRUE(same_text(without_date(first.output), without_date(second.output)))
          << path << " with " << shown_options;
    }
  }
}

TEST(Settling, ExamplesSettle) {
  const auto documents = documents_in(TAGFOLD_EXAMPLES_DIR);
  ASSERT_FALSE(documents.empty());
  expect_output_settles(documents);
}

TEST(Settling, FuzzSeedsSettle) {
  const auto documents = documents_in(TAGFOLD_SEEDS_DIR);
  ASSERT_FALSE(documents.empty());
  expect_output_settles(documents);
}

// A corpus named by TAGFOLD_FUZZ_CORPUS must hold documents: a folder misspelt would
// otherwise check nothing and pass.
TEST(Settling, FuzzCorpusSettles) {
  const char* corpus = std::getenv("TAGFOLD_FUZZ_CORPUS");
  if (corpus == nullptr) GTEST_SKIP() << "TAGFOLD_FUZZ_CORPUS not set";
  const auto documents = fuzz_corpus(corpus);
  ASSERT_FALSE(documents.empty()) << "no documents in " << corpus;
  expect_output_settles(documents);
}

TEST(ContentCheck, FuzzCorpusLosesNothing) {
  const char* corpus = std::getenv("TAGFOLD_FUZZ_CORPUS");
  if (corpus == nullptr) GTEST_SKIP() << "TAGFOLD_FUZZ_CORPUS not set";
  const auto documents = fuzz_corpus(corpus);
  ASSERT_FALSE(documents.empty()) << "no documents in " << corpus;
  expect_nothing_lost(documents);
}

TEST(ContentCheck, NoticesLostAndReorderedText) {
  const std::string input = "<p>one two &amp; <b>three</b>";
  const Result r = run_on(input);
  ASSERT_TRUE(tagfold_test::check_content({input}, r.output, false).passed);
  std::string lost = r.output;
  lost.erase(lost.find("two"), 3);
  EXPECT_FALSE(tagfold_test::check_content({input}, lost, false).passed);
  std::string entity_lost = r.output;
  entity_lost.erase(entity_lost.find("&amp;"), 5);
  EXPECT_FALSE(tagfold_test::check_content({input}, entity_lost, false).passed);
  EXPECT_FALSE(tagfold_test::check_content({"three one two &amp;"}, r.output, false).passed);
}

TEST(ContentCheck, ReadsTheFirstInputsUtf8MarkAtTheHeadOfTheOutput) {
  // Before the banner, which the check passes over; a byte of the mark in the text
  // after it must not stand in for the mark.
  const std::string input = "\xEF\xBB\xBF<p>na\xEFve";
  for (const bool banner : {true, false}) {
    const Result r = run_on(input, banner ? std::vector<std::string>{} : std::vector<std::string>{"-n"});
    EXPECT_TRUE(tagfold_test::check_content({input}, r.output, banner).passed) << banner;
  }
}

TEST(ContentCheck, NoticesScriptsCommentsAndTextAreasNotCopiedAsTheyStand) {
  const std::string input =
      "<p>x <script>if (a < b) f(\"y\");</script> <!-- a  > b --> <?pi  x?>\n"
      "<style>p > a {}</style><pre>i<10</pre><!--  after  --><textarea>a  b\n  c</textarea>";
  const Result r = run_on(input);
  ASSERT_TRUE(tagfold_test::check_content({input}, r.output, false).passed) << r.output;
  // Each change keeps every non-blank byte in order, so only the byte-for-byte part fails.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{"a < b", "a &lt; b"},
                                                                                 {"a  > b", "a > b"},
                                                                                 {"<?pi  x?>", "<?pi x?>"},
                                                                                 {"p > a", "p  > a"},
                                                                                 {"<!--  after  -->", "<!-- after -->"},
                                                                                 {"a  b\n  c", "a b c"}}) {
    std::string changed = r.output;
    const std::size_t at = changed.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    changed.replace(at, from.size(), to);
    EXPECT_FALSE(tagfold_test::check_content({input}, changed, false).passed) << to;
  }
  // Cut into two files, neither the comment nor the script is one any more.
  const std::size_t cut = input.find("if (a");
  const std::vector<std::string> files = {input.substr(0, cut), input.substr(cut)};
  Invocation run;
  run.arguments = {"-n", "a.html", "b.html"};
  run.files = {{"a.html", files[0]}, {"b.html", files[1]}};
  const Result split = run_program(run);
  EXPECT_TRUE(tagfold_test::check_content(files, split.output, false).passed) << split.output;
}

TEST(ContentCheck, TakesNoscriptAndTemplateEitherWay) {
  // Copied as they stand in the head, read as markup in the body, where a TEXTAREA inside
  // runs past the end tag.
  for (const std::string input :
       {"<noscript><!--</noscript>--><p>x", "<p><template><textarea>a</template><style>b</textarea>c</style>"}) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-n"}, {"-n", "-p"}}) {
      const Result r = run_on(input, options);
      EXPECT_TRUE(tagfold_test::check_content({input}, r.output, false).passed) << input << "\n" << r.output;
    }
  }
}

}  // namespace
