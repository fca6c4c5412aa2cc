// What a file rewritten in place (-r) keeps besides its content: its access control list,
// its other extended attributes and its permission bits; no list from its folder that it
// did not have; and where an attribute cannot be set on the new file, the file as it was
// when the attribute grants or denies access, the new file without it otherwise.
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using tagfold_test::read_whole_file;
using tagfold_test::write_whole_file;
using Attributes = std::map<std::string, std::string>;

constexpr char ACCESS_ACL[] = "system.posix_acl_access";
constexpr char DEFAULT_ACL[] = "system.posix_acl_default";
constexpr uid_t DAEMON = 1;
constexpr gid_t NOGROUP = 65534;

// ---- Access control lists as the kernel holds them in their extended attribute ----

enum Tag : std::uint16_t { USER_OBJ = 0x01, USER = 0x02, GROUP_OBJ = 0x04, GROUP = 0x08, MASK = 0x10, OTHER = 0x20 };
constexpr std::uint32_t NO_ID = 0xffffffff;

struct Entry {
  Tag tag;
  std::uint16_t permissions;  ///< 4 read, 2 write, 1 execute
  std::uint32_t id = NO_ID;
};

/// The attribute's value: a version, then each entry as tag, permissions and id, in the
/// order of their tags and ids (a little-endian machine's layout).
std::string acl_value(const std::vector<Entry>& entries) {
  std::string value(4 + 8 * entries.size(), '\0');
  const std::uint32_t version = 2;
  std::memcpy(value.data(), &version, 4);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    char* at = value.data() + 4 + 8 * i;
    std::memcpy(at, &entries[i].tag, 2);
    std::memcpy(at + 2, &entries[i].permissions, 2);
    std::memcpy(at + 4, &entries[i].id, 4);
  }
  return value;
}

/// The list as getfacl shows it, on one line: "user::rw- user:1:rw- group::r-- ...".
std::string describe_acl(const std::string& value) {
  std::string text;
  for (std::size_t at = 4; at + 8 <= value.size(); at += 8) {
    std::uint16_t tag, permissions;
    std::uint32_t id;
    std::memcpy(&tag, value.data() + at, 2);
    std::memcpy(&permissions, value.data() + at + 2, 2);
    std::memcpy(&id, value.data() + at + 4, 4);
    const char* kind = tag & (USER_OBJ | USER)     ? "user"
                       : tag & (GROUP_OBJ | GROUP) ? "group"
                       : tag == MASK               ? "mask"
                                                   : "other";
    text += std::string(text.empty() ? "" : " ") + kind + ":" + (id == NO_ID ? "" : std::to_string(id)) + ":" +
            (permissions & 4 ? "r" : "-") + (permissions & 2 ? "w" : "-") + (permissions & 1 ? "x" : "-");
  }
  return text;
}

/// Every extended attribute of `path`, the access control lists shown as getfacl shows them.
Attributes attributes_of(const fs::path& path) {
  Attributes attributes;
  std::vector<char> names(65536);
  const ssize_t size = listxattr(path.c_str(), names.data(), names.size());
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
    const char* name = names.data() + at;
    std::string value(65536, '\0');
    const ssize_t length = getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    attributes[name] = std::strncmp(name, "system.posix_acl_", 17) == 0 ? describe_acl(value) : value;
  }
  return attributes;
}

bool set_attribute(const fs::path& path, const char* name, const std::string& value) {
  return setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

ino_t inode_of(const fs::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_ino;
}

/// `u:daemon:rw` added to a file of mode 0640: the mask becomes rw-, the owning group stays r--.
const std::string daemon_may_write =
    acl_value({{USER_OBJ, 6}, {USER, 6, DAEMON}, {GROUP_OBJ, 4}, {MASK, 6}, {OTHER, 0}});

const std::string unformatted = "<p>hi\n";

class InPlaceAttributes : public testing::Test {
 protected:
  /// `name` in the folder, unformatted, with mode 0640 and the group nogroup.
  fs::path make_file(const std::string& name) {
    const fs::path path = folder / name;
    write_whole_file(path, unformatted);
    chmod(path.c_str(), 0640);
    EXPECT_EQ(0, chown(path.c_str(), static_cast<uid_t>(-1), NOGROUP));
    return path;
  }

  const tagfold_test::TemporaryFolder made{"tagfold-attributes"};
  const fs::path folder = made.path();
};

TEST_F(InPlaceAttributes, AccessControlListAndExtendedAttributesAreKept) {
  const fs::path file = make_file("a.html");
  if (!set_attribute(file, ACCESS_ACL, daemon_may_write)) GTEST_SKIP() << "no access control lists here";
  if (!set_attribute(file, "user.x", "1")) GTEST_SKIP() << "no user attributes here";
  set_attribute(file, "user.empty", "");
  // Only a privileged process sets these; the program, run by it, copies them too.
  set_attribute(file, "trusted.x", "2");
  const Attributes before = attributes_of(file);
  ASSERT_EQ("user::rw- user:1:rw- group::r-- mask::rw- other::---", before.at(ACCESS_ACL));
  const mode_t mode = mode_of(file);
  const ino_t inode = inode_of(file);

  const tagfold_test::Result run = tagfold_test::run_program_in(folder, {"-n", "-r", "a.html"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.errors);
  ASSERT_NE(inode, inode_of(file)) << "not rewritten";
  // The owning group would otherwise take the mask's write right, and daemon lose its own.
  EXPECT_EQ(before, attributes_of(file));
  EXPECT_EQ(mode, mode_of(file));
  struct stat status {};
  stat(file.c_str(), &status);
  EXPECT_EQ(NOGROUP, status.st_gid);
}

TEST_F(InPlaceAttributes, FolderDefaultListIsNotGivenToAFileWithoutOne) {
  // The new file is made in the folder, whose default list it takes; the original was
  // there before the folder had one.
  const fs::path file = make_file("a.html");
  const std::string inherited = acl_value({{USER_OBJ, 7}, {USER, 7, DAEMON}, {GROUP_OBJ, 7}, {MASK, 7}, {OTHER, 7}});
  if (!set_attribute(folder, DEFAULT_ACL, inherited)) GTEST_SKIP() << "no access control lists here";
  const ino_t inode = inode_of(file);

  const tagfold_test::Result run = tagfold_test::run_program_in(folder, {"-n", "-r", "a.html"});
  EXPECT_EQ(0, run.status);
  ASSERT_NE(inode, inode_of(file)) << "not rewritten";
  EXPECT_EQ(Attributes{}, attributes_of(file));
  EXPECT_EQ(0640u, mode_of(file));
}

// ---- Attributes that the new file cannot take ----

/// How the program is run: with every fsetxattr failing with `failing_set`, as on a file
/// system or for a process that cannot set the attributes, and as `user`.
struct Restrictions {
  int failing_set = 0;
  uid_t user = 0;  ///< with root's right to change it; 0 leaves the test's own
};

/// The program run in `folder` so restricted: its status (77 where the restrictions
/// cannot be had) and standard error.
tagfold_test::Result run_restricted(const fs::path& folder, const std::vector<std::string>& arguments,
                                    const Restrictions& restrictions) {
#if defined(__x86_64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
  constexpr std::uint32_t arch = 0;
#endif
  const std::string errors_file = folder.string() + ".stderr";
  std::vector<std::string> words = {"tagfold"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open("/dev/null", O_WRONLY);
    const int err = open(errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (chdir(folder.c_str()) != 0 || out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (restrictions.user != 0 &&
        (setgroups(0, nullptr) != 0 || setgid(restrictions.user) != 0 || setuid(restrictions.user) != 0))
      _exit(77);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fsetxattr, 0, 1),
        BPF_STMT(BPF_RET | BPF_K,
                 SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(restrictions.failing_set) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    if (restrictions.failing_set != 0 && (arch == 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                                          prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0))
      _exit(77);
    execv(TAGFOLD_PROGRAM, argv.data());
    _exit(127);
  }
  tagfold_test::Result result = tagfold_test::wait_for_program(child);
  result.errors = read_whole_file(errors_file);
  fs::remove(errors_file);
  return result;
}

TEST_F(InPlaceAttributes, ReadOnlyFileRewrittenByItsOwnerKeepsItsListAndAttributes) {
  // Run by an ordinary user, its owner: the attributes go to the new file before its
  // permission bits make it read-only, and security.* is not the user's to set, so it is
  // left out.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const fs::path site = folder / "site";
  fs::create_directory(site);
  chmod(folder.c_str(), 0755);
  ASSERT_EQ(0, chown(site.c_str(), DAEMON, DAEMON));
  const fs::path file = site / "a.html";
  write_whole_file(file, unformatted);
  ASSERT_EQ(0, chown(file.c_str(), DAEMON, DAEMON));
  // Read for the group nogroup too: r--r--r-- with a mask of r--.
  if (!set_attribute(file, ACCESS_ACL,
                     acl_value({{USER_OBJ, 4}, {GROUP_OBJ, 4}, {GROUP, 4, NOGROUP}, {MASK, 4}, {OTHER, 4}})))
    GTEST_SKIP() << "no access control lists here";
  if (!set_attribute(file, "user.x", "1")) GTEST_SKIP() << "no user attributes here";
  const Attributes expected = attributes_of(file);
  set_attribute(file, "security.x", "1");
  const ino_t inode = inode_of(file);

  const tagfold_test::Result run = run_restricted(site, {"-n", "-r", "a.html"}, {0, DAEMON});
  if (run.status == 77) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.errors);
  ASSERT_NE(inode, inode_of(file)) << "not rewritten";
  EXPECT_EQ(expected, attributes_of(file));
  EXPECT_EQ(0444u, mode_of(file));
}

TEST_F(InPlaceAttributes, AttributeThatCannotBeSetKeepsTheFileOnlyWhereItGrantsAccess) {
  struct Case {
    int error;
    const char* attribute;
    std::string value;
    std::string report;  ///< empty where the file is rewritten without the attribute
  };
  const std::vector<Case> cases = {
      {EOPNOTSUPP, "user.x", "1", ""},
      {EOPNOTSUPP, ACCESS_ACL, daemon_may_write,
       "tagfold: a.html: access control list not copied, file kept as it was: Operation not supported\n"},
      {EPERM, ACCESS_ACL, daemon_may_write,
       "tagfold: a.html: access control list not copied, file kept as it was: Operation not permitted\n"},
      {EPERM, "trusted.x", "1", ""},
      {EPERM, "security.x", "1", ""},
      // Not a right the process lacks: the rewrite would lose what the file holds.
      {EPERM, "user.x", "1",
       "tagfold: a.html: extended attribute user.x not copied, file kept as it was: Operation not permitted\n"},
      {ENOSPC, "user.x", "1",
       "tagfold: a.html: extended attribute user.x not copied, file kept as it was: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + " failing with " + std::strerror(c.error));
    fs::remove_all(folder / "site");
    fs::create_directory(folder / "site");
    const fs::path file = folder / "site/a.html";
    write_whole_file(file, unformatted);
    // A file with no attributes is rewritten in the same run.
    write_whole_file(folder / "site/b.html", unformatted);
    if (!set_attribute(file, c.attribute, c.value)) {
      std::cout << "cannot set " << c.attribute << " here: case left out\n";
      continue;
    }
    const ino_t inode = inode_of(file);

    const tagfold_test::Result run = run_restricted(folder / "site", {"-n", "-r", "a.html", "b.html"}, {c.error});
    if (run.status == 77) GTEST_SKIP() << "cannot make fsetxattr fail here";
    EXPECT_EQ(c.report.empty() ? 0 : 2, run.status);
    EXPECT_EQ(c.report, run.errors);
    EXPECT_NE(unformatted, read_whole_file(folder / "site/b.html"));
    if (c.report.empty()) {
      EXPECT_NE(unformatted, read_whole_file(file));
    } else {
      EXPECT_EQ(unformatted, read_whole_file(file));
      EXPECT_EQ(inode, inode_of(file));
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder / "site")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"a.html", "b.html"}), names) << "a temporary file was left behind";
  }
}

}  // namespace
