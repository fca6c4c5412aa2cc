// The folders of a site opened one step at a time from a named folder, each from its
// parent's descriptor and never through a link, and checked to be the folder the walk met.
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "site/file_io.hpp"
#include "site/site.hpp"

namespace tagfold::site {

/// A path of open folders from a named folder down, reused from one file to the next: the
/// files of one folder, and of the folders under it, cost no new walk.
class FolderChain {
 public:
  /// `folders` outlives the chain; with `record`, a folder not yet known takes the device
  /// and inode it is opened as (the walk's first visit), otherwise it must have them.
  FolderChain(std::vector<SiteFolder>& folders, bool record);
  FolderChain(const std::vector<SiteFolder>& folders);
  /// The descriptor of folder `index`, held by the chain until the next call: -1 with
  /// the reason in `why` when a step cannot be taken or leads elsewhere than before.
  int open(std::size_t index, std::string& why);

 private:
  /// Deepest first, at most this many held: a deeper walk opens again from the top.
  static constexpr std::size_t MOST_HELD = 8;
  /// How many of `path` (from its named folder down) the held folders already open.
  std::size_t held_part(const std::vector<std::size_t>& path);
  int open_step(std::size_t index, std::string& why);

  std::vector<SiteFolder>* recorded_;
  const std::vector<SiteFolder>& folders_;
  std::deque<std::pair<std::size_t, Descriptor>> held_;  ///< a chain of folders, each in the one before
};

}  // namespace tagfold::site
