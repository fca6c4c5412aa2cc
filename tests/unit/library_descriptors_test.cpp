// The library's source and sink on file descriptors: a document from a pipe or a file into
// another gives what the in-memory form gives, and a descriptor that fails ends the run
// with status 2 and its errno.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.hpp"
#include "tagfold/tagfold.hpp"

namespace {

using tagfold_test::read_whole_file;
using tagfold_test::same_text;
using tagfold_test::TemporaryFolder;

/// Far more than a pipe holds, with warnings, and a comment never ended that a source
/// able to read ahead searches past the bytes held.
const std::string page = [] {
  // The quote opened here is never closed, as no other quote follows in the page.
  std::string text = "<A HREF=\"x>y</A>\n";
  // These lines come to about 111,000 bytes, and the words of the open comment below add 100,000.
  for (int i = 0; i < 4000; ++i) text += "<p>one " + std::to_string(i) + "<ul><li>two</ul>\n";
  text += "<!-- never ended <p>";
  for (int i = 0; i < 20000; ++i) text += "word ";
  return text;
}();

// A write to a pipe may take fewer bytes than it was given, so the rest is offered again until
// nothing is left. An empty text succeeds at once.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Owns both ends. A closed end is marked -1, so a test may close one early and the destructor will
// not close that number again after it has been given to another file.
struct Pipe {
  int read_end = -1, write_end = -1;
  // pipe2 fills two ints from read_end on, so write_end must stay declared right after it.
  Pipe() { EXPECT_EQ(::pipe2(&read_end, O_CLOEXEC), 0); }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read_end >= 0) ::close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
};

// The fixed name makes the diagnostics of a descriptor run comparable word for word with those of
// the in-memory run.
tagfold::Options named_options() {
  tagfold::Options options;
  options.banner = false;
  options.name = "page.html";
  return options;
}

TEST(LibraryDescriptors, FromAPipeIntoAPipeAsInMemory) {
  const tagfold::Result expected = tagfold::format(page, named_options());
  // With no diagnostics expected, the comparison of the reports below would show nothing.
  ASSERT_NE(expected.diagnostics, "");
  // Non-blocking, the run's ends of the pipes often find nothing to read or no room.
  for (const bool non_blocking : {false, true}) {
    Pipe in, out;
    if (non_blocking) {
      // Each end of a pipe has its own status flags, so the writer and reader threads still block
      // on theirs.
      ASSERT_EQ(::fcntl(in.read_end, F_SETFL, O_NONBLOCK), 0);
      ASSERT_EQ(::fcntl(out.write_end, F_SETFL, O_NONBLOCK), 0);
    }
    // The page is larger than a pipe holds, so it has to be fed and the output drained while
    // format() runs in this thread; otherwise each side would wait for the other.
    std::thread writer([&] {
      for (std::size_t at = 0; at < page.size(); at += 1000) {
        EXPECT_TRUE(write_all(in.write_end, std::string_view(page).substr(at, 1000)));
      }
      // The source meets the end of the document only once this end is closed.
      in.close_write();
    });
    std::string output;
    std::thread reader([&] {
      char block[1000];
      for (ssize_t n; (n = ::read(out.read_end, block, sizeof block)) > 0;) {
        output.append(block, static_cast<std::size_t>(n));
      }
    });
    tagfold::DescriptorSource source(in.read_end);
    tagfold::DescriptorSink sink(out.write_end);
    const int status = tagfold::format(source, sink, named_options());
    // The reader's loop ends when the last write end is closed, so this must come before
    // reader.join().
    out.close_write();
    // Whatever a run that ended early left unread, so that the writer ends.
    ASSERT_EQ(::fcntl(in.read_end, F_SETFL, 0), 0);
    // Reading has to block again for this loop: without waiting, a read of an empty pipe fails at
    // once and the loop would stop while the writer still had text to send.
    char rest[4096];
    while (::read(in.read_end, rest, sizeof rest) > 0) {
    }
    writer.join();
    reader.join();
    EXPECT_EQ(status, expected.status) << non_blocking;
    EXPECT_EQ(source.error(), 0) << non_blocking;
    EXPECT_EQ(sink.error(), 0) << non_blocking;
    EXPECT_EQ(sink.reports(), expected.diagnostics) << non_blocking;
    EXPECT_TRUE(same_text(expected.output, output)) << non_blocking;
  }
}

TEST(LibraryDescriptors, FromWhereAFileStandsIntoFiles) {
  const tagfold::Result expected = tagfold::format(page, named_options());
  TemporaryFolder folder("tagfold-descriptors");
  tagfold_test::write_whole_file(folder.path() / "in.html", "not the input\n" + page);
  const int in = ::open((folder.path() / "in.html").c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open((folder.path() / "out.html").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int reports = ::open((folder.path() / "reports").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_TRUE(in >= 0 && out >= 0 && reports >= 0);
  // "not the input\n" is 14 bytes long, so the input begins right after it.
  ASSERT_EQ(::lseek(in, 14, SEEK_SET), 14);

  tagfold::DescriptorSource source(in);
  tagfold::DescriptorSink sink(out, reports);
  const int status = tagfold::format(source, sink, named_options());
  EXPECT_EQ(status, expected.status);
  // With a descriptor of their own the reports go there and are not collected in the sink.
  EXPECT_EQ(sink.reports(), "");
  EXPECT_EQ(read_whole_file(folder.path() / "reports"), expected.diagnostics);
  EXPECT_TRUE(same_text(expected.output, read_whole_file(folder.path() / "out.html")));

  // A regular file is read ahead from where the input began.
  char head[8] = {};
  // Offset 0 is where the source began, 14 bytes into the file: the seven bytes are "<A HREF", not
  // "not the". The eighth byte of `head` stays zero and ends the string.
  EXPECT_EQ(source.read_at(head, 7, 0), 7);
  EXPECT_EQ(std::string(head), page.substr(0, 7));
  for (int fd : {in, out, reports}) ::close(fd);
}

TEST(LibraryDescriptors, ADescriptorThatFailsEndsTheRunWithStatusTwo) {
  TemporaryFolder folder("tagfold-descriptors");
  tagfold_test::write_whole_file(folder.path() / "in.html", page);
  const int file = ::open((folder.path() / "in.html").c_str(), O_RDONLY | O_CLOEXEC);
  // A directory can be opened for reading, but read() on it fails with EISDIR, so the failure
  // comes during the run.
  const int directory = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int out = ::open((folder.path() / "out.html").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_TRUE(file >= 0 && directory >= 0 && out >= 0);
  struct Case {
    const char* what;
    int in, out;
    // The errno expected on each side, 0 for the side that does not fail.
    int source_error, sink_error;
  };
  const std::vector<Case> cases = {
      {"input a directory", directory, out, EISDIR, 0},
      {"input no descriptor", -1, out, EBADF, 0},
      {"output open for reading only", file, file, 0, EBADF},
      {"output no descriptor", file, -1, 0, EBADF},
  };
  for (const Case& c : cases) {
    // The cases share `file`, and a run moves its offset; without this a later case would start at
    // the end of the page.
    ASSERT_EQ(::lseek(file, 0, SEEK_SET), 0);
    tagfold::DescriptorSource source(c.in);
    tagfold::DescriptorSink sink(c.out);
    EXPECT_EQ(tagfold::format(source, sink, named_options()), 2) << c.what;
    EXPECT_EQ(source.error(), c.source_error) << c.what;
    EXPECT_EQ(sink.error(), c.sink_error) << c.what;
  }
  for (int fd : {file, directory, out}) ::close(fd);
}

}  // namespace
