// Rewriting files in place and running rewrites at once, with stand-in formatters (one
// upper-cases its input) in place of the library: failures the command line can hardly
// bring about, and the job runner's order and threads.
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "site/site.hpp"
#include "support/immutable_folder.hpp"
#include "support/test_support.hpp"

namespace tagfold::site {
namespace {

using tagfold_test::read_whole_file;
using tagfold_test::same_text;
using tagfold_test::write_whole_file;

// Runs the in-place rewrite and the check on real files in a temporary folder, and the job runner
// on small tasks that record what happens. A file test usually writes a file, sets its time back
// to this old value, calls the code and then looks at content, time and folder entries. A time
// that is still old shows that the file was not replaced, and an extra name would be a temporary
// file left behind. The runner's tests use flags or sleeps to make tasks finish out of order, then
// compare the order of the reports. The last test joins both halves, rewriting many files at once.
constexpr time_t OLD_TIME = 1000000000;

/// Upper-cases the input, a small read at a time so that a document spans many reads and
/// writes. Like the engine, it takes a failed read for the end.
int upper_case(Source& in, Sink& out) {
  char block[1000];
  std::int64_t n;
  while ((n = in.read(block, sizeof block)) > 0) {
    // The cast to unsigned char is needed because toupper has undefined behaviour for negative
    // values, which a plain char above 127 may be.
    for (std::int64_t i = 0; i < n; ++i)
      block[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(block[i])));
    if (!out.write(std::string_view(block, static_cast<std::size_t>(n)))) break;
  }
  // The status is 0 even after a failed write, so in the full-disk test the 2 cannot come from
  // here: the caller has to notice the failure itself.
  return 0;
}

/// A stand-in formatter whose output is `content` whatever the input, written in pieces
/// that do not end where the head searched for a banner ends.
Formatter writes(const std::string& content) {
  // The content is captured by value, so the formatter stays usable after the temporary string it
  // was made from is gone.
  return [content](Source& in, Sink& out) {
    char block[1000];
    // The input is read to its end before anything is written, as a formatter that consumes its
    // whole document would do.
    while (in.read(block, sizeof block) > 0) {
    }
    for (std::size_t at = 0; at < content.size(); at += sizeof block)
      out.write(std::string_view(content).substr(at, sizeof block));
    return 0;
  };
}

/// The program's banner with the time `time` in its date line.
std::string banner(const std::string& time, const std::string& line_end = "\r\n", const std::string& name = "a.html") {
  // The lines come in a fixed order: type, name unless it is empty, program, date, and an empty
  // line that closes the banner. Line end and name vary because the comparison must recognize each
  // form.
  std::string text = "<!-- -*-html-*- -->" + line_end;
  if (!name.empty()) text += "<!-- " + name + " -->" + line_end;
  text += "<!-- Prettyprinted by tagfold lex version 0.11 [25-Apr-1996] -->" + line_end;
  return text + "<!-- on " + time + " -->" + line_end + line_end;
}

class SiteRewrite : public testing::Test {
 protected:
  // Before the folder is removed: what would keep it from going.
  void TearDown() override {
    // An immutable folder refuses removal of its entries, so the flag is cleared here, while the
    // folder object still exists. The mount is detached even if something still uses it.
    if (immutable) set_immutable(folder, false);
    if (!mounted.empty()) umount2(mounted.c_str(), MNT_DETACH);
  }

  std::string at(const std::string& name) const { return folder + "/" + name; }
  // Returns void because ASSERT_EQ needs that in a helper, and a failure leaves the helper, not
  // the calling test. Both times are set, on a link itself and not on its target.
  static void set_old_mtime(const std::string& path) {
    timespec times[2] = {{OLD_TIME, 0}, {OLD_TIME, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW));
  }
  // Whole seconds are enough to tell the old time from the present. If stat fails, the zeroed
  // structure gives 0, which also differs from the old time.
  static time_t mtime(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mtim.tv_sec;
  }
  /// The names in a folder, sorted: shows any temporary file left behind.
  static std::vector<std::string> entries(const std::string& path) {
    // Directory iteration has no defined order, so the names are sorted, and expected lists must
    // be in byte order too: "link.html" comes before "link2.html" because "." sorts before "2".
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  int rewrite(const std::string& path, std::string& diagnostics, bool sync = false) {
    return rewrite_in_place(path, sync, upper_case, diagnostics);
  }

  const tagfold_test::TemporaryFolder made{"tagfold-site"};
  const std::string folder = made.path().string();
  // These two record what a test did to the folder, so that TearDown can undo it even when the
  // test skips or stops early.
  bool immutable = false;
  std::string mounted;
};

using Names = std::vector<std::string>;

TEST_F(SiteRewrite, ReplacesContentOrLeavesFinalContentUntouched) {
  const std::string big(300000, 'A');
  struct Case {
    const char* what;
    std::string content, expected;
    bool rewritten;
  } cases[] = {
      {"mixed case", "<p>Hello</p>\r\n", "<P>HELLO</P>\r\n", true},
      {"already final", "<P>HELLO</P>\r\n", "<P>HELLO</P>\r\n", false},
      {"large, differing in its last byte only", big + "a", big + "A", true},
      {"large, differing in its first byte only", "a" + big, "A" + big, true},
      {"large and final", big, big, false},
      {"empty", "", "", false},
  };
  // Flips before each call, so the six cases alternate between syncing and not. Both settings
  // thereby meet a file that is replaced and one that is left untouched.
  bool sync = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = at("a.html");
    write_whole_file(path, c.content);
    set_old_mtime(path);
    std::string diagnostics;
    EXPECT_EQ(0, rewrite(path, diagnostics, sync = !sync));
    EXPECT_EQ("", diagnostics);
    EXPECT_TRUE(same_text(c.expected, read_whole_file(path)));
    // The old time must survive exactly when the content was already final. Being rewritten with
    // the same bytes would fail here although the content matches.
    EXPECT_EQ(c.rewritten, mtime(path) != OLD_TIME);
    EXPECT_EQ(Names{"a.html"}, entries(folder));
  }
}

// Two texts that differ just in the banner's time count as equal. A change of name, body or length
// still counts, and so does a date line outside a complete banner, which needs its first line and
// its closing empty line.
TEST_F(SiteRewrite, TimeInTheBannersDateLineIsNoChange) {
  const std::string then = "Fri Dec 25 01:15:09 2026", now = "Sat Dec 26 10:00:00 2026";
  // The large body puts a difference 100000 characters past the banner, so the comparison has to
  // go on to the end of both texts and not stop after the head.
  const std::string body = "<HTML>\r\n</HTML>\r\n", large(100000, 'x');
  // The banner at the narrowest width: the time is broken over two lines.
  const std::string narrow_head =
      "<!-- -*-html-*-\n-->\n<!--\nPrettyprinted by\ntagfold lex\nversion 0.11\n[25-Apr-1996]\n-->\n<!-- on ";
  const std::string narrow_tail = "\n-->\n\n<HTML>\n";
  struct Case {
    const char* what;
    std::string original, formatted;
    bool changes;
  } cases[] = {
      {"CR LF, with a name", banner(then) + body, banner(now) + body, false},
      {"LF alone, without a name", banner(then, "\n", "") + body, banner(now, "\n", "") + body, false},
      {"a time broken over lines", narrow_head + "Fri Dec\n25 01:15:09 2026" + narrow_tail,
       narrow_head + "Sat Dec\n26 10:00:00 2026" + narrow_tail, false},
      {"an old time of another length", banner("yesterday") + body, banner(now) + body, false},
      {"large", banner(then) + large + body, banner(now) + large + body, false},
      {"the name differs", banner(then) + body, banner(now, "\r\n", "b.html") + body, true},
      {"the body differs far past the banner", banner(then) + large + "a", banner(now) + large + "b", true},
      {"the original goes on", banner(then) + body + "x", banner(now) + body, true},
      {"the formatted form goes on", banner(then) + body, banner(now) + body + "x", true},
      {"a date line after the banner", banner(then) + "<!-- on Mon -->\r\n", banner(then) + "<!-- on Tue -->\r\n",
       true},
      {"no banner, but a line like its date line", "<!-- on Mon -->\r\n\r\n" + body, "<!-- on Tue -->\r\n\r\n" + body,
       true},
      {"no empty line ends the banner", "<!-- -*-html-*- -->\r\n<!-- on " + then + " -->\r\n" + body,
       "<!-- -*-html-*- -->\r\n<!-- on " + now + " -->\r\n" + body, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = at("a.html");
    write_whole_file(path, c.original);
    set_old_mtime(path);
    std::string diagnostics;
    // The check runs first and must leave content, time and folder alone, so the rewrite below
    // starts from the same original. It returns 1 for a file that would change and 0 for one that
    // would not.
    EXPECT_EQ(c.changes ? 1 : 0, check_file(path, writes(c.formatted), diagnostics));
    EXPECT_TRUE(same_text(c.original, read_whole_file(path)));
    EXPECT_EQ(OLD_TIME, mtime(path));
    EXPECT_EQ(Names{"a.html"}, entries(folder));
    EXPECT_EQ(0, rewrite_in_place(path, false, writes(c.formatted), diagnostics));
    // When the time alone differs, the file keeps its old banner: the original text is expected,
    // not the formatted one.
    EXPECT_TRUE(same_text(c.changes ? c.formatted : c.original, read_whole_file(path)));
    EXPECT_EQ(c.changes, mtime(path) != OLD_TIME);
    EXPECT_EQ("", diagnostics);
  }
}

TEST_F(SiteRewrite, KeepsPermissionBitsOwnerAndGroup) {
  std::string path = at("a.html");
  write_whole_file(path, "x");
  // Giving a file to another owner takes root, so without it the test checks the permission bits
  // alone.
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, chown(path.c_str(), 1234, 5678));
  }
  // Set-user-ID and set-group-ID survive only if the owner is set before the mode.
  ASSERT_EQ(0, chmod(path.c_str(), root ? 06751 : 0751));
  std::string diagnostics;
  ASSERT_EQ(0, rewrite(path, diagnostics));
  struct stat status {};
  ASSERT_EQ(0, stat(path.c_str(), &status));
  EXPECT_EQ("X", read_whole_file(path));
  // The mask 07777 takes in the set-user-ID and set-group-ID bits as well as the nine permission
  // bits. 06751 has both set, and a change of owner after the mode would clear them.
  EXPECT_EQ(root ? 06751u : 0751u, status.st_mode & 07777);
  if (root) {
    EXPECT_EQ(1234u, status.st_uid);
    EXPECT_EQ(5678u, status.st_gid);
  }
}

TEST_F(SiteRewrite, SymbolicLinkStaysALinkAndItsFinalTargetIsRewritten) {
  std::filesystem::create_directory(at("sub"));
  write_whole_file(at("sub/t.html"), "<b>x</b>");
  std::filesystem::create_symlink("sub/t.html", at("link.html"));
  // Two links in a row: the rewrite has to follow both to sub/t.html. Renaming the new file over
  // the name it was given would turn a link into a plain file.
  std::filesystem::create_symlink("link.html", at("link2.html"));
  std::string diagnostics;
  EXPECT_EQ(0, rewrite(at("link2.html"), diagnostics, true));
  EXPECT_EQ("", diagnostics);
  EXPECT_EQ("<B>X</B>", read_whole_file(at("sub/t.html")));
  EXPECT_TRUE(std::filesystem::is_symlink(at("link.html")));
  EXPECT_TRUE(std::filesystem::is_symlink(at("link2.html")));
  EXPECT_EQ((Names{"link.html", "link2.html", "sub"}), entries(folder));
  // The target's own folder is checked as well, since a temporary file could have been left there
  // instead of beside the links.
  EXPECT_EQ(Names{"t.html"}, entries(at("sub")));
}

TEST_F(SiteRewrite, AnotherWritersChangeWhileTheFileIsFormattedIsKept) {
  // The other writer acts while the file is being formatted: an editor's save renames a
  // new file over it, another program writes into it where it stands.
  struct Case {
    const char* writer;
    std::function<void(const std::string& path)> write;
  };
  const std::string theirs = "<p>the other writer's page, saved while the old one was formatted";
  const Case cases[] = {
      {"save by rename",
       [&](const std::string& path) {
         write_whole_file(path + ".saved", theirs);
         ASSERT_EQ(0, std::rename((path + ".saved").c_str(), path.c_str()));
       }},
      {"write in place", [&](const std::string& path) { write_whole_file(path, theirs); }},
      {"write of the same size",
       [&](const std::string& path) { write_whole_file(path, std::string(theirs.size(), 'z')); }},
  };
  for (const Case& c : cases) {
    const std::string path = at("page.html");
    // The old page is as long as the other writer's, so in all three cases the size stays the same
    // and cannot give the change away.
    write_whole_file(path, std::string(theirs.size(), 'x'));
    set_old_mtime(path);
    // Ten bytes are read before the other writer acts, so the change falls in the middle of
    // formatting. The formatter then finishes normally with 0, and the refusal has to come from
    // the rewrite.
    const Formatter other_writer_meanwhile = [&](Source& in, Sink& out) {
      char first[10];
      in.read(first, sizeof first);
      c.write(path);
      out.write(std::string_view(first, sizeof first));
      return upper_case(in, out);
    };
    std::string diagnostics;
    EXPECT_EQ(2, rewrite_in_place(path, false, other_writer_meanwhile, diagnostics)) << c.writer;
    EXPECT_EQ("tagfold: " + path + ": changed while it was being formatted, left as it is\n", diagnostics) << c.writer;
    const std::string left = read_whole_file(path);
    // Either of the other writer's texts may be left, depending on the case. The old page of "x"
    // or an upper-cased form would mean that their save was lost.
    EXPECT_TRUE(left == theirs || left == std::string(theirs.size(), 'z')) << c.writer << ": " << left;
    EXPECT_EQ(Names{"page.html"}, entries(folder)) << c.writer;
    std::filesystem::remove(path);
  }
}

// The name already has the greatest length the system allows, so a temporary name made by adding
// to it could not be created.
TEST_F(SiteRewrite, LongestFileNameStillGetsATemporaryFileBesideIt) {
  std::string path = at(std::string(NAME_MAX, 'n'));
  write_whole_file(path, "x");
  std::string diagnostics;
  EXPECT_EQ(0, rewrite(path, diagnostics));
  EXPECT_EQ("", diagnostics);
  EXPECT_EQ("X", read_whole_file(path));
}

// A missing file, or a link to nothing, gives 1 from the rewrite, while something that exists but
// is no regular file gives 2. The check gives 2 for all of them.
TEST_F(SiteRewrite, FileThatCannotBeOpenedOrReadIsReportedAndLeftAlone) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    int status;
    const char* reason;
  } cases[] = {
      {"missing.html", [](const std::string&) {}, 1, "No such file or directory"},
      {"dangling.html", [](const std::string& path) { std::filesystem::create_symlink("nowhere", path); }, 1,
       "No such file or directory"},
      {"folder.html", [](const std::string& path) { std::filesystem::create_directory(path); }, 2, "Is a directory"},
      {"fifo.html", [](const std::string& path) { mkfifo(path.c_str(), 0644); }, 2, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = at(c.name);
    c.make(path);
    // Taken after the case has made its entry, so the later comparisons show just what the rewrite
    // or the check added or removed.
    Names before = entries(folder);
    std::string diagnostics;
    EXPECT_EQ(c.status, rewrite(path, diagnostics));
    EXPECT_EQ("tagfold: " + path + ": " + c.reason + "\n", diagnostics);
    EXPECT_EQ(before, entries(folder));
    // A check that cannot tell whether the file would change has one status for it.
    diagnostics.clear();
    EXPECT_EQ(2, check_file(path, upper_case, diagnostics));
    EXPECT_EQ("tagfold: " + path + ": " + c.reason + "\n", diagnostics);
    EXPECT_EQ(before, entries(folder));
  }
}

TEST_F(SiteRewrite, TextInUtf16OrUtf32IsKeptAsItWasMarkedOrNot) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes. As plain literals these would end at the first one, and the
  // third would be an empty string.
  const std::string wide[] = {
      "\xFF\xFE<\0p\0>\0"s,      // UTF-16 with its mark
      "<\0p\0>\0h\0i\0"s,        // UTF-16, little-endian, no mark
      "\0<\0p\0>\0h\0i"s,        // UTF-16, big-endian, no mark
      "<\0\0\0p\0\0\0>\0\0\0"s,  // UTF-32, no mark
  };
  const std::string path = at("wide.html");
  for (const std::string& content : wide) {
    write_whole_file(path, content);
    std::string diagnostics;
    EXPECT_EQ(1, rewrite(path, diagnostics));
    EXPECT_EQ("tagfold: " + path + ": input is UTF-16 (or UTF-32): not prettyprinted, file kept as it was\n",
              diagnostics);
    diagnostics.clear();
    EXPECT_EQ(2, check_file(path, upper_case, diagnostics));
    EXPECT_EQ("tagfold: " + path + ": input is UTF-16 (or UTF-32): not prettyprinted, cannot be checked\n",
              diagnostics);
    EXPECT_EQ(content, read_whole_file(path));
  }
}

TEST_F(SiteRewrite, DocumentCutShortKeepsTheOriginal) {
  std::string path = at("a.html");
  write_whole_file(path, "<ul>deep</ul>");
  // Some output is written before the status 1, so keeping the original must follow from the
  // status and not from an empty result. The formatter's own report comes before the message about
  // the file.
  auto cut_short = [](Source&, Sink& out) {
    out.write("<UL>");
    out.report("a.html:1:list nesting too deep\n");
    return 1;
  };
  std::string diagnostics;
  EXPECT_EQ(1, rewrite_in_place(path, false, cut_short, diagnostics));
  EXPECT_EQ("a.html:1:list nesting too deep\ntagfold: " + path + ": document ended early, file kept as it was\n",
            diagnostics);
  EXPECT_EQ("<ul>deep</ul>", read_whole_file(path));
  EXPECT_EQ(Names{"a.html"}, entries(folder));
  diagnostics.clear();
  EXPECT_EQ(2, check_file(path, cut_short, diagnostics));
  EXPECT_EQ("a.html:1:list nesting too deep\ntagfold: " + path + ": document ended early, cannot be checked\n",
            diagnostics);
}

TEST_F(SiteRewrite, UnwritableFolderLeavesTheFileAsItWas) {
  std::string path = at("a.html");
  write_whole_file(path, "<p>x</p>");
  // Immutability is used in place of permission bits because root passes over those. The result
  // goes into the member at once, so TearDown clears the flag whichever way the test ends.
  immutable = set_immutable(folder, true);
  if (!immutable) GTEST_SKIP() << "this file system cannot make a folder immutable";
  // The flag may be accepted and yet have no effect, so creating a file is tried before the test
  // relies on it.
  if (std::ofstream(at("probe"))) GTEST_SKIP() << "an immutable folder still takes new files";
  std::string diagnostics;
  EXPECT_EQ(2, rewrite(path, diagnostics));
  // An immutable folder fails with "Operation not permitted", not the "Permission denied" that
  // missing write permission would give.
  EXPECT_EQ("tagfold: " + path + ": Operation not permitted\n", diagnostics);
  EXPECT_EQ("<p>x</p>", read_whole_file(path));
  EXPECT_EQ(Names{"a.html"}, entries(folder));
}

TEST_F(SiteRewrite, FullDiskLeavesTheFileAsItWas) {
  std::string small = at("small");
  std::filesystem::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  // Recorded straight after mounting, so that the file system is detached even if an assertion
  // below ends the test.
  mounted = small;
  // The original takes 40 of the 64 kB, so its new form cannot fit beside it.
  std::string content(40000, 'a');
  std::string path = small + "/a.html";
  write_whole_file(path, content);
  // Confirms that the original did fit. Otherwise the later comparison could fail because of the
  // setup and not the rewrite.
  ASSERT_EQ(content, read_whole_file(path));
  std::string diagnostics;
  EXPECT_EQ(2, rewrite(path, diagnostics));
  EXPECT_EQ("tagfold: " + path + ": No space left on device\n", diagnostics);
  EXPECT_TRUE(same_text(content, read_whole_file(path)));
  EXPECT_EQ(Names{"a.html"}, entries(small));
}

/// Flags that tasks on other threads raise and wait for. A wait gives up after a long
/// while, so that a runner that does not run tasks at once fails instead of hanging.
class Flags {
 public:
  explicit Flags(std::size_t count) : raised_(count) {}
  // The flag is set under the lock, so a waiter cannot miss it between testing and sleeping. All
  // waiters are woken because several tasks may wait for the same flag.
  void raise(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      raised_[index] = true;
    }
    changed_.notify_all();
  }
  // Returns at once if the flag is already raised, since the condition is tested before sleeping.
  // The result is false if 30 seconds pass without it.
  bool wait(std::size_t index) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return raised_[index]; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // vector<bool> packs its flags into shared bytes, so even different flags cannot be written from
  // two threads without the common lock.
  std::vector<bool> raised_;
};

TEST(SiteJobs, ReportsInTaskOrderWhenLaterTasksFinishFirst) {
  // Each task waits for the next one to finish: they finish last to first.
  constexpr std::size_t count = 8;
  Flags finished(count);
  auto task = [&](std::size_t index, std::string& diagnostics) {
    // Task 7 waits for nothing and starts the chain. With fewer than eight tasks running at once
    // the chain could not start, and the 9 from a wait that gave up would spoil the expected
    // status.
    if (index + 1 < count && !finished.wait(index + 1)) return 9;
    // Task 6 leaves its text empty, and the report is expected to be skipped for it: the list
    // below goes from task 5 to task 7.
    if (index != 6) diagnostics = "task " + std::to_string(index) + "\n";
    finished.raise(index);
    return index == 3 ? 2 : index == 5 ? 1 : 0;
  };
  std::string reported;
  std::thread::id caller = std::this_thread::get_id();
  // Being called on the caller's thread is what lets this append to a plain string with no lock.
  auto report = [&](std::string_view diagnostics) {
    EXPECT_FALSE(diagnostics.empty());
    EXPECT_EQ(caller, std::this_thread::get_id());
    reported += diagnostics;
  };
  // The result is the highest status, 2 from task 3, and not the last nonzero one, which is 1 from
  // task 5.
  EXPECT_EQ(2, run_jobs(count, 8, task, report));
  EXPECT_EQ("task 0\ntask 1\ntask 2\ntask 3\ntask 4\ntask 5\ntask 7\n", reported);
}

TEST(SiteJobs, ReportsEachTaskAsSoonAsEveryEarlierOneIsDone) {
  // The later tasks finish only once the first task's report has been handed on.
  Flags first_reported(1);
  auto task = [&](std::size_t index, std::string& diagnostics) {
    // If reports were held back until all tasks were done, tasks 1 to 3 would wait in vain, return
    // 9 and fail the test.
    if (index > 0 && !first_reported.wait(0)) return 9;
    diagnostics = std::to_string(index);
    return 0;
  };
  std::string reported;
  auto report = [&](std::string_view diagnostics) {
    reported += diagnostics;
    // The first call is the one that matters, as it lets the waiting tasks go. Raising the flag
    // again for later reports changes nothing.
    first_reported.raise(0);
  };
  EXPECT_EQ(0, run_jobs(4, 4, task, report));
  EXPECT_EQ("0123", reported);
}

TEST(SiteJobs, OneJobRunsStrictlyInOrderOnTheCallingThread) {
  std::string events;
  std::thread::id caller = std::this_thread::get_id();
  auto task = [&](std::size_t index, std::string& diagnostics) {
    EXPECT_EQ(caller, std::this_thread::get_id());
    // Tasks and reports add to the same string without a lock, which is sound here because one job
    // keeps both on the calling thread.
    events += "run " + std::to_string(index) + ";";
    diagnostics = std::to_string(index);
    return static_cast<int>(index % 2);
  };
  auto report = [&](std::string_view diagnostics) { events += "report " + std::string(diagnostics) + ";"; };
  EXPECT_EQ(1, run_jobs(3, 1, task, report));
  EXPECT_EQ("run 0;report 0;run 1;report 1;run 2;report 2;", events);
}

TEST(SiteJobs, EachStatusIsHandedOnInTaskOrderJustAfterItsReport) {
  constexpr std::size_t count = 12;
  for (unsigned jobs : {1u, 8u}) {
    SCOPED_TRACE(jobs);
    // The earlier tasks take longer, so that on eight threads later ones finish first.
    auto task = [&](std::size_t index, std::string& diagnostics) {
      // On eight threads task 0 sleeps 2 * 12 = 24 ms and task 11 just 2 ms. With one job there is
      // no order to upset, so nothing sleeps.
      std::this_thread::sleep_for(std::chrono::milliseconds(jobs > 1 ? 2 * (count - index) : 0));
      if (index % 2 == 1) diagnostics = std::to_string(index);
      return static_cast<int>(index % 3);
    };
    std::string events, expected;
    const std::thread::id caller = std::this_thread::get_id();
    auto report = [&](std::string_view diagnostics) { events += "report " + std::string(diagnostics) + ";"; };
    // Called for each task, with or without diagnostics, so an even task gives a "finished" event
    // with no "report" before it.
    auto finished = [&](std::size_t index, int status) {
      EXPECT_EQ(caller, std::this_thread::get_id());
      events += "finished " + std::to_string(index) + " " + std::to_string(status) + ";";
    };
    // The expected events begin "finished 0 0;report 1;finished 1 1;finished 2 2;report 3;finished
    // 3 0;", the same for one job and for eight.
    for (std::size_t i = 0; i < count; ++i) {
      if (i % 2 == 1) expected += "report " + std::to_string(i) + ";";
      expected += "finished " + std::to_string(i) + " " + std::to_string(i % 3) + ";";
    }
    EXPECT_EQ(2, run_jobs(count, jobs, task, report, finished));
    EXPECT_EQ(expected, events);
  }
}

TEST_F(SiteRewrite, ManyFilesAtOnceReportInCommandLineOrder) {
  constexpr std::size_t count = 24;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    names.push_back(at(std::to_string(i) + ".html"));
    // File 5 is never created, so one failure stands among the successes and must neither stop the
    // other tasks nor shift their reports.
    if (i != 5) write_whole_file(names.back(), "page " + std::to_string(i));
  }
  // The tasks share the list of names but just read it. What they write, the file and the
  // diagnostics, belongs to one task each.
  auto task = [&](std::size_t index, std::string& diagnostics) {
    auto warn_then_format = [&](Source& in, Sink& out) {
      out.report(names[index] + ":1:warning\n");
      return upper_case(in, out);
    };
    return rewrite_in_place(names[index], false, warn_then_format, diagnostics);
  };
  std::string reported;
  EXPECT_EQ(1, run_jobs(count, 8, task, [&](std::string_view d) { reported += d; }));
  std::string expected;
  for (std::size_t i = 0; i < count; ++i) {
    expected += i == 5 ? "tagfold: " + names[i] + ": No such file or directory\n" : names[i] + ":1:warning\n";
    if (i != 5) {
      EXPECT_EQ("PAGE " + std::to_string(i), read_whole_file(names[i]));
    }
  }
  EXPECT_EQ(expected, reported);
  // 23 entries are left, one for each file created: no temporary file remains, and the missing one
  // has not been brought into being.
  EXPECT_EQ(count - 1, entries(folder).size());
}

}  // namespace
}  // namespace tagfold::site
