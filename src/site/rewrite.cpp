// The in-place rewrite of one file: format into a temporary file beside the target, then
// rename it over the target, so that a file is at every moment either old or new.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "site/file_io.hpp"
#include "site/site.hpp"

namespace tagfold::site {

namespace {

constexpr int STATUS_NOT_OPENED = 1;
constexpr int STATUS_NOT_REWRITTEN = 2;
constexpr std::size_t COMPARE_BLOCK_SIZE = 1 << 16;
constexpr char TEMPORARY_SUFFIX[] = ".tagfold-XXXXXX";

/// Why a file could not be rewritten: its status and the error number or text that says why.
struct Failure {
  int status = 0;
  int error = 0;
  const char* text = nullptr;
};

/// One file's rewrite, from opening its target to the rename.
class Rewrite {
 public:
  explicit Rewrite(bool sync) : sync_(sync) {}
  ~Rewrite();
  /// The failure, or none with the document's status in `status`.
  Failure run(const std::string& name, const Formatter& format, std::string& diagnostics, int& status);

 private:
  Failure open_target(const std::string& name);
  Failure create_temporary();
  Failure format_into_temporary(const Formatter& format, std::string& diagnostics, int& status);
  bool same_as_original();
  Failure replace_original();
  void discard_temporary();

  bool sync_;
  std::string target_;  ///< the final target of any symbolic links
  std::string folder_;
  Descriptor original_;
  struct stat original_status_ {};
  std::string temporary_;  ///< its name while it exists
  Descriptor temporary_fd_;
  std::uint64_t new_size_ = 0;
};

Failure failed(int status) { return {status, errno}; }

/// Gives `fd` the owner and group of `original`, or only the group, or neither, as far as
/// the process may: false only for an error other than lacking the right.
bool copy_owner(int fd, const struct stat& original) {
  if (fchown(fd, original.st_uid, original.st_gid) == 0) return true;
  if (errno != EPERM) return false;
  return fchown(fd, static_cast<uid_t>(-1), original.st_gid) == 0 || errno == EPERM;
}

Rewrite::~Rewrite() { discard_temporary(); }

Failure Rewrite::open_target(const std::string& name) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(name.c_str(), nullptr), free);
  if (!resolved) return failed(STATUS_NOT_OPENED);
  target_ = resolved.get();
  std::size_t slash = target_.rfind('/');
  folder_ = slash == 0 ? "/" : target_.substr(0, slash);
  // Non-blocking, so that naming a FIFO cannot hang the run; regular files ignore it.
  original_.reset(open_retrying(target_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK));
  if (!original_.valid()) return failed(STATUS_NOT_OPENED);
  if (fstat(original_.get(), &original_status_) != 0) return failed(STATUS_NOT_REWRITTEN);
  if (S_ISDIR(original_status_.st_mode)) return {STATUS_NOT_REWRITTEN, EISDIR};
  if (!S_ISREG(original_status_.st_mode)) return {STATUS_NOT_REWRITTEN, 0, "not a regular file"};
  return {};
}

Failure Rewrite::create_temporary() {
  std::string base = target_.substr(target_.rfind('/') + 1);
  // Short enough for the longest file name the folder accepts.
  base.resize(std::min(base.size(), std::size_t{NAME_MAX} - sizeof TEMPORARY_SUFFIX));
  std::string name = folder_ + (folder_ == "/" ? "." : "/.") + base + TEMPORARY_SUFFIX;
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return failed(STATUS_NOT_REWRITTEN);
  temporary_fd_.reset(fd);
  temporary_ = name;
  return {};
}

Failure Rewrite::format_into_temporary(const Formatter& format, std::string& diagnostics, int& status) {
  FileReader in(original_.get());
  FileWriter out(temporary_fd_.get());
  status = format(in, out, diagnostics);
  out.flush();
  if (in.error() != 0) return {STATUS_NOT_REWRITTEN, in.error()};
  if (out.error() != 0) return {STATUS_NOT_REWRITTEN, out.error()};
  new_size_ = out.written();
  return {};
}

bool Rewrite::same_as_original() {
  if (new_size_ != static_cast<std::uint64_t>(original_status_.st_size)) return false;
  std::unique_ptr<char[]> old_block(new char[COMPARE_BLOCK_SIZE]);
  std::unique_ptr<char[]> new_block(new char[COMPARE_BLOCK_SIZE]);
  for (off_t offset = 0;;) {
    ssize_t old_n = pread_fully(original_.get(), old_block.get(), COMPARE_BLOCK_SIZE, offset);
    ssize_t new_n = pread_fully(temporary_fd_.get(), new_block.get(), COMPARE_BLOCK_SIZE, offset);
    // A failed read back means "not known to be equal": the file is then rewritten.
    if (old_n < 0 || new_n < 0 || old_n != new_n) return false;
    if (old_n == 0) return true;
    if (std::memcmp(old_block.get(), new_block.get(), static_cast<std::size_t>(old_n)) != 0) return false;
    offset += old_n;
  }
}

Failure Rewrite::replace_original() {
  int fd = temporary_fd_.get();
  // Owner first: changing it clears the set-user-ID and set-group-ID bits.
  if (!copy_owner(fd, original_status_)) return failed(STATUS_NOT_REWRITTEN);
  if (fchmod(fd, original_status_.st_mode & 07777) != 0) return failed(STATUS_NOT_REWRITTEN);
  if (sync_ && !fsync_retrying(fd)) return failed(STATUS_NOT_REWRITTEN);
  if (!temporary_fd_.close()) return failed(STATUS_NOT_REWRITTEN);
  if (rename(temporary_.c_str(), target_.c_str()) != 0) return failed(STATUS_NOT_REWRITTEN);
  temporary_.clear();
  if (!sync_) return {};
  Descriptor folder(open_retrying(folder_.c_str(), O_RDONLY | O_DIRECTORY));
  if (!folder.valid() || !fsync_retrying(folder.get())) return failed(STATUS_NOT_REWRITTEN);
  return {};
}

void Rewrite::discard_temporary() {
  if (temporary_.empty()) return;
  unlink(temporary_.c_str());
  temporary_.clear();
}

Failure Rewrite::run(const std::string& name, const Formatter& format, std::string& diagnostics, int& status) {
  Failure failure = open_target(name);
  if (failure.status == 0) failure = create_temporary();
  if (failure.status == 0) failure = format_into_temporary(format, diagnostics, status);
  if (failure.status != 0) return failure;
  // A document cut short by a fatal error keeps the original, since writing it back would
  // lose the rest of the file; equal content keeps it too, with its times.
  if (status != 0) return {status, 0, "document ended early, file kept as it was"};
  if (same_as_original()) return {};
  return replace_original();
}

}  // namespace

int rewrite_in_place(const std::string& name, bool sync, const Formatter& format, std::string& diagnostics) {
  int status = 0;
  Failure failure = Rewrite(sync).run(name, format, diagnostics, status);
  if (failure.status == 0) return status;
  std::string reason = failure.text ? failure.text : error_text(failure.error);
  diagnostics += "tagfold: " + name + ": " + reason + "\n";
  return failure.status;
}

}  // namespace tagfold::site
