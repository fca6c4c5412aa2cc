// Running the real program for the tests: fork, a folder of the run's own, exec.
#include "program_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace tagfold_test {

namespace fs = std::filesystem;

// Line ends are CRLF, and read_whole_file opens in binary mode, so a comparison with the program's
// output is byte for byte.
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
const std::string skeleton_tail = "    </BODY>\r\n</HTML>\r\n";

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_whole_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

namespace {

/// In the child: standard input becomes a pipe that a process of its own fills from
/// the file standard input was.
void pipe_standard_input() {
  int ends[2];
  if (pipe(ends) != 0) _exit(127);
  // The new process copies the file into the pipe while the caller returns and goes on to exec the
  // program.
  if (fork() == 0) {
    close(ends[0]);
    char block[65536];
    ssize_t n;
    while ((n = read(0, block, sizeof block)) > 0)
      if (write(ends[1], block, static_cast<std::size_t>(n)) != n) _exit(1);
    _exit(0);
  }
  // Unless this copy of the write end is closed, the program would inherit it and never see end of
  // file on its own input.
  close(ends[1]);
  dup2(ends[0], 0);
  close(ends[0]);
}

}  // namespace

// Lays out the folder, forks, and collects the results from files there once the child has ended.
// A setup or exec failure in the child shows as status 127.
Result run_program(const Invocation& run) {
  char pattern[] = "/tmp/tagfold-hostile-XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  for (const auto& [name, text] : run.files) write_whole_file(folder / name, text);
  for (const auto& name : run.folders) fs::create_directory(folder / name);
  write_whole_file(folder / ".stdin", run.standard_input);

  std::vector<std::string> arguments = {"tagfold"};
  arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in `arguments`, which must stay unchanged until execv.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipe_ends[2] = {-1, -1};
  if (run.output == Output::PipeClosedEarly && pipe(pipe_ends) != 0) ADD_FAILURE() << "pipe";

  pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    int in = open(".stdin", O_RDONLY);
    int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int out = -1;
    if (run.output == Output::File || run.output == Output::FileWithErrors)
      out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (run.output == Output::DevFull) out = open("/dev/full", O_WRONLY);
    if (run.output == Output::PipeClosedEarly) {
      out = pipe_ends[1];
      // Otherwise the child would itself count as a reader, and its writes would not fail once the
      // parent has gone away.
      close(pipe_ends[0]);
    }
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    // Duplicating `out` shares one file offset, so the two streams follow each other instead of
    // overwriting. `.stderr` then stays empty, and so does `errors`.
    dup2(run.output == Output::FileWithErrors ? out : err, 2);
    close(in);
    close(out);
    close(err);
    if (run.close_standard_input) close(0);
    // Must follow the dup2 onto 0, since the copying process reads descriptor 0.
    if (run.standard_input_through_pipe) pipe_standard_input();
    // Ignored and default dispositions both survive exec, so setting one explicitly keeps the test
    // runner's own from leaking in.
    signal(SIGPIPE, run.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    execv(TAGFOLD_PROGRAM, argv.data());
    _exit(127);
  }
  if (run.output == Output::PipeClosedEarly) {
    // Read a little of the document, then go away.
    close(pipe_ends[1]);
    char some[4096];
    [[maybe_unused]] ssize_t n = read(pipe_ends[0], some, sizeof some);
    close(pipe_ends[0]);
  }
  int wait_status = 0;
  rusage usage{};
  // Gives the usage of this child alone, not a maximum over earlier runs.
  wait4(child, &wait_status, 0, &usage);
  Result result;
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  result.max_rss_kb = usage.ru_maxrss;
  if (run.output == Output::File || run.output == Output::FileWithErrors)
    result.output = read_whole_file(folder / ".stdout");
  result.errors = read_whole_file(folder / ".stderr");
  fs::remove_all(folder);
  return result;
}

}  // namespace tagfold_test
