// Folders opened from their parent's descriptor, never through a link, each checked to be
// the folder the walk met.
#include "site/folder_chain.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace tagfold::site {

FolderChain::FolderChain(std::vector<SiteFolder>& folders, bool record)
    : recorded_(record ? &folders : nullptr), folders_(folders) {}

FolderChain::FolderChain(const std::vector<SiteFolder>& folders) : recorded_(nullptr), folders_(folders) {}

std::size_t FolderChain::held_part(const std::vector<std::size_t>& path) {
  // The held folders are a chain: where the deepest that lies on the path stands, every
  // one above it does too.
  while (!held_.empty()) {
    const std::size_t index = held_.back().first;
    const std::size_t depth = folders_[index].depth;
    if (depth < path.size() && path[depth] == index) return depth + 1;
    held_.pop_back();
  }
  return 0;
}

int FolderChain::open_step(std::size_t index, std::string& why) {
  const SiteFolder& folder = folders_[index];
  int fd;
  if (folder.parent == NO_FOLDER) {
    // A named folder: the user named it, its links are followed.
    fd = open_retrying(folder.name.c_str(), O_RDONLY | O_DIRECTORY);
  } else {
    fd =
        openat_retrying(held_.back().second.get(), folder.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY);
  }
  if (fd < 0) {
    // O_NOFOLLOW meets a link, O_DIRECTORY a file: not the folder the walk found.
    why = errno == ELOOP || errno == ENOTDIR ? "replaced during the run, left alone" : error_text(errno);
    return -1;
  }
  Descriptor opened(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    why = error_text(errno);
    return -1;
  }
  if (!folder.known && recorded_ != nullptr) {
    SiteFolder& found = (*recorded_)[index];
    found.device = status.st_dev;
    found.inode = status.st_ino;
    found.known = true;
  } else if (!folder.known || folder.device != status.st_dev || folder.inode != status.st_ino) {
    why = "replaced during the run, left alone";
    return -1;
  }
  held_.emplace_back(index, std::move(opened));
  if (held_.size() > MOST_HELD) held_.pop_front();
  return fd;
}

int FolderChain::open(std::size_t index, std::string& why) {
  std::vector<std::size_t> path(folders_[index].depth + 1);
  for (std::size_t at = index;; at = folders_[at].parent) {
    path[folders_[at].depth] = at;
    if (folders_[at].parent == NO_FOLDER) break;
  }
  // From the deepest folder held that lies on the path, or from the named folder.
  std::size_t depth = held_part(path);
  for (; depth < path.size(); ++depth)
    if (open_step(path[depth], why) < 0) return -1;
  return held_.back().second.get();
}

}  // namespace tagfold::site

namespace tagfold::site {

Site::Site() = default;
Site::~Site() = default;

Site::Lease::Lease(const Site& site) : site_(site) {
  {
    const std::lock_guard lock(site.mutex_);
    if (!site.idle_.empty()) {
      chain_ = std::move(site.idle_.back());
      site.idle_.pop_back();
    }
  }
  if (!chain_) chain_ = std::make_unique<FolderChain>(site.folders);
}

Site::Lease::~Lease() {
  const std::lock_guard lock(site_.mutex_);
  site_.idle_.push_back(std::move(chain_));
}

}  // namespace tagfold::site
