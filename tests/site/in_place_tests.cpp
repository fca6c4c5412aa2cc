// Files rewritten in place by the real program (-r): the same bytes as the one-file command
// line, options between files, failures that leave a file as it was, file attributes,
// reports in command-line order from many threads, and a run killed in the middle. And
// files checked (--check), the files a folder stands for, each file once however it is
// named, and command-line errors that end the run before any file is touched.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/immutable_folder.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using tagfold_test::read_whole_file;
using tagfold_test::same_text;
using tagfold_test::write_whole_file;
using Arguments = std::vector<std::string>;
using Names = std::vector<std::string>;
using Outcome = tagfold_test::Result;

constexpr time_t OLD_TIME = 1000000000;

Outcome run_program(const fs::path& folder, const Arguments& arguments) {
  return tagfold_test::run_program_in(folder, arguments);
}

/// The banner's time of day moves on between two runs.
std::string mask_time(const std::string& text) {
  static const std::regex time("<!-- on [^>]* -->");
  return std::regex_replace(text, time, "<!-- on TIME -->");
}

void set_old_time(const fs::path& path) {
  timespec old_times[2] = {{OLD_TIME, 0}, {OLD_TIME, 0}};
  utimensat(AT_FDCWD, path.c_str(), old_times, AT_SYMLINK_NOFOLLOW);
}

/// Everything under `root` as it stands: each file's content, inode and modification
/// time, each link's target; any write, new file or temporary file left behind shows.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    struct stat status {};
    lstat(entry.path().c_str(), &status);
    if (entry.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      entries[name] = read_whole_file(entry.path()) + " inode " + std::to_string(status.st_ino) + " mtime " +
                      std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    } else {
      entries[name] = "folder";
    }
  }
  return entries;
}

std::vector<fs::path> example_documents() {
  std::vector<fs::path> documents = {fs::path(TAGFOLD_EXAMPLES_DIR) / "sample.html"};
  for (const auto& entry : fs::directory_iterator(TAGFOLD_SEEDS_DIR)) documents.push_back(entry.path());
  std::sort(documents.begin(), documents.end());
  return documents;
}

class InPlace : public testing::Test {
 protected:
  // Before the folder is removed: what would keep it from going.
  void TearDown() override {
    if (immutable) set_immutable(immutable_folder, false);
    if (!mounted.empty()) umount2(mounted.c_str(), MNT_DETACH);
  }

  /// What `tagfold ARGUMENTS NAME` writes for `content`, run in a folder of its own.
  static Outcome one_file_run(const Arguments& arguments, const std::string& name, const std::string& content) {
    const tagfold_test::TemporaryFolder alone("tagfold-alone");
    write_whole_file(alone.path() / name, content);
    Arguments with_name = arguments;
    with_name.push_back(name);
    return run_program(alone.path(), with_name);
  }

  /// What a second pass through `tagfold ARGUMENTS` makes of the first one's output: a
  /// form the program leaves as it is.
  std::string final_form_of(const Arguments& arguments, const std::string& content) {
    return one_file_run(arguments, "final.html", one_file_run(arguments, "final.html", content).output).output;
  }

  static Names entries(const fs::path& path) {
    Names names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  const tagfold_test::TemporaryFolder made{"tagfold-in-place"};
  const fs::path folder = made.path();
  fs::path immutable_folder;
  bool immutable = false;
  std::string mounted;
};

TEST_F(InPlace, EachFileGetsWhatTheOneFileCommandLineWrites) {
  const std::vector<fs::path> documents = example_documents();
  const std::vector<Arguments> option_sets = {
      {}, {"-n"}, {"-w", "40", "-i", "2"}, {"-l"}, {"-n", "-l", "-w", "100", "-i", "0"}, {"-p", "-w", "60"}};
  for (const Arguments& options : option_sets) {
    SCOPED_TRACE(testing::PrintToString(options));
    Arguments arguments = options;
    arguments.push_back("-r");
    std::string expected_errors;
    std::vector<Outcome> expected;
    for (const fs::path& document : documents) {
      const std::string name = document.filename().string();
      write_whole_file(folder / name, read_whole_file(document));
      arguments.push_back(name);
      expected.push_back(one_file_run(options, name, read_whole_file(document)));
      expected_errors += expected.back().errors;
    }
    const Outcome run = run_program(folder, arguments);
    EXPECT_EQ("", run.output);
    EXPECT_EQ(expected_errors, run.errors);
    for (std::size_t i = 0; i < documents.size(); ++i) {
      const fs::path file = folder / documents[i].filename();
      EXPECT_TRUE(same_text(mask_time(expected[i].output), mask_time(read_whole_file(file)))) << file;
    }
    EXPECT_EQ(documents.size(), entries(folder).size()) << "a temporary file was left behind";
  }
}

TEST_F(InPlace, FarEndsAreFoundAsInTheOneFileCommandLine) {
  // Ends that a search finds past the bytes held, and starts with no end at all.
  std::string tail;
  for (int i = 0; i < 30000; ++i) tail += "<!--<a";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"comment.html", "<!--" + std::string(200000, 'x') + "-->" + tail},
      {"script.html", "<script>" + std::string(150000, 's') + "</SCRIPT\n>" + tail + ">"},
  };
  Arguments arguments = {"-n", "-r"};
  std::vector<Outcome> expected;
  for (const auto& [name, content] : files) {
    write_whole_file(folder / name, content);
    arguments.push_back(name);
    expected.push_back(one_file_run({"-n"}, name, content));
  }
  const Outcome run = run_program(folder, arguments);
  EXPECT_EQ(0, run.status);
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_TRUE(same_text(expected[i].output, read_whole_file(folder / files[i].first))) << files[i].first;
}

TEST_F(InPlace, OptionsActWhereTheyStandAndLongFormsAndDoubleHyphenWork) {
  const std::string content = "<p>Some words that fill a line of sixty columns, or of eighty, differently.</p>\n";
  write_whole_file(folder / "a.html", content);
  write_whole_file(folder / "-b.html", content);
  write_whole_file(folder / "c.html", content);
  const Outcome run = run_program(
      folder, {"-w", "30", "a.html", "--width", "50", "--no-banner", "--in-place", "--", "-b.html", "--lf", "c.html"});
  // After "--" even "--lf" is a file name, of a file that does not exist.
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.output);
  EXPECT_EQ("tagfold: --lf: No such file or directory\n", run.errors);
  EXPECT_EQ(mask_time(one_file_run({"-w", "30"}, "a.html", content).output),
            mask_time(read_whole_file(folder / "a.html")));
  const std::string at_50 = one_file_run({"-w", "50", "-n", "--"}, "-b.html", content).output;
  EXPECT_EQ(at_50, read_whole_file(folder / "-b.html"));
  EXPECT_EQ(at_50, read_whole_file(folder / "c.html"));
}

TEST_F(InPlace, FileThatCannotBeOpenedIsReportedAndTheOthersAreDone) {
  write_whole_file(folder / "a.html", "<p>x");
  mkfifo((folder / "pipe.html").c_str(), 0644);
  const Outcome run = run_program(folder, {"-n", "-r", "missing.html", "pipe.html", "a.html"});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(
      "tagfold: missing.html: No such file or directory\n"
      "tagfold: pipe.html: not a regular file\n",
      run.errors);
  EXPECT_EQ(one_file_run({"-n"}, "a.html", "<p>x").output, read_whole_file(folder / "a.html"));

  const Outcome only_missing = run_program(folder, {"-r", "missing.html"});
  EXPECT_EQ(1, only_missing.status);
}

TEST_F(InPlace, UnwritableFolderLeavesItsFileAsItWas) {
  immutable_folder = folder / "locked";
  fs::create_directory(immutable_folder);
  write_whole_file(immutable_folder / "a.html", "<p>x");
  write_whole_file(folder / "b.html", "<p>y");
  immutable = set_immutable(immutable_folder, true);
  if (!immutable) GTEST_SKIP() << "this file system cannot make a folder immutable";
  if (std::ofstream(immutable_folder / "probe")) GTEST_SKIP() << "an immutable folder still takes new files";
  const Outcome run = run_program(folder, {"-n", "-r", "locked/a.html", "b.html"});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("tagfold: locked/a.html: Operation not permitted\n", run.errors);
  EXPECT_EQ("<p>x", read_whole_file(immutable_folder / "a.html"));
  EXPECT_EQ(Names{"a.html"}, entries(immutable_folder));
  EXPECT_NE("<p>y", read_whole_file(folder / "b.html"));
}

TEST_F(InPlace, FullDiskLeavesItsFileAsItWas) {
  const fs::path small = folder / "small";
  fs::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  mounted = small;
  // The original takes 40 of the 64 kB, so its new form cannot fit beside it.
  const std::string content(40000, 'a');
  write_whole_file(small / "a.html", content);
  write_whole_file(folder / "b.html", "<p>y");
  const Outcome run = run_program(folder, {"-n", "-r", "small/a.html", "b.html"});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("tagfold: small/a.html: No space left on device\n", run.errors);
  EXPECT_TRUE(same_text(content, read_whole_file(small / "a.html")));
  EXPECT_EQ(Names{"a.html"}, entries(small));
  EXPECT_NE("<p>y", read_whole_file(folder / "b.html"));
}

TEST_F(InPlace, LinkPermissionsAndFinalFormAreKept) {
  const std::string content = "<p>x";
  write_whole_file(folder / "target.html", content);
  fs::create_symlink("target.html", folder / "link.html");
  write_whole_file(folder / "private.html", content);
  chmod((folder / "private.html").c_str(), 0640);
  // A second pass takes the first one's output to its final form.
  const std::string first_pass = one_file_run({"-n"}, "final.html", content).output;
  const std::string final_form = one_file_run({"-n"}, "final.html", first_pass).output;
  write_whole_file(folder / "final.html", final_form);
  timespec old_times[2] = {{OLD_TIME, 0}, {OLD_TIME, 0}};
  utimensat(AT_FDCWD, (folder / "final.html").c_str(), old_times, 0);

  const Outcome run = run_program(folder, {"-n", "-r", "link.html", "private.html", "final.html"});
  EXPECT_EQ(0, run.status);
  EXPECT_TRUE(fs::is_symlink(folder / "link.html"));
  EXPECT_EQ(first_pass, read_whole_file(folder / "target.html"));
  EXPECT_EQ(first_pass, read_whole_file(folder / "private.html"));
  struct stat status {};
  stat((folder / "private.html").c_str(), &status);
  EXPECT_EQ(0640u, status.st_mode & 07777);
  stat((folder / "final.html").c_str(), &status);
  EXPECT_EQ(OLD_TIME, status.st_mtim.tv_sec) << "a file in its final form was rewritten";
}

TEST_F(InPlace, WarningsStayTogetherPerFileInCommandLineOrder) {
  // The first files are the largest, so later ones finish first on eight threads.
  constexpr int files = 40;
  Arguments arguments = {"-r", "-j", "8", "-n"};
  std::string expected;
  for (int i = 0; i < files; ++i) {
    const std::string name = "page" + std::to_string(i) + ".html";
    std::string content(static_cast<std::size_t>(files - i) * 20000, 'x');
    content += "\n<a href=\"1>one</a>\n<a href=\"2>two</a>\n<h1>three</h1>\n";
    write_whole_file(folder / name, content);
    arguments.push_back(name);
    expected += one_file_run({"-n"}, name, content).errors;
  }
  const Outcome run = run_program(folder, arguments);
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(expected, run.errors);
}

TEST_F(InPlace, RunKilledInTheMiddleLeavesEveryFileOldOrNew) {
  // Large files on one thread, so that the kill most likely comes between two of them.
  constexpr int files = 40;
  const std::string old_content = std::string(500000, 'w') + "<p>" + std::string(500000, ' ') + "end\n";
  const std::string new_content = one_file_run({"-n"}, "page.html", old_content).output;
  ASSERT_NE(old_content, new_content);
  Arguments arguments = {"-n", "-r", "-j", "1"};
  for (int i = 0; i < files; ++i) {
    const std::string name = "page" + std::to_string(i) + ".html";
    write_whole_file(folder / name, old_content);
    arguments.push_back(name);
  }
  struct stat first {};
  stat((folder / "page0.html").c_str(), &first);
  const pid_t child = tagfold_test::start_program_in(folder, arguments);
  // Killed once the first file has been replaced (its inode is new); the test's timeout
  // bounds the wait.
  for (struct stat now = first; now.st_ino == first.st_ino;) {
    usleep(1000);
    stat((folder / "page0.html").c_str(), &now);
  }
  kill(child, SIGKILL);
  tagfold_test::finish_program_in(folder, child);

  const std::regex page(R"(page[0-9]+\.html)");
  const std::regex temporary(R"(\.page[0-9]+\.html\.tagfold-[A-Za-z0-9]{6})");
  int pages = 0, temporaries = 0, rewritten = 0;
  for (const std::string& name : entries(folder)) {
    if (std::regex_match(name, temporary)) {
      ++temporaries;
      continue;
    }
    ASSERT_TRUE(std::regex_match(name, page)) << name;
    ++pages;
    const std::string content = read_whole_file(folder / name);
    EXPECT_TRUE(content == old_content || content == new_content) << name << " is half-written";
    rewritten += content == new_content;
  }
  // Not checked, since it depends on timing: how far the run had come.
  RecordProperty("rewritten_before_the_kill", rewritten);
  EXPECT_EQ(files, pages);
  EXPECT_LE(temporaries, 1) << "one job leaves at most one temporary file";
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAGFOLD_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAGFOLD_TEST_SANITIZED 1
#endif
#endif

TEST_F(InPlace, JobsThatCannotBeStartedLowerTheirNumberWithOneWarning) {
#ifdef TAGFOLD_TEST_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit in the address space this test allows";
#endif
  // 64 MiB of address space holds the program and a few 8 MiB thread stacks, not 32.
  Names names;
  fs::create_directory(folder / "site");
  for (int i = 0; i < 40; ++i) {
    names.push_back("site/page" + std::to_string(i) + ".html");
    write_whole_file(folder / names.back(), "<p>page " + std::to_string(i));
  }
  const std::string command = "cd '" + folder.string() + "' && ulimit -s 8192 && ulimit -v 65536 && exec '" +
                              TAGFOLD_PROGRAM + "' -n -r -j 32 site 2>errors.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  const std::string errors = read_whole_file(folder / "errors.txt");
  static const std::regex one_warning(
      "tagfold: only ([0-9]+) of 32 jobs could be started \\([^)]*\\), going on with \\1\n");
  EXPECT_TRUE(std::regex_match(errors, one_warning)) << errors;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string formatted = one_file_run({"-n"}, "page.html", "<p>page " + std::to_string(i)).output;
    EXPECT_EQ(formatted, read_whole_file(folder / names[i])) << names[i];
  }
}

TEST_F(InPlace, CheckNamesTheFilesThatWouldChangeAndWritesNothing) {
  const std::string content = "<p>x";
  const std::string final_form = final_form_of({"-n"}, content);
  fs::create_directories(folder / "site/sub");
  write_whole_file(folder / "site/index.html", final_form);
  write_whole_file(folder / "site/sub/page.html", content);
  write_whole_file(folder / "site/sub/final.htm", final_form);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) set_old_time(entry.path());
  const auto before = snapshot(folder);
  const std::vector<Arguments> argument_sets = {{"-n", "--check", "site"},
                                                {"-n", "-r", "--check", "site"},
                                                {"--check", "-j", "1", "-n", "site/index.html", "site/sub"}};
  for (const Arguments& arguments : argument_sets) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const Outcome run = run_program(folder, arguments);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("site/sub/page.html\n", run.output);
    EXPECT_EQ("", run.errors);
    EXPECT_EQ(before, snapshot(folder));
  }
  const Outcome final_only = run_program(folder, {"-n", "--check", "site/index.html", "site/sub/final.htm"});
  EXPECT_EQ(0, final_only.status);
  EXPECT_EQ("", final_only.output);
}

TEST_F(InPlace, FolderStandsForTheHtmlFilesUnderItInByteOrder) {
  // The warning names each file as it is formatted, in command-line order.
  const std::string content = "<a href=\"x>link</a>";
  const Names html = {"site/B.HTML", "site/a.html", "site/a/b.Htm", "site/c.htm", "site/sub/deep/d.html"};
  const Names other = {"site/notes.txt", "site/page.html.bak", "outside/x.html", "outside/y.html"};
  for (const Names& names : {html, other}) {
    for (const std::string& name : names) {
      fs::create_directories((folder / name).parent_path());
      write_whole_file(folder / name, content);
    }
  }
  // A link met in the walk is never followed: one to a file outside is named and left
  // alone, one to a file inside is left to the walk, which reaches that file itself; a
  // link to a folder is not walked into.
  fs::create_symlink("../outside/x.html", folder / "site/link.html");
  fs::create_symlink("../../site/a.html", folder / "site/sub/inside.html");
  fs::create_symlink("../outside", folder / "site/linked");

  const Outcome run = run_program(folder, {"-n", "-r", "site/"});
  EXPECT_EQ(0, run.status);
  std::string warnings = "tagfold: site/link.html: a link to a file outside the folder, left alone\n";
  for (const std::string& name : html) warnings += name + ":1:unbalanced quotes in tag repaired\n";
  EXPECT_EQ(warnings, run.errors);
  const std::string formatted = one_file_run({"-n"}, "page.html", content).output;
  for (const std::string& name : html) EXPECT_EQ(formatted, read_whole_file(folder / name)) << name;
  EXPECT_TRUE(fs::is_symlink(folder / "site/link.html"));
  EXPECT_TRUE(fs::is_symlink(folder / "site/sub/inside.html"));
  for (const std::string& name : other) EXPECT_EQ(content, read_whole_file(folder / name)) << name;
  // --quiet keeps the warning back; the status stays as it is.
  const Outcome quiet = run_program(folder, {"-n", "--quiet", "-r", "site"});
  EXPECT_EQ(0, quiet.status);
  EXPECT_EQ("", quiet.errors);
}

TEST_F(InPlace, EachFileIsFormattedOnceHoweverItIsNamed) {
  // The warning tells each time a file is formatted.
  const std::string content = "<a href=\"x>link</a>";
  write_whole_file(folder / "target.html", content);
  fs::create_symlink("target.html", folder / "link.html");
  fs::create_hard_link(folder / "target.html", folder / "hard.html");
  fs::create_directory(folder / "dir");
  write_whole_file(folder / "dir/inner.html", content);

  const Outcome check = run_program(
      folder, {"-n", "--check", "link.html", "target.html", "./target.html", "hard.html", "dir", "dir/inner.html"});
  EXPECT_EQ(1, check.status);
  EXPECT_EQ("link.html\ndir/inner.html\n", check.output);
  EXPECT_EQ("link.html:1:unbalanced quotes in tag repaired\ndir/inner.html:1:unbalanced quotes in tag repaired\n",
            check.errors);

  // The rewrite of hard.html gives it a new inode; a second rewrite would reach the
  // others, which keep the old content.
  const Outcome rewrite = run_program(
      folder, {"-n", "-r", "hard.html", "target.html", "./target.html", "link.html", "dir", "dir/inner.html"});
  EXPECT_EQ(0, rewrite.status);
  EXPECT_EQ(
      "hard.html:1:unbalanced quotes in tag repaired\n"
      "tagfold: hard.html: hard link broken, its other names keep the old content\n"
      "dir/inner.html:1:unbalanced quotes in tag repaired\n",
      rewrite.errors);
  EXPECT_EQ(one_file_run({"-n"}, "hard.html", content).output, read_whole_file(folder / "hard.html"));
  EXPECT_EQ(content, read_whole_file(folder / "target.html"));
}

TEST_F(InPlace, CommandLineErrorEndsTheRunBeforeAnyFileIsTouched) {
  write_whole_file(folder / "a.html", "<p>x");
  fs::create_directory(folder / "site");
  write_whole_file(folder / "site/b.html", "<p>y");
  for (const auto& entry : fs::recursive_directory_iterator(folder)) set_old_time(entry.path());
  const auto before = snapshot(folder);
  const std::vector<std::pair<Arguments, std::string>> cases = {
      {{"-r", "a.html", "site", "-x"}, "Unrecognized option [-x] ignored\n"},
      {{"-n", "--bogus", "-r", "."}, "Unrecognized option [--bogus] ignored\n"},
      {{"-r", "a.html", "-w", "wide", "site"}, "Missing width value\n"},
      {{"-r", "a.html", "-f"}, "Missing filename value\n"},
      {{"-r", "a.html", "--indent"}, "Missing indentation value\n"},
      {{"-r", "-j", "x", "a.html"}, "Missing jobs value\n"},
      {{"--check", "a.html", "--name"}, "Missing filename value\n"},
      {{"--check", "-r", "site", "-w", "x"}, "Missing width value\n"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const Outcome run = run_program(folder, arguments);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.output);
    // The message, then the usage text.
    EXPECT_EQ(message + "tagfold [-?]", run.errors.substr(0, message.size() + 12));
    EXPECT_EQ(before, snapshot(folder));
  }
}

}  // namespace

// With -p the first rewrite is the last: a second run over the same files, banner and
// all, finds each in its final form and touches none of them.
TEST_F(InPlace, SecondPreservingRunLeavesEveryFileUntouched) {
  const auto documents = example_documents();
  for (std::size_t i = 0; i < documents.size(); ++i)
    write_whole_file(folder / ("page" + std::to_string(i) + ".html"), read_whole_file(documents[i]));
  for (const Arguments& options : {Arguments{"-p"}, Arguments{"-p", "-w", "40", "-i", "2", "-l"}}) {
    Arguments arguments = options;
    arguments.push_back("-r");
    arguments.push_back(".");
    ASSERT_EQ(run_program(folder, arguments).status, 0);
    for (const auto& entry : fs::directory_iterator(folder)) set_old_time(entry.path());
    const auto before = snapshot(folder);
    const Outcome second = run_program(folder, arguments);
    EXPECT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(snapshot(folder), before) << "a second run with " << options.size() << " options rewrote a file";
    arguments.insert(arguments.begin(), "--check");
    EXPECT_EQ(run_program(folder, arguments).output, "");
  }
}
