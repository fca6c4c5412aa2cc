// The shared test support: temporary folders, the first difference of two texts, and the
// real program run by fork and exec.
#include "test_support.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace tagfold_test {

namespace fs = std::filesystem;

// Line ends are spelled out as \r\n and files are read in binary mode, so a comparison with these
// texts is exact to the byte. The extern declarations in the header give the constants external
// linkage; const alone would keep them private to this file.
const std::string skeleton_head =
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\r\n"
    "\r\n"
    "<HTML>\r\n"
    "    <HEAD>\r\n"
    "        <TITLE>\r\n"
    "            <!-- Please supply a descriptive title here -->\r\n"
    "        </TITLE>\r\n"
    "        <!-- Please supply a correct e-mail address here -->\r\n"
    "        <LINK REV=\"made\" HREF=\"mailto:USERNAME@HOSTNAME\">\r\n"
    "    </HEAD>\r\n"
    "    <BODY>\r\n";
const std::string preserving_skeleton_head =
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\r\n"
    "\r\n"
    "<HTML>\r\n"
    "    <HEAD>\r\n"
    "        <!-- Please supply a descriptive title here -->\r\n"
    "        <TITLE>\r\n"
    "        </TITLE>\r\n"
    "        <!-- Please supply a correct e-mail address here -->\r\n"
    "        <LINK REV=\"made\" HREF=\"mailto:USERNAME@HOSTNAME\">\r\n"
    "    </HEAD>\r\n"
    "    <BODY>\r\n";
const std::string skeleton_tail = "    </BODY>\r\n</HTML>\r\n";

// A file that cannot be opened reads as an empty string, so a caller cannot tell a missing file
// from an empty one.
std::string read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held. The parent folder must exist already; the stream's destructor
// flushes and closes the file before the return.
void write_whole_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
  // temp_directory_path() is $TMPDIR, or /tmp when it is not set.
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer, and
  // afterwards pattern holds the real name.
  if (mkdtemp(pattern.data()) == nullptr)
    throw fs::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  // The overload that takes an error code does not throw on a failed removal; an exception leaving
  // a destructor would end the whole test process.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void append_visible(std::string& out, unsigned char c) {
  if (c == '\n') {
    out += "\\n";
  } else if (c == '\r') {
    out += "\\r";
  } else if (c == '\t') {
    out += "\\t";
  } else if (c < 32 || c == 127) {
    char escape[8];
    // At most four characters and the terminating zero: byte 27 becomes \x1b.
    std::snprintf(escape, sizeof escape, "\\x%02x", c);
    out += escape;
  } else {
    out += static_cast<char>(c);
  }
}

namespace {

/// Up to `width` bytes of `text` around `at`, within its line, with control bytes escaped.
std::string stretch_around(std::string_view text, std::size_t at, std::size_t width = 60) {
  // Without a newline before at, rfind gives npos and adding 1 wraps to 0, the start of the text.
  // Zero is handled apart because at - 1 would wrap and search the whole text.
  const std::size_t line_start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
  std::size_t line_end = text.find('\n', at);
  line_end = line_end == std::string_view::npos ? text.size() : line_end + 1;
  // The window opens half its width before at but never before the line. With at 100 and width 60,
  // a line starting at 0 is shown from 70 to 130 with dots in front; one starting at 90 is shown
  // from 90 without them.
  const std::size_t from = std::max(line_start, at < width / 2 ? 0 : at - width / 2);
  const std::size_t to = std::min(line_end, from + width);
  std::string shown = from > line_start ? "..." : "";
  for (unsigned char c : text.substr(from, to - from)) append_visible(shown, c);
  if (to < line_end) shown += "...";
  return shown;
}

}  // namespace

testing::AssertionResult same_text(std::string_view expected, std::string_view actual) {
  if (expected == actual) return testing::AssertionSuccess();
  // With both ends given, mismatch stops at the end of the shorter text. If one text is the
  // beginning of the other, at is the shorter length, still a valid position in both.
  const auto [differs, ignored] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const std::size_t at = static_cast<std::size_t>(differs - expected.begin());
  const std::string_view before = expected.substr(0, at);
  const std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
  const std::size_t line_start = at == 0 ? 0 : before.rfind('\n') + 1;
  return testing::AssertionFailure() << "the texts (" << expected.size() << " and " << actual.size()
                                     << " bytes) first differ at line " << line << ", column " << at - line_start + 1
                                     << " (byte " << at << ")\n  expected: " << stretch_around(expected, at)
                                     << "\n  actual:   " << stretch_around(actual, at);
}

namespace {

/// What the child does to its streams before the program starts, beyond taking them.
struct ChildSetup {
  bool close_standard_input = false;
  bool standard_input_through_pipe = false;
  bool ignore_sigpipe = false;
};

/// In the child: standard input becomes a pipe that a process of its own fills from
/// the file standard input was.
void pipe_standard_input() {
  int ends[2];
  if (pipe(ends) != 0) _exit(127);
  if (fork() == 0) {
    // Were the feeding process to keep the read end, its writes could block forever once the
    // program had stopped reading.
    close(ends[0]);
    char block[65536];
    ssize_t n;
    while ((n = read(0, block, sizeof block)) > 0)
      if (write(ends[1], block, static_cast<std::size_t>(n)) != n) _exit(1);
    _exit(0);
  }
  // The process that becomes the program must not hold the write end, or it would never see the
  // end of its own input.
  close(ends[1]);
  dup2(ends[0], 0);
  close(ends[0]);
}

pid_t start(const fs::path& folder, const std::vector<std::string>& arguments, const Streams& streams,
            const ChildSetup& setup) {
  std::vector<std::string> words = {"tagfold"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of words, so words must be complete before this point and
  // unchanged until execv.
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child != 0) return child;
  if (chdir(folder.c_str()) != 0) _exit(127);
  // The copies are made in the order 0, 1, 2, so a later source must not be a number that an
  // earlier copy has already replaced.
  if (dup2(streams.input, 0) < 0 || dup2(streams.output, 1) < 0 || dup2(streams.errors, 2) < 0) _exit(127);
  // Must come after the copies, which need the originals, and before the input pipe is made. It
  // also drops the test's read end of an output pipe; holding that, the program would never notice
  // that its reader had gone.
  close_range(3, ~0u, 0);
  if (setup.close_standard_input) close(0);
  if (setup.standard_input_through_pipe) pipe_standard_input();
  // An ignored signal stays ignored across execv, so the default is set explicitly rather than
  // inherited from whatever started the tests.
  signal(SIGPIPE, setup.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  execv(TAGFOLD_PROGRAM, argv.data());
  // Reached only if execv fails; the test then sees exit status 127.
  _exit(127);
}

int open_for_child(const fs::path& path, int flags) { return open(path.c_str(), flags, 0600); }

/// The descriptor standard output goes to, and for a pipe the end the test reads.
struct OutputTarget {
  int program_end = -1;
  int test_end = -1;
};

OutputTarget open_output(const fs::path& folder, Output output) {
  switch (output) {
    case Output::File:
    // test_end keeps its -1, which tells run_program that there is no pipe to read.
    case Output::FileWithErrors: return {open_for_child(folder / ".stdout", O_WRONLY | O_CREAT | O_TRUNC)};
    case Output::DevFull: return {open_for_child("/dev/full", O_WRONLY)};
    case Output::PipeClosedEarly: {
      int ends[2] = {-1, -1};
      if (pipe(ends) != 0) ADD_FAILURE() << "pipe";
      return {ends[1], ends[0]};
    }
  }
  return {};
}

}  // namespace

pid_t start_program(const fs::path& folder, const std::vector<std::string>& arguments, const Streams& streams) {
  return start(folder, arguments, streams, {});
}

Result wait_for_program(pid_t program) {
  int wait_status = 0;
  rusage usage{};
  wait4(program, &wait_status, 0, &usage);
  // The status starts at -1 and stays so when a signal ended the program.
  Result result;
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  result.max_rss_kb = usage.ru_maxrss;
  return result;
}

Result run_program(const Invocation& run) {
  const TemporaryFolder temporary("tagfold-run");
  const fs::path& folder = temporary.path();
  for (const auto& [name, text] : run.files) {
    fs::create_directories((folder / name).parent_path());
    write_whole_file(folder / name, text);
  }
  for (const auto& name : run.folders) fs::create_directories(folder / name);
  write_whole_file(folder / ".stdin", run.standard_input);

  const int in = open_for_child(folder / ".stdin", O_RDONLY);
  const int err = open_for_child(folder / ".stderr", O_WRONLY | O_CREAT | O_TRUNC);
  const OutputTarget out = open_output(folder, run.output);
  if (in < 0 || err < 0 || out.program_end < 0) ADD_FAILURE() << "cannot open the program's streams";
  // Sharing one descriptor means sharing one file offset, so output and errors follow each other;
  // two separate openings would overwrite one another. The .stderr file then stays empty.
  const Streams streams{in, out.program_end, run.output == Output::FileWithErrors ? out.program_end : err};
  const pid_t child = start(folder, run.arguments, streams,
                            {run.close_standard_input, run.standard_input_through_pipe, run.ignore_sigpipe});
  close(in);
  close(err);
  // Has to precede the read below: while the test held a write end, a program that ended without
  // writing would leave that read waiting forever.
  close(out.program_end);
  if (out.test_end >= 0) {
    // Read a little of the document, then go away.
    char some[4096];
    [[maybe_unused]] ssize_t n = read(out.test_end, some, sizeof some);
    // Closed before the wait, since a program blocked on a full pipe would never end. Its next
    // write gets SIGPIPE, or an error if that signal is ignored.
    close(out.test_end);
  }
  Result result = wait_for_program(child);
  if (run.output == Output::File || run.output == Output::FileWithErrors)
    result.output = read_whole_file(folder / ".stdout");
  result.errors = read_whole_file(folder / ".stderr");
  return result;
}

pid_t start_program_in(const fs::path& folder, const std::vector<std::string>& arguments) {
  const int in = open_for_child("/dev/null", O_RDONLY);
  // The suffix is joined to the folder's own name, so folder /tmp/a gives /tmp/a.stdout. Two runs
  // at once on one folder would share these files.
  const int out = open_for_child(folder.string() + ".stdout", O_WRONLY | O_CREAT | O_TRUNC);
  const int err = open_for_child(folder.string() + ".stderr", O_WRONLY | O_CREAT | O_TRUNC);
  if (in < 0 || out < 0 || err < 0) ADD_FAILURE() << "cannot open the program's streams";
  const pid_t child = start_program(folder, arguments, {in, out, err});
  close(in);
  close(out);
  close(err);
  return child;
}

Result finish_program_in(const fs::path& folder, pid_t program) {
  Result result = wait_for_program(program);
  // Each suffix is paired with a pointer to the field it fills. The folder must be the one given
  // to start_program_in, as the file names are rebuilt from it.
  for (auto [suffix, text] : {std::pair{".stdout", &result.output}, std::pair{".stderr", &result.errors}}) {
    *text = read_whole_file(folder.string() + suffix);
    fs::remove(folder.string() + suffix);
  }
  return result;
}

Result run_program_in(const fs::path& folder, const std::vector<std::string>& arguments) {
  return finish_program_in(folder, start_program_in(folder, arguments));
}

}  // namespace tagfold_test
