// The files that the names on the command line stand for: a folder for the HTML files
// under it, and each file once however many names lead to it.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/char_class.hpp"
#include "site/site.hpp"

namespace tagfold::site {

namespace {

namespace fs = std::filesystem;

constexpr int STATUS_NOT_READ = 2;

/// Whether `name` ends in `suffix` (upper-case ASCII letters) in any case, whatever the locale.
bool ends_in_any_case(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const auto same_letter = [](char wanted, char found) { return wanted == char_class::upper(found); };
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()), same_letter);
}

bool is_html_name(const fs::path& path) {
  const std::string name = path.filename().string();
  return ends_in_any_case(name, ".HTML") || ends_in_any_case(name, ".HTM");
}

bool is_folder(const std::string& name) {
  std::error_code error;
  return fs::is_directory(name, error);
}

void report_unread(const fs::path& folder, const std::error_code& error, std::string& diagnostics, int& status) {
  diagnostics += "tagfold: " + folder.string() + ": " + error.message() + "\n";
  status = std::max(status, STATUS_NOT_READ);
}

/// The entries of one folder: its folders (not links to folders) go on `pending`, its
/// HTML files and links to such files on `files`.
void read_folder(const fs::path& folder, std::vector<fs::path>& pending, std::vector<std::string>& files,
                 std::string& diagnostics, int& status) {
  std::error_code error;
  for (fs::directory_iterator entries(folder, error), end; !error && entries != end; entries.increment(error)) {
    const fs::directory_entry& entry = *entries;
    std::error_code type_error;
    if (fs::is_directory(entry.symlink_status(type_error))) {
      pending.push_back(entry.path());
    } else if (is_html_name(entry.path()) && entry.is_regular_file(type_error)) {
      files.push_back(entry.path().string());
    }
  }
  if (error) report_unread(folder, error, diagnostics, status);
}

/// The HTML files under `folder`, in byte order of their paths.
std::vector<std::string> html_files_under(const std::string& folder, std::string& diagnostics, int& status) {
  std::vector<std::string> files;
  std::vector<fs::path> pending = {folder};
  while (!pending.empty()) {
    const fs::path next = std::move(pending.back());
    pending.pop_back();
    read_folder(next, pending, files, diagnostics, status);
  }
  std::sort(files.begin(), files.end());
  return files;
}

/// A file as the file system knows it, whatever the name that leads to it.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileIdentity&) const = default;
};

}  // namespace

std::vector<SiteFile> list_site_files(const std::vector<std::string>& names, std::string& diagnostics, int& status) {
  std::vector<SiteFile> files;
  std::set<FileIdentity> seen;
  const auto add = [&files, &seen](std::string name, std::size_t named_by) {
    struct stat target {};
    // A name that leads nowhere is kept: its rewrite says why it cannot be opened.
    if (::stat(name.c_str(), &target) == 0 && !seen.insert({target.st_dev, target.st_ino}).second) return;
    files.push_back({std::move(name), named_by});
  };
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (!is_folder(names[index])) {
      add(names[index], index);
      continue;
    }
    for (std::string& name : html_files_under(names[index], diagnostics, status)) add(std::move(name), index);
  }
  return files;
}

}  // namespace tagfold::site
