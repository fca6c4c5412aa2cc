// A -r run interrupted by SIGINT, SIGTERM or SIGHUP: it ends by that signal, leaves no
// temporary file behind, and every file is either as it was or wholly rewritten. A signal
// ignored from the start stays ignored.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using tagfold_test::read_whole_file;
using tagfold_test::write_whole_file;

constexpr int FILES = 200;

class InPlaceInterrupt : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string paragraph = "<p>Some <b>words</b> that fill a line, <a href=\"x.html\">a link</a> and more.\n";
    while (old_content.size() < 200000) old_content += paragraph;
    const tagfold_test::TemporaryFolder alone("tagfold-alone");
    write_whole_file(alone.path() / "page.html", old_content);
    tagfold_test::run_program_in(alone.path(), {"-n", "-r", "page.html"});
    new_content = read_whole_file(alone.path() / "page.html");
  }

  /// A fresh folder of FILES pages, each `old_content`.
  fs::path make_site(const std::string& name) {
    const fs::path site = folder / name;
    fs::create_directory(site);
    for (int i = 0; i < FILES; ++i) write_whole_file(site / ("page" + std::to_string(i) + ".html"), old_content);
    return site;
  }

  /// Waits until `program` has made a temporary file in `site`: false if it ends first.
  static bool wait_for_temporary(const fs::path& site, pid_t program) {
    for (;;) {
      for (const auto& entry : fs::directory_iterator(site))
        if (entry.path().filename().string().find(".tagfold-") != std::string::npos) return true;
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
        return false;
    }
  }

  /// Every entry of `site` is a page, old or new (none half-written, no temporary file):
  /// the number rewritten.
  static int check_pages(const fs::path& site) {
    int pages = 0, rewritten = 0;
    for (const auto& entry : fs::directory_iterator(site)) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(std::string::npos, name.find(".tagfold-")) << "temporary file left behind: " << name;
      ++pages;
      const std::string content = read_whole_file(entry.path());
      EXPECT_TRUE(content == old_content || content == new_content) << name << " is half-written";
      rewritten += content == new_content;
    }
    EXPECT_EQ(FILES, pages);
    return rewritten;
  }

  static inline std::string old_content;
  static inline std::string new_content;
  const tagfold_test::TemporaryFolder made{"tagfold-interrupt"};
  const fs::path folder = made.path();
};

TEST_F(InPlaceInterrupt, SignalRemovesTheTemporaryFilesAndEndsTheRunBySignal) {
  ASSERT_NE(old_content, new_content);
  struct Case {
    int signal;
    std::string jobs;
  };
  // One job runs on the thread that takes the signal; four on threads of their own.
  for (const Case& c : {Case{SIGTERM, "4"}, Case{SIGINT, "4"}, Case{SIGHUP, "4"}, Case{SIGTERM, "1"}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " with -j " + c.jobs);
    const fs::path site = make_site("site" + std::to_string(c.signal) + "-" + c.jobs);
    const pid_t program = tagfold_test::start_program_in(site, {"-n", "-r", "-j", c.jobs, "."});
    const bool interrupted = wait_for_temporary(site, program);
    if (interrupted) kill(program, c.signal);
    const tagfold_test::Result run = tagfold_test::finish_program_in(site, program);
    ASSERT_TRUE(interrupted) << "the run ended before a temporary file was seen: " << run.errors;
    // The shell shows 128 + the signal's number.
    EXPECT_EQ(c.signal, run.signal);
    EXPECT_EQ("", run.errors);
    // Not checked, since it depends on timing: how far the run had come.
    RecordProperty("rewritten_before_signal_" + std::to_string(c.signal), check_pages(site));
  }
}

TEST_F(InPlaceInterrupt, HangupIgnoredFromTheStartStaysIgnored) {
  // As under nohup: the program inherits the ignored signal.
  const fs::path site = make_site("site");
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &previous);
  const pid_t program = tagfold_test::start_program_in(site, {"-n", "-r", "-j", "4", "."});
  sigaction(SIGHUP, &previous, nullptr);
  if (wait_for_temporary(site, program)) kill(program, SIGHUP);
  const tagfold_test::Result run = tagfold_test::finish_program_in(site, program);
  EXPECT_EQ(0, run.signal);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(FILES, check_pages(site));
}

}  // namespace
