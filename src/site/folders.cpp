// The files that the names on the command line stand for: a folder for the HTML files
// under it, walked through descriptors without following a link, and each file once
// however many names lead to it.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "common/char_class.hpp"
#include "site/file_io.hpp"
#include "site/folder_chain.hpp"
#include "site/site.hpp"

namespace tagfold::site {

namespace {

constexpr int STATUS_NOT_READ = 2;

/// Whether `name` ends in `suffix` (upper-case ASCII letters) in any case, whatever the locale.
bool ends_in_any_case(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const auto same_letter = [](char wanted, char found) { return wanted == char_class::upper(found); };
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()), same_letter);
}

bool is_html_name(std::string_view name) { return ends_in_any_case(name, ".HTML") || ends_in_any_case(name, ".HTM"); }

bool is_folder(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

/// `name` in the folder `path`, as messages name it.
std::string joined(const std::string& path, std::string_view name) {
  std::string whole = path;
  if (whole.empty() || whole.back() != '/') whole += '/';
  whole += name;
  return whole;
}

/// The path with every link resolved, or empty.
std::string resolved(const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> whole(realpath(path.c_str(), nullptr), free);
  return whole ? std::string(whole.get()) : std::string();
}

struct ClosesListing {
  void operator()(DIR* listing) const { closedir(listing); }
};

/// A file as the file system knows it, whatever the name that leads to it.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileIdentity&) const = default;
};

/// A file found in a walk, and what it is.
struct FoundFile {
  SiteFile file;
  FileIdentity identity;
};

/// One named folder's walk: each folder opened from its parent's descriptor, its entries
/// read once.
class Walk {
 public:
  Walk(Site& site, const SiteName& named, std::size_t named_by, std::string& diagnostics, int& status)
      : site_(site),
        named_(named),
        named_by_(named_by),
        diagnostics_(diagnostics),
        status_(status),
        chain_(site.folders, true) {}
  /// The HTML files under the folder, in byte order of their paths.
  std::vector<FoundFile> files();

 private:
  void read_folder(std::size_t index);
  void take_entry(int folder_fd, std::size_t folder, const char* name, unsigned char type);
  void take_link(const std::string& path);
  void report_unread(const std::string& path, const std::string& why);

  Site& site_;
  const SiteName& named_;
  std::size_t named_by_;
  std::string& diagnostics_;
  int& status_;
  FolderChain chain_;
  std::vector<std::size_t> pending_;
  std::vector<FoundFile> found_;
  std::string inside_;  ///< the named folder with its links resolved, and "/"
};

void Walk::report_unread(const std::string& path, const std::string& why) {
  diagnostics_ += "tagfold: " + path + ": " + why + "\n";
  status_ = std::max(status_, STATUS_NOT_READ);
}

std::vector<FoundFile> Walk::files() {
  inside_ = joined(resolved(named_.name), "");
  site_.folders.push_back({NO_FOLDER, named_.name, named_.name, 0});
  pending_.push_back(site_.folders.size() - 1);
  while (!pending_.empty()) {
    const std::size_t next = pending_.back();
    pending_.pop_back();
    read_folder(next);
  }
  std::sort(found_.begin(), found_.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.file.name < b.file.name; });
  return std::move(found_);
}

void Walk::read_folder(std::size_t index) {
  std::string why;
  const int fd = chain_.open(index, why);
  if (fd < 0) return report_unread(site_.folders[index].path, why);
  // The listing has a descriptor of its own: the chain's stays for opening what is in it.
  const int listing_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* listing = listing_fd < 0 ? nullptr : fdopendir(listing_fd);
  if (listing == nullptr) {
    const int error = errno;
    if (listing_fd >= 0) ::close(listing_fd);
    return report_unread(site_.folders[index].path, error_text(error));
  }
  const std::unique_ptr<DIR, ClosesListing> closing(listing);
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    take_entry(fd, index, entry->d_name, entry->d_type);
  }
  if (errno != 0) report_unread(site_.folders[index].path, error_text(errno));
}

void Walk::take_entry(int folder_fd, std::size_t folder, const char* name, unsigned char type) {
  struct stat status {};
  const bool needs_status = type == DT_UNKNOWN || (type == DT_REG && is_html_name(name));
  // Gone since the listing was read: nothing to do.
  if (needs_status && fstatat(folder_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (type == DT_UNKNOWN) type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
  const std::string path = joined(site_.folders[folder].path, name);
  if (type == DT_DIR) {
    const std::size_t depth = site_.folders[folder].depth + 1;
    site_.folders.push_back({folder, name, path, depth});
    pending_.push_back(site_.folders.size() - 1);
  } else if (type == DT_LNK && is_html_name(name)) {
    take_link(path);
  } else if (type == DT_REG && is_html_name(name) && S_ISREG(status.st_mode)) {
    found_.push_back({{path, named_by_, folder, name}, {status.st_dev, status.st_ino}});
  }
}

void Walk::take_link(const std::string& path) {
  // Never followed. Where it leads is looked up only to say so: a file inside the folder
  // is reached by the walk itself, a folder is not walked into, a link that leads nowhere
  // is no file.
  const std::string target = resolved(path);
  if (target.empty() || target.starts_with(inside_) || is_folder(target)) return;
  if (!named_.quiet) diagnostics_ += "tagfold: " + path + ": a link to a file outside the folder, left alone\n";
}

}  // namespace

void list_site_files(const std::vector<SiteName>& names, Site& site, std::string& diagnostics, int& status) {
  std::set<FileIdentity> seen;
  const auto add = [&site, &seen](SiteFile file, const FileIdentity* identity) {
    if (identity != nullptr && !seen.insert(*identity).second) return;
    site.files.push_back(std::move(file));
  };
  for (std::size_t index = 0; index < names.size(); ++index) {
    const std::string& name = names[index].name;
    if (is_folder(name)) {
      for (FoundFile& found : Walk(site, names[index], index, diagnostics, status).files())
        add(std::move(found.file), &found.identity);
      continue;
    }
    struct stat target {};
    // A name that leads nowhere is kept: its rewrite says why it cannot be opened.
    const bool exists = ::stat(name.c_str(), &target) == 0;
    const FileIdentity identity{target.st_dev, target.st_ino};
    add({name, index, NO_FOLDER, {}}, exists ? &identity : nullptr);
  }
}

}  // namespace tagfold::site
