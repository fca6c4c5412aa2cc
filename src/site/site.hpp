// Rewriting files in place or checking them, each its own document; the files that the
// names on a command line stand for; and running many rewrites or checks at once with
// their reports in command-line order.
#pragma once
#include <cstddef>
#include <functional>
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

/// Replaces the file `name` (as given on the command line) with its formatted form.
/// A symbolic link stays a link and its final target is rewritten. The new content goes
/// to `.NAME.tagfold-XXXXXX` in the target's folder and is renamed over it, with the
/// original's owner and group (where the process may set them), permission bits and
/// extended attributes, the access control list among them (attributes.hpp); with
/// `sync`, the data is synced before the rename and the folder after it. Content equal to
/// the original, or equal to it but for the time in the banner's date line, leaves the
/// file untouched. A document status other than 0 (the document was cut short) and any
/// failure leave the file as it was, no temporary file remains, and one line
/// "tagfold: NAME: reason" is appended to `diagnostics`. While an InterruptCleanup lives
/// (interrupts.hpp), an interrupt removes the temporary file too.
/// Returns the document's status, 1 when the file cannot be opened, 2 when it cannot be
/// read or rewritten.
int rewrite_in_place(const std::string& name, bool sync, const Formatter& format, std::string& diagnostics);

/// Formats `original`, which is read both in order and at offsets, into nothing but a
/// comparison with it: 0 when the formatted form is the original (the time in the
/// banner's date line apart), 1 when it differs, 2 when the document ended early.
int check_content(Source& original, const Formatter& format, std::string& diagnostics);
/// Formats the file `name` as rewrite_in_place would and writes nothing: 0 when the
/// rewrite would leave it untouched, 1 when it would change it, and 2 when it cannot be
/// opened or read, is not a regular file or its document ended early, with one line
/// "tagfold: NAME: reason" appended to `diagnostics`.
int check_file(const std::string& name, const Formatter& format, std::string& diagnostics);

/// A file to go through, and the name on the command line that it was found by.
struct SiteFile {
  std::string name;      ///< the name itself, or the folder's name and the path under it
  std::size_t named_by;  ///< the index of that name
};

/// The files that `names` stand for, in their order. A folder stands for every regular
/// file under it whose name ends in .html or .htm, in any case, in byte order of their
/// paths; links to such files count, links to folders are not followed. Any other name
/// stands for itself, even when it leads nowhere (its rewrite or check says so). Each file
/// comes once, where it is first met: a later name for the same final target (by device
/// and inode) is left out. A folder that cannot be read appends one line
/// "tagfold: FOLDER: reason" to `diagnostics` and makes `status` 2.
std::vector<SiteFile> list_site_files(const std::vector<std::string>& names, std::string& diagnostics, int& status);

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
