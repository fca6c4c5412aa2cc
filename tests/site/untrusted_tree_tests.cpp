// tagfold -r run as root over a tree that another account can write: the links that
// account puts in the tree and the folders it swaps while the run goes on never lead a
// rewrite outside the tree, and leave no temporary file anywhere. Where the suite does not
// run as root, the other account is the suite's own and the same holds.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using tagfold_test::read_whole_file;
using tagfold_test::write_whole_file;

constexpr uid_t OTHER_USER = 65534;  // nobody
constexpr gid_t OTHER_GROUP = 65534;

/// Starts `act` in a process of the other account: its process id.
pid_t start_as_other_user(const std::function<void()>& act) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(OTHER_GROUP) != 0 || setuid(OTHER_USER) != 0)) _exit(2);
  act();
  _exit(0);
}

/// Runs `act` as the other account to its end: whether it ended well.
bool as_other_user(const std::function<void()>& act) {
  int status = 0;
  return waitpid(start_as_other_user(act), &status, 0) > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Each file's content, mode and modification time under `root`, links as their target:
/// any write, new file or temporary file shows.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat status {};
    lstat(entry.path().c_str(), &status);
    std::string& seen = entries[fs::relative(entry.path(), root).string()];
    seen = std::to_string(status.st_mode) + " " + std::to_string(status.st_mtim.tv_nsec);
    seen += entry.is_symlink() ? " link to " : " ";
    if (entry.is_symlink())
      seen += fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      seen += read_whole_file(entry.path());
  }
  return entries;
}

/// Every temporary file of a rewrite under `root`.
std::vector<std::string> temporaries(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().filename().string().find(".tagfold-") != std::string::npos) found.push_back(entry.path());
  return found;
}

class UntrustedTree : public testing::Test {
 protected:
  void SetUp() override {
    // The other account may pass through the test's folder to reach the tree.
    chmod(base.c_str(), 0711);
    fs::create_directories(tree);
    fs::create_directories(outside);
    if (geteuid() == 0) {
      ASSERT_EQ(0, chown(tree.c_str(), OTHER_USER, OTHER_GROUP));
    }
    // The test's folder may lie where the other account cannot go (under $TMPDIR).
    other_reaches_tree = as_other_user([this] { _exit(access(tree.c_str(), W_OK) == 0 ? 0 : 1); });
    // What the other account must not reach: files and a folder only root may touch.
    write_whole_file(outside / "shadow", "root:secret:19000::::::\n");
    chmod((outside / "shadow").c_str(), 0600);
    write_whole_file(outside / "script.sh", "#!/bin/sh\necho hello\n");
    chmod((outside / "script.sh").c_str(), 0755);
    fs::create_directories(outside / "private");
    write_whole_file(outside / "private/keep.html", "<p>keep");
    chmod((outside / "private").c_str(), 0700);
  }

  const tagfold_test::TemporaryFolder made{"tagfold-untrusted"};
  const fs::path base = made.path();
  const fs::path tree = base / "tree";
  const fs::path outside = base / "outside";
  bool other_reaches_tree = false;
};

#define SKIP_UNLESS_THE_OTHER_ACCOUNT_REACHES_THE_TREE() \
  if (!other_reaches_tree) GTEST_SKIP() << "the other account cannot reach " << tree

TEST_F(UntrustedTree, LinksOutOfTheTreeAreNamedAndLeftAlone) {
  SKIP_UNLESS_THE_OTHER_ACCOUNT_REACHES_THE_TREE();
  ASSERT_TRUE(as_other_user([this] {
    write_whole_file(tree / "page.html", "<p>page");
    mkdir((tree / "sub").c_str(), 0755);
    if (symlink((outside / "shadow").c_str(), (tree / "evil.html").c_str()) != 0 ||
        symlink("../../outside/script.sh", (tree / "sub/run.html").c_str()) != 0 ||
        symlink("../page.html", (tree / "sub/same.html").c_str()) != 0)
      _exit(1);
  }));
  const auto before = snapshot(outside);

  const tagfold_test::Result run = tagfold_test::run_program_in(base, {"-n", "-r", "tree"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(
      "tagfold: tree/evil.html: a link to a file outside the folder, left alone\n"
      "tagfold: tree/sub/run.html: a link to a file outside the folder, left alone\n",
      run.errors);
  EXPECT_EQ(before, snapshot(outside));
  EXPECT_NE(std::string::npos, read_whole_file(tree / "page.html").find("<P>\r\n"));
  EXPECT_TRUE(fs::is_symlink(tree / "evil.html"));
  EXPECT_TRUE(temporaries(base).empty());
}

TEST_F(UntrustedTree, FolderSwappedForALinkDuringTheRunPlantsNothingOutside) {
  SKIP_UNLESS_THE_OTHER_ACCOUNT_REACHES_THE_TREE();
  constexpr int FILES = 1000;
  constexpr int RUNS = 3;
  ASSERT_TRUE(as_other_user([this] {
    mkdir((tree / "sub").c_str(), 0755);
    for (int i = 0; i < FILES; ++i)
      write_whole_file(tree / "sub" / ("page" + std::to_string(i) + ".html"), "<p>page " + std::to_string(i));
    if (symlink((outside / "private").c_str(), (tree / "swap").c_str()) != 0) _exit(1);
  }));
  const auto before = snapshot(outside);

  for (int run = 0; run < RUNS; ++run) {
    // The other account swaps the folder and the link as fast as it can, all through the run.
    const pid_t swapper = start_as_other_user([this] {
      for (;;) renameat2(AT_FDCWD, (tree / "sub").c_str(), AT_FDCWD, (tree / "swap").c_str(), RENAME_EXCHANGE);
    });
    const tagfold_test::Result result = tagfold_test::run_program_in(base, {"-n", "-r", "-j", "8", "tree"});
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    EXPECT_TRUE(result.status == 0 || result.status == 2) << result.errors;
    EXPECT_EQ(before, snapshot(outside)) << "run " << run;
    EXPECT_EQ(std::vector<std::string>{}, temporaries(base)) << "run " << run;
  }
}

TEST_F(UntrustedTree, FolderDeeperThanAPathCanNameIsWalked) {
  // Each folder is opened from its parent's descriptor: the whole path is never resolved.
  const std::string level(200, 'd');
  int fd = open(tree.c_str(), O_RDONLY | O_DIRECTORY);
  std::string path = "tree";
  for (int depth = 0; depth < 30; ++depth) {
    ASSERT_EQ(0, mkdirat(fd, level.c_str(), 0755));
    const int next = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    path += "/" + level;
  }
  const int file = openat(fd, "deep.html", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(4, write(file, "<p>x", 4));
  close(file);

  const tagfold_test::Result run = tagfold_test::run_program_in(base, {"-n", "--check", "tree"});
  EXPECT_EQ(1, run.status) << run.errors;
  EXPECT_EQ(path + "/deep.html\n", run.output);
  ASSERT_GT(path.size(), std::size_t{PATH_MAX});
  close(fd);
}

TEST_F(UntrustedTree, FolderThatCannotBeWalkedIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs an account that may not read a folder of root's";
  SKIP_UNLESS_THE_OTHER_ACCOUNT_REACHES_THE_TREE();
  write_whole_file(tree / "a.html", "<p>a");
  fs::create_directories(tree / "closed");
  write_whole_file(tree / "closed/b.html", "<p>b");
  chmod((tree / "closed").c_str(), 0700);
  const std::string program = TAGFOLD_PROGRAM;
  const fs::path errors = tree / "errors.txt";
  int status = 0;
  waitpid(start_as_other_user([&] {
            if (chdir(base.c_str()) != 0) _exit(3);
            const int out = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            dup2(out, STDERR_FILENO);
            dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
            execl(program.c_str(), program.c_str(), "-n", "--check", "tree", static_cast<char*>(nullptr));
            _exit(127);
          }),
          &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // The build may lie where the other account cannot go, such as root's home.
  if (WEXITSTATUS(status) == 127) GTEST_SKIP() << "the other account cannot run " << program;
  EXPECT_EQ(2, WEXITSTATUS(status));
  EXPECT_EQ("tagfold: tree/closed: Permission denied\n", read_whole_file(errors));
}

}  // namespace
