// Closed standard descriptors: the program holds each one that is closed, so no file it
// opens or creates takes its number, and using it still fails as on a closed descriptor.
// And a file that cannot be opened for want of permission: status 1, as the manual says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/test_support.hpp"

namespace {

using tagfold_test::read_whole_file;
using tagfold_test::TemporaryFolder;
using tagfold_test::write_whole_file;

/// The exit status of a shell command line run in folder.
int shell_status(const std::filesystem::path& folder, const std::string& command) {
  std::string line = "cd '";
  line.append(folder.string()).append("' && ").append(command);
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string program = TAGFOLD_PROGRAM;

std::string page_name(int i) {
  std::string name = "p";
  name.append(std::to_string(i)).append(".html");
  return name;
}

TEST(StandardDescriptors, WithStandardErrorClosedNoRewrittenFileHoldsTheReports) {
  const TemporaryFolder temporary("tagfold-closed");
  const auto& folder = temporary.path();
  // Every file makes many reports, and eight workers each create temporary files.
  std::string page;
  for (int k = 0; k < 200; ++k) page += "<body>";
  page += "<p>text\n";
  std::string names;
  for (int i = 0; i < 200; ++i) names.append(" ").append(page_name(i));
  for (int trial = 0; trial < 20; ++trial) {
    for (int i = 0; i < 200; ++i) write_whole_file(folder / page_name(i), page);
    shell_status(folder, std::string(program).append(" -n -r -j 8").append(names).append(" 2>&-"));
    for (int i = 0; i < 200; ++i) {
      const std::string name = page_name(i);
      ASSERT_EQ(std::string::npos, read_whole_file(folder / name).find("illegal extra")) << name << ", trial " << trial;
    }
  }
}

TEST(StandardDescriptors, ClosedStandardInputOrOutputIsStillAnError) {
  const TemporaryFolder temporary("tagfold-closed");
  const struct {
    const char* redirections;
    int status;
  } cases[] = {
      {"</dev/null >&- 2>/dev/null", 2},  // the document cannot be written
      {"<&- >/dev/null 2>/dev/null", 2},  // the input cannot be read
      {"</dev/null >/dev/null 2>&-", 0},  // the reports go nowhere, as before
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.status, shell_status(temporary.path(), std::string(program).append(" -n ").append(c.redirections)))
        << c.redirections;
}

TEST(Statuses, FileThatCannotBeOpenedForWantOfPermissionGivesStatus1) {
  const TemporaryFolder temporary("tagfold-denied");
  const auto& folder = temporary.path();
  write_whole_file(folder / "secret.html", "<p>x");
  chmod((folder / "secret.html").c_str(), 0);
  // The super-user may open any file: the program then runs as nobody.
  std::string runner;
  if (geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is not installed";
    chmod(folder.c_str(), 0755);
    runner = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const std::string command = std::string(runner).append(program);
  // The build may lie where nobody may go, such as root's home.
  if (shell_status(folder, std::string(command).append(" --version >/dev/null 2>&1")) != 0)
    GTEST_SKIP() << "the program cannot be run as nobody from where it lies";
  EXPECT_EQ(1, shell_status(folder, std::string(command).append(" -n -r secret.html 2>errors")));
  EXPECT_EQ("tagfold: secret.html: Permission denied\n", read_whole_file(folder / "errors"));
  EXPECT_EQ(2, shell_status(folder, std::string(command).append(" -n --check secret.html 2>/dev/null")));
}

}  // namespace
