// Hostile .editorconfig files above a file, through the real program: a FIFO, a link to a
// device and a folder are named and skipped at once, and a file over 1 MiB is ignored,
// while the other files' settings still apply; a line that cannot be parsed is named with
// its file, and then no file's settings apply.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

using tagfold_test::Result;
using tagfold_test::write_whole_file;

const std::vector<std::string> arguments = {"-n", "--fragment", "--editorconfig", "page.html"};
const std::string page = "<ul>x</ul>\n";

/// The program run on page.html in `folder`, ended if it has not ended by itself in 30 s:
/// nothing it reads may keep it waiting.
Result run_bounded(const fs::path& folder) {
  const pid_t program = tagfold_test::start_program_in(folder, arguments);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == program)
      break;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program was still running after 30 s";
      kill(program, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return tagfold_test::finish_program_in(folder, program);
}

TEST(HostileEditorConfig, AFifoALinkToADeviceAndAFolderAreNamedAndSkippedWhileTheOthersApply) {
  const tagfold_test::TemporaryFolder temporary("tagfold-editorconfig");
  const fs::path top = fs::canonical(temporary.path());
  const fs::path fifo = top / "a", zero = fifo / "b", folder = zero / "c", closest = folder / "d";
  fs::create_directories(closest);
  fs::create_directory(folder / ".editorconfig");
  write_whole_file(top / ".editorconfig", "root = true\n[*]\nindent_size = 1\nend_of_line = lf\n");
  ASSERT_EQ(mkfifo((fifo / ".editorconfig").c_str(), 0666), 0);
  fs::create_symlink("/dev/zero", zero / ".editorconfig");
  write_whole_file(closest / ".editorconfig", "[*]\nindent_size = 3\n");
  write_whole_file(closest / "page.html", page);

  const Result result = run_bounded(closest);
  EXPECT_EQ(result.errors, "tagfold: " + (folder / ".editorconfig").string() + ": not a regular file, ignored\n" +
                               "tagfold: " + (zero / ".editorconfig").string() + ": not a regular file, ignored\n" +
                               "tagfold: " + (fifo / ".editorconfig").string() + ": not a regular file, ignored\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "<UL>\n      x\n</UL>\n") << "the closest file's indentation, the root file's line ends";
}

TEST(HostileEditorConfig, AFileOf1MiBIsReadAndALargerOneIsNamedAndIgnored) {
  const std::string settings = "[*]\nindent_size = 3\n";
  for (const std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1}) {
    SCOPED_TRACE(size);
    const tagfold_test::TemporaryFolder temporary("tagfold-editorconfig");
    const fs::path top = fs::canonical(temporary.path()), sub = top / "sub";
    fs::create_directory(sub);
    write_whole_file(top / ".editorconfig", "root = true\n[*]\nindent_size = 1\n");
    // Comment lines of 100 bytes first, so that the settings count only if the whole file
    // is read.
    std::string large;
    while (large.size() + 100 + settings.size() <= size) large.append("#").append(98, '-').append("\n");
    const std::size_t rest = size - settings.size() - large.size();
    large.append("#").append(rest - 2, '-').append("\n").append(settings);
    ASSERT_EQ(large.size(), size);
    write_whole_file(sub / ".editorconfig", large);
    write_whole_file(sub / "page.html", page);

    const Result result = run_bounded(sub);
    if (size == std::size_t{1} << 20) {
      EXPECT_EQ(result.errors, "");
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.output, "<UL>\r\n      x\r\n</UL>\r\n");
    } else {
      EXPECT_EQ(result.errors, "tagfold: " + (sub / ".editorconfig").string() + ": larger than 1 MiB, ignored\n");
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.output, "<UL>\r\n  x\r\n</UL>\r\n");
    }
  }
}

TEST(HostileEditorConfig, ALineThatCannotBeParsedIsNamedAndLeavesTheCommandLinesSettings) {
  const tagfold_test::TemporaryFolder temporary("tagfold-editorconfig");
  const fs::path top = fs::canonical(temporary.path()), sub = top / "sub";
  fs::create_directory(sub);
  write_whole_file(top / ".editorconfig", "root = true\n[*]\nindent_size = 1\nnot a setting\n[unclosed\n");
  write_whole_file(sub / ".editorconfig", "[*]\nend_of_line = lf\n");
  write_whole_file(sub / "page.html", page);

  const Result result = run_bounded(sub);
  EXPECT_EQ(result.errors, "tagfold: " + (top / ".editorconfig").string() + ":4: cannot be parsed\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "<UL>\r\n        x\r\n</UL>\r\n");
}

}  // namespace
