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
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "common/wide_text.hpp"
#include "site/attributes.hpp"
#include "site/compare.hpp"
#include "site/file_io.hpp"
#include "site/folder_chain.hpp"
#include "site/interrupts.hpp"
#include "site/site.hpp"

namespace tagfold::site {

namespace {

constexpr int STATUS_NOT_OPENED = 1;
constexpr int STATUS_NOT_REWRITTEN = 2;
constexpr int STATUS_WOULD_CHANGE = 1;
constexpr int STATUS_NOT_CHECKED = 2;
constexpr char TEMPORARY_SUFFIX[] = ".tagfold-XXXXXX";
constexpr char TEMPORARY_PREFIX[] = ".tagfold-";

/// Why a file could not be rewritten: its status and the text or the error number that
/// says why, or both.
struct Failure {
  Failure() = default;
  Failure(int status_, int error_, std::string text_ = {}) : status(status_), error(error_), text(std::move(text_)) {}
  int status = 0;
  int error = 0;
  std::string text;
};

/// One file's rewrite, from opening it to the rename, or its check. Every step after the
/// folder is opened acts on the folder's descriptor, so that nothing is resolved twice.
class Rewrite {
 public:
  Rewrite(const Site& site, const Rewriting& how) : site_(site), how_(how) {}
  /// The failure, or none with the document's status in `status`.
  Failure run(const SiteFile& file, const Formatter& format, std::string& diagnostics, int& status);
  /// Writes nothing: the failure, or none with whether the file would change in `differs`.
  Failure check(const SiteFile& file, const Formatter& format, std::string& diagnostics, bool& differs);

 private:
  Failure open_folder(const SiteFile& file);
  Failure open_original(const SiteFile& file);
  Failure create_temporary();
  Failure format_into_temporary(const Formatter& format, std::string& diagnostics, int& status);
  Failure replace_original();
  bool unchanged_since_read();

  const Site& site_;
  Rewriting how_;
  Site::Lease lease_{site_};
  Descriptor named_folder_;  ///< the folder of a file named on the command line
  int folder_ = -1;          ///< the folder's descriptor, held by the lease or by named_folder_
  std::string leaf_;         ///< the file's name in its folder
  Descriptor original_;
  struct stat original_status_ {};
  TemporaryFile temporary_;
  Descriptor temporary_fd_;
  bool same_ = false;  ///< the new content is the original's, the banner's time apart
};

constexpr char REPLACED[] = "replaced during the run, left alone";
constexpr char CHANGED[] = "changed while it was being formatted, left as it is";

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

Failure Rewrite::open_folder(const SiteFile& file) {
  if (file.folder != NO_FOLDER) {
    std::string why;
    folder_ = lease_.chain().open(file.folder, why);
    if (folder_ < 0) return {STATUS_NOT_REWRITTEN, 0, "folder " + site_.folders[file.folder].path + " " + why};
    leaf_ = file.leaf;
    return {};
  }
  // A name on the command line: its links are followed, once, to the final target.
  std::unique_ptr<char, decltype(&free)> resolved(realpath(file.name.c_str(), nullptr), free);
  if (!resolved) return failed(STATUS_NOT_OPENED);
  const std::string target = resolved.get();
  const std::size_t slash = target.rfind('/');
  leaf_ = target.substr(slash + 1);
  // The root itself: it cannot be rewritten, and says so as a folder.
  if (leaf_.empty()) return {STATUS_NOT_REWRITTEN, EISDIR};
  named_folder_.reset(open_retrying(slash == 0 ? "/" : target.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY));
  if (!named_folder_.valid()) return failed(STATUS_NOT_OPENED);
  folder_ = named_folder_.get();
  return {};
}

Failure Rewrite::open_original(const SiteFile& file) {
  if (Failure failure = open_folder(file); failure.status != 0) return failure;
  // Non-blocking, so that naming a FIFO cannot hang the run; regular files ignore it.
  const int fd = openat_retrying(folder_, leaf_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  // A link where the walk, or the resolving of the name, found a file.
  if (fd < 0 && errno == ELOOP) return {STATUS_NOT_REWRITTEN, 0, REPLACED};
  original_.reset(fd);
  if (!original_.valid()) return failed(STATUS_NOT_OPENED);
  if (fstat(original_.get(), &original_status_) != 0) return failed(STATUS_NOT_REWRITTEN);
  if (S_ISDIR(original_status_.st_mode)) return {STATUS_NOT_REWRITTEN, EISDIR};
  if (!S_ISREG(original_status_.st_mode)) return {STATUS_NOT_REWRITTEN, 0, "not a regular file"};
  return {};
}

Failure Rewrite::create_temporary() {
  std::string base = leaf_;
  // Short enough for the longest file name the folder accepts.
  base.resize(std::min(base.size(), std::size_t{NAME_MAX} - sizeof TEMPORARY_SUFFIX));
  const int fd = temporary_.create(folder_, "." + base + TEMPORARY_PREFIX);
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
  if (how_.sync && !fsync_retrying(fd)) return failed(STATUS_NOT_REWRITTEN);
  if (!temporary_fd_.close()) return failed(STATUS_NOT_REWRITTEN);
  // As late as can be: another writer's save or change since the file was read wins.
  if (!unchanged_since_read()) return {STATUS_NOT_REWRITTEN, 0, CHANGED};
  if (!temporary_.rename_to(leaf_)) return failed(STATUS_NOT_REWRITTEN);
  if (how_.sync && !fsync_retrying(folder_)) return failed(STATUS_NOT_REWRITTEN);
  return {};
}

bool Rewrite::unchanged_since_read() {
  struct stat now {};
  if (fstat(original_.get(), &now) != 0) return false;
  const auto same_file = [this](const struct stat& other) {
    return other.st_dev == original_status_.st_dev && other.st_ino == original_status_.st_ino;
  };
  if (!same_file(now) || now.st_size != original_status_.st_size ||
      now.st_mtim.tv_sec != original_status_.st_mtim.tv_sec || now.st_mtim.tv_nsec != original_status_.st_mtim.tv_nsec)
    return false;
  // The name still leads to it: an editor's save renames a new file over it.
  struct stat named {};
  return fstatat(folder_, leaf_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(named);
}

/// Whether the file holds text in UTF-16 or UTF-32, marked or not: text the program
/// cannot read, which it only copies through.
bool begins_wide(int fd) {
  char head[WIDE_HEAD_SIZE];
  const ssize_t n = pread_fully(fd, head, sizeof head, 0);
  return n > 0 && looks_wide(std::string_view(head, static_cast<std::size_t>(n)));
}

Failure Rewrite::run(const SiteFile& file, const Formatter& format, std::string& diagnostics, int& status) {
  Failure failure = open_original(file);
  if (failure.status == 0 && begins_wide(original_.get()))
    return {STATUS_NOT_OPENED, 0, "input is UTF-16 (or UTF-32): not prettyprinted, file kept as it was"};
  if (failure.status == 0) failure = create_temporary();
  if (failure.status == 0) failure = format_into_temporary(format, diagnostics, status);
  if (failure.status != 0) return failure;
  // A document cut short by a fatal error keeps the original, since writing it back would
  // lose the rest of the file; equal content keeps it too, with its times.
  if (status != 0) return {status, 0, "document ended early, file kept as it was"};
  if (same_) return {};
  if (Failure replaced = replace_original(); replaced.status != 0) return replaced;
  if (original_status_.st_nlink > 1 && !how_.quiet)
    diagnostics += "tagfold: " + file.name + ": hard link broken, its other names keep the old content\n";
  return {};
}

Failure Rewrite::check(const SiteFile& file, const Formatter& format, std::string& diagnostics, bool& differs) {
  // Any failure is one status: the check could not say whether the file would change.
  const Failure failure = open_original(file);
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

/// A failure for what escaped the rewrite or the check: memory or another resource ran
/// out. The temporary file is gone with the Rewrite.
Failure escaped_failure() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return {STATUS_NOT_REWRITTEN, ENOMEM};
  } catch (const std::system_error& error) {
    return {STATUS_NOT_REWRITTEN, error.code().value()};
  } catch (const std::exception& error) {
    return {STATUS_NOT_REWRITTEN, 0, error.what()};
  } catch (...) {
    return {STATUS_NOT_REWRITTEN, 0, "unexpected failure"};
  }
}

/// The one file named `name` on the command line, as a site of its own.
struct NamedSite {
  explicit NamedSite(const std::string& name) { site.files.push_back({name, 0, NO_FOLDER, {}}); }
  Site site;
};

}  // namespace

int rewrite_in_place(const Site& site, std::size_t index, const Rewriting& how, const Formatter& format,
                     std::string& diagnostics) {
  const SiteFile& file = site.files[index];
  int status = 0;
  Failure failure;
  try {
    failure = Rewrite(site, how).run(file, format, diagnostics, status);
  } catch (...) {
    failure = escaped_failure();
  }
  if (failure.status == 0) return status;
  return report_failure(file.name, failure, diagnostics);
}

int rewrite_in_place(const std::string& name, bool sync, const Formatter& format, std::string& diagnostics) {
  const NamedSite named(name);
  return rewrite_in_place(named.site, 0, {sync, false}, format, diagnostics);
}

int check_content(Source& original, const Formatter& format, std::string& diagnostics) {
  ContentComparison comparison(original);
  NewContent out(comparison, nullptr, diagnostics);
  if (format(original, out) != 0) return STATUS_NOT_CHECKED;
  return comparison.same() ? 0 : STATUS_WOULD_CHANGE;
}

int check_file(const Site& site, std::size_t index, const Formatter& format, std::string& diagnostics) {
  const SiteFile& file = site.files[index];
  bool differs = false;
  Failure failure;
  try {
    failure = Rewrite(site, {}).check(file, format, diagnostics, differs);
  } catch (...) {
    failure = escaped_failure();
  }
  if (failure.status == 0) return differs ? STATUS_WOULD_CHANGE : 0;
  // Any failure is one status: the check could not say whether the file would change.
  failure.status = STATUS_NOT_CHECKED;
  return report_failure(file.name, failure, diagnostics);
}

int check_file(const std::string& name, const Formatter& format, std::string& diagnostics) {
  const NamedSite named(name);
  return check_file(named.site, 0, format, diagnostics);
}

}  // namespace tagfold::site
