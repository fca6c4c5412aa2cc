// Rewriting files in place or checking them, each its own document; the files that the
// names on a command line stand for; and running many rewrites or checks at once with
// their reports in command-line order.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tagfold/tagfold.hpp"

namespace tagfold::site {

/// Formats one document from `in` to `out` and returns the document's exit status (0, 1
/// or 2). `in` is the original, read in order and at offsets: a failed read ends it, and
/// the rewrite then keeps the original and reports why. `out` takes the new content, and
/// its write fails once writing has failed, so that the formatter may stop early; the
/// reports it is given are the file's warnings.
using Formatter = std::function<int(Source& in, Sink& out)>;

/// Where none is: the folder of a file named on the command line, the parent of a named
/// folder.
inline constexpr std::size_t NO_FOLDER = static_cast<std::size_t>(-1);

/// A folder met in a walk: a named folder, or one found under it.
struct SiteFolder {
  std::size_t parent = NO_FOLDER;  ///< the folder it is in; NO_FOLDER for a named folder
  std::string name;                ///< its name in its parent; a named folder's name as given
  std::string path;                ///< as messages name it: the named folder's name and the path under it
  std::size_t depth = 0;           ///< 0 for a named folder
  bool known = false;              ///< its device and inode are those the walk opened
  dev_t device = 0;
  ino_t inode = 0;
};

/// A file to go through, and the name on the command line that it was found by.
struct SiteFile {
  std::string name;                ///< the name itself, or the folder's name and the path under it
  std::size_t named_by = 0;        ///< the index of that name
  std::size_t folder = NO_FOLDER;  ///< the folder it was found in, or NO_FOLDER: named itself
  std::string leaf;                ///< its name in that folder
};

/// A name on the command line, and whether the warnings about what it stands for are kept
/// back (--quiet where it stands).
struct SiteName {
  std::string name;
  bool quiet = false;
};

class FolderChain;

/// The files of a run and the folders they were found in. Each folder found under a named
/// one is opened from its parent's descriptor without following a link, and must be the
/// folder (device and inode) the walk met, so that no folder swapped for a link or for
/// another folder can lead a rewrite outside the tree. Shared by the jobs: each takes a
/// chain of open folders from a pool, so that the files of one folder cost no new walk.
class Site {
 public:
  Site();
  ~Site();
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  std::vector<SiteFile> files;
  std::vector<SiteFolder> folders;

  /// Lends a chain of open folders for one file's rewrite or check.
  class Lease {
   public:
    explicit Lease(const Site& site);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    FolderChain& chain() { return *chain_; }

   private:
    const Site& site_;
    std::unique_ptr<FolderChain> chain_;
  };

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::unique_ptr<FolderChain>> idle_;
};

/// The files that `names` stand for, in their order. A folder stands for every regular
/// file under it whose name ends in .html or .htm, in any case, in byte order of their
/// paths. A link met in the walk is never followed: a link to a file outside the named
/// folder is named ("tagfold: PATH: a link to a file outside the folder, left alone", a
/// warning, unless its name is quiet), one to a file inside it is left to the walk, which
/// reaches that file itself. Any other name stands for itself, links followed, even when
/// it leads nowhere (its rewrite or check says so). Each file comes once, where it is
/// first met: a later name for the same file (by device and inode) is left out. A folder
/// that cannot be walked, for any reason, appends one line "tagfold: FOLDER: reason" to
/// `diagnostics` and makes `status` 2.
void list_site_files(const std::vector<SiteName>& names, Site& site, std::string& diagnostics, int& status);

/// How files are rewritten.
struct Rewriting {
  bool sync = false;   ///< sync the data before the rename and the folder after it
  bool quiet = false;  ///< no warning that a rewrite broke a hard link
};

/// Replaces file `index` of `site` with its formatted form. The original is opened from
/// its folder's descriptor without following a link (a named file's links are followed
/// first: the user named it). The new content goes to `.NAME.tagfold-XXXXXX` made in that
/// folder's descriptor and is renamed over the original within it, with the original's
/// owner and group (where the process may set them), permission bits and extended
/// attributes, the access control list among them (attributes.hpp); with `sync`, the
/// data is synced before the rename and the folder after it. Content equal to the
/// original, or equal to it but for the time in the banner's date line, leaves the file
/// untouched. Just before the rename the original is checked again: a file another writer
/// changed or replaced meanwhile is left as that writer left it (status 2). A document
/// status other than 0 (the document was cut short) and any failure leave the file as it
/// was, no temporary file remains, and one line "tagfold: NAME: reason" is appended to
/// `diagnostics`. While an InterruptCleanup lives (interrupts.hpp), an interrupt removes
/// the temporary file too. Returns the document's status, 1 when the file cannot be
/// opened, 2 when it cannot be read or rewritten.
int rewrite_in_place(const Site& site, std::size_t index, const Rewriting& how, const Formatter& format,
                     std::string& diagnostics);
/// The same for one file named on the command line.
int rewrite_in_place(const std::string& name, bool sync, const Formatter& format, std::string& diagnostics);

/// Formats `original`, which is read both in order and at offsets, into nothing but a
/// comparison with it: 0 when the formatted form is the original (the time in the
/// banner's date line apart), 1 when it differs, 2 when the document ended early.
int check_content(Source& original, const Formatter& format, std::string& diagnostics);
/// Formats file `index` of `site` as rewrite_in_place would and writes nothing: 0 when the
/// rewrite would leave it untouched, 1 when it would change it, and 2 when it cannot be
/// opened or read, is not a regular file or its document ended early, with one line
/// "tagfold: NAME: reason" appended to `diagnostics`.
int check_file(const Site& site, std::size_t index, const Formatter& format, std::string& diagnostics);
/// The same for one file named on the command line.
int check_file(const std::string& name, const Formatter& format, std::string& diagnostics);

/// Runs task `index` (0 to count - 1), appends its report to `diagnostics`, returns its
/// status. Tasks run at once on several threads, so they share nothing they change.
using Task = std::function<int(std::size_t index, std::string& diagnostics)>;
/// Receives each task's report (never empty), in task order, on the calling thread.
using Report = std::function<void(std::string_view diagnostics)>;

/// The processors this process may run on (at least 1): the default number of jobs.
unsigned available_processors();

/// Receives each task's index and status, in task order, on the calling thread, just
/// after its report.
using Finished = std::function<void(std::size_t index, int status)>;

/// The most memory, in bytes, taken at once by the reports held for tasks done ahead of
/// their turn to be handed on: past it, a thread that finishes a task takes no other
/// until it drops.
inline constexpr std::size_t HELD_REPORTS_LIMIT = std::size_t{16} << 20;

/// Runs `count` tasks on up to `jobs` threads (1: strictly in order on the calling
/// thread) and hands each report to `report`, and then its status to `finished` if given,
/// as soon as every earlier task is done. Returns the highest status. The reports of
/// tasks done while an earlier one runs or is being handed on are held in up to
/// `held_limit` bytes in all (one report larger than that is held whole); a thread
/// waits for room only between tasks, so the run always goes on.
int run_jobs(std::size_t count, unsigned jobs, const Task& task, const Report& report, const Finished& finished = {},
             std::size_t held_limit = HELD_REPORTS_LIMIT);

}  // namespace tagfold::site
