// The in-place rewrite of one file: format into a temporary file beside the target, then
// rename it over the target, so that a file is at every moment either old or new. And its
// check: format it into nothing but the comparison with what it holds.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "site/attributes.hpp"
#include "site/compare.hpp"
#include "site/file_io.hpp"
#include "site/interrupts.hpp"
#include "site/site.hpp"

namespace tagfold::site {

namespace {

constexpr int STATUS_NOT_OPENED = 1;
constexpr int STATUS_NOT_REWRITTEN = 2;
constexpr int STATUS_WOULD_CHANGE = 1;
constexpr int STATUS_NOT_CHECKED = 2;
constexpr char TEMPORARY_SUFFIX[] = ".tagfold-XXXXXX";

/// Why a file could not be rewritten: its status and the text or the error number that
/// says why, or both.
struct Failure {
  Failure() = default;
  Failure(int status_, int error_, std::string text_ = {}) : status(status_), error(error_), text(std::move(text_)) {}
  int status = 0;
  int error = 0;
  std::string text;
};

/// One file's rewrite, from opening its target to the rename, or its check.
class Rewrite {
 public:
  explicit Rewrite(bool sync) : sync_(sync) {}
  /// The failure, or none with the document's status in `status`.
  Failure run(const std::string& name, const Formatter& format, std::string& diagnostics, int& status);
  /// Writes nothing: the failure, or none with whether the file would change in `differs`.
  Failure check(const std::string& name, const Formatter& format, std::string& diagnostics, bool& differs);

 private:
  Failure open_target(const std::string& name);
  Failure create_temporary();
  Failure format_into_temporary(const Formatter& format, std::string& diagnostics, int& status);
  Failure replace_original();

  bool sync_;
  std::string target_;  ///< the final target of any symbolic links
  std::string folder_;
  Descriptor original_;
  struct stat original_status_ {};
  TemporaryFile temporary_;
  Descriptor temporary_fd_;
  bool same_ = false;  ///< the new content is the original's, the banner's time apart
};

Failure failed(int status) { return {status, errno}; }

/// The failure of an attribute's copy to the new file, which keeps the original.
Failure attribute_failure(const AttributeFailure& failure) {
  if (failure.error == 0) return {};
  const std::string what = failure.name == ACCESS_ACL ? "access control list"
                           : failure.name.empty()     ? "extended attributes"
                                                      : "extended attribute " + failure.name;
  return {STATUS_NOT_REWRITTEN, failure.error, what + " not copied, file kept as it was"};
}

/// Where a formatter writes: the new content is compared with the original as it comes
/// and goes on to the temporary file, if there is one; the reports are the file's.
class NewContent final : public Sink {
 public:
  NewContent(ContentComparison& comparison, FileWriter* file, std::string& diagnostics)
      : comparison_(comparison), file_(file), diagnostics_(diagnostics) {}
  bool write(std::string_view output) override {
    comparison_.add(output.data(), output.size());
    return file_ == nullptr || file_->write(output.data(), output.size());
  }
  void report(std::string_view diagnostics) override { diagnostics_.append(diagnostics); }

 private:
  ContentComparison& comparison_;
  FileWriter* file_;
  std::string& diagnostics_;
};

/// Gives `fd` the owner and group of `original`, or only the group, or neither, as far as
/// the process may: false only for an error other than lacking the right.
bool copy_owner(int fd, const struct stat& original) {
  if (fchown(fd, original.st_uid, original.st_gid) == 0) return true;
  if (errno != EPERM) return false;
  return fchown(fd, static_cast<uid_t>(-1), original.st_gid) == 0 || errno == EPERM;
}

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
  const int fd = temporary_.create(name);
  if (fd < 0) return failed(STATUS_NOT_REWRITTEN);
  temporary_fd_.reset(fd);
  return {};
}

Failure Rewrite::format_into_temporary(const Formatter& format, std::string& diagnostics, int& status) {
  FileSource in(original_.get());
  FileWriter file(temporary_fd_.get());
  // Compared as it is written, so that a file already in its final form is left alone.
  ContentComparison comparison(in);
  NewContent out(comparison, &file, diagnostics);
  status = format(in, out);
  file.flush();
  if (in.error() != 0) return {STATUS_NOT_REWRITTEN, in.error()};
  if (file.error() != 0) return {STATUS_NOT_REWRITTEN, file.error()};
  same_ = comparison.same();
  return {};
}

Failure Rewrite::replace_original() {
  int fd = temporary_fd_.get();
  // Owner first: changing it clears the set-user-ID and set-group-ID bits.
  if (!copy_owner(fd, original_status_)) return failed(STATUS_NOT_REWRITTEN);
  // The attributes while the new file may still be written, the access control list after
  // the permission bits, which would change its mask.
  if (Failure failure = attribute_failure(copy_extended_attributes(original_.get(), fd)); failure.status != 0)
    return failure;
  if (fchmod(fd, original_status_.st_mode & 07777) != 0) return failed(STATUS_NOT_REWRITTEN);
  if (Failure failure = attribute_failure(copy_access_acl(original_.get(), fd)); failure.status != 0) return failure;
  if (sync_ && !fsync_retrying(fd)) return failed(STATUS_NOT_REWRITTEN);
  if (!temporary_fd_.close()) return failed(STATUS_NOT_REWRITTEN);
  if (!temporary_.rename_to(target_)) return failed(STATUS_NOT_REWRITTEN);
  if (!sync_) return {};
  Descriptor folder(open_retrying(folder_.c_str(), O_RDONLY | O_DIRECTORY));
  if (!folder.valid() || !fsync_retrying(folder.get())) return failed(STATUS_NOT_REWRITTEN);
  return {};
}

/// Whether the file begins with a UTF-16 or UTF-32 byte-order mark: text the program
/// cannot read, which it only copies through.
bool begins_wide(int fd) {
  unsigned char head[4] = {};
  const ssize_t n = pread(fd, head, sizeof head, 0);
  if (n >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) return true;
  return n == 4 && head[0] == 0 && head[1] == 0 && head[2] == 0xFE && head[3] == 0xFF;
}

Failure Rewrite::run(const std::string& name, const Formatter& format, std::string& diagnostics, int& status) {
  Failure failure = open_target(name);
  if (failure.status == 0 && begins_wide(original_.get()))
    return {STATUS_NOT_OPENED, 0, "input is UTF-16 (or UTF-32): not prettyprinted, file kept as it was"};
  if (failure.status == 0) failure = create_temporary();
  if (failure.status == 0) failure = format_into_temporary(format, diagnostics, status);
  if (failure.status != 0) return failure;
  // A document cut short by a fatal error keeps the original, since writing it back would
  // lose the rest of the file; equal content keeps it too, with its times.
  if (status != 0) return {status, 0, "document ended early, file kept as it was"};
  if (same_) return {};
  return replace_original();
}

Failure Rewrite::check(const std::string& name, const Formatter& format, std::string& diagnostics, bool& differs) {
  // Any failure is one status: the check could not say whether the file would change.
  const Failure failure = open_target(name);
  if (failure.status != 0) return {STATUS_NOT_CHECKED, failure.error, failure.text};
  if (begins_wide(original_.get()))
    return {STATUS_NOT_CHECKED, 0, "input is UTF-16 (or UTF-32): not prettyprinted, cannot be checked"};
  FileSource in(original_.get());
  const int status = check_content(in, format, diagnostics);
  if (in.error() != 0) return {STATUS_NOT_CHECKED, in.error()};
  if (status == STATUS_NOT_CHECKED) return {STATUS_NOT_CHECKED, 0, "document ended early, cannot be checked"};
  differs = status == STATUS_WOULD_CHANGE;
  return {};
}

/// The failure's line in the file's report, and its status.
int report_failure(const std::string& name, const Failure& failure, std::string& diagnostics) {
  std::string reason = failure.text;
  if (failure.error != 0) reason += (reason.empty() ? "" : ": ") + error_text(failure.error);
  diagnostics += "tagfold: " + name + ": " + reason + "\n";
  return failure.status;
}

}  // namespace

int rewrite_in_place(const std::string& name, bool sync, const Formatter& format, std::string& diagnostics) {
  int status = 0;
  Failure failure = Rewrite(sync).run(name, format, diagnostics, status);
  if (failure.status == 0) return status;
  return report_failure(name, failure, diagnostics);
}

int check_content(Source& original, const Formatter& format, std::string& diagnostics) {
  ContentComparison comparison(original);
  NewContent out(comparison, nullptr, diagnostics);
  if (format(original, out) != 0) return STATUS_NOT_CHECKED;
  return comparison.same() ? 0 : STATUS_WOULD_CHANGE;
}

int check_file(const std::string& name, const Formatter& format, std::string& diagnostics) {
  bool differs = false;
  Failure failure = Rewrite(false).check(name, format, diagnostics, differs);
  if (failure.status == 0) return differs ? STATUS_WOULD_CHANGE : 0;
  return report_failure(name, failure, diagnostics);
}

}  // namespace tagfold::site
