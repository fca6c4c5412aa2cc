// What an interrupt leaves of a -r run: SIGINT, SIGTERM and SIGHUP remove the temporary
// files of the rewrites in progress, then end the process as the signal would have, so
// that every file is old or new and nothing else remains beside it.
#pragma once
#include <signal.h>

#include <string>

namespace tagfold::site {

struct TemporarySlot;

/// While it lives, SIGINT, SIGTERM and SIGHUP remove every temporary file that a
/// TemporaryFile holds, for up to `jobs` rewrites at once, and then end the process by the
/// same signal with its default action (the shell sees 128 + the signal's number). Made
/// and destroyed on the thread that runs the jobs, before they start and after they end.
class InterruptCleanup {
 public:
  explicit InterruptCleanup(unsigned jobs);
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

 private:
  struct sigaction previous_[3]{};
};

/// One rewrite's temporary file, made in a folder open as a descriptor and renamed within
/// it, so that no folder swapped or link put in place between two steps can move it
/// elsewhere. While an InterruptCleanup lives, its folder and name are held where the
/// signal handler finds them from before the file is made until it is renamed or removed;
/// without one (or with more rewrites at once than it was made for) it is an ordinary
/// temporary file.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  /// Removes the file if it is still there.
  ~TemporaryFile();
  /// Makes a new file `prefix` + six random characters in the folder open as `folder`,
  /// which must stay open until the file is renamed or removed: its descriptor (read and
  /// write, close-on-exec), or -1 with errno set. `prefix` holds no "/".
  int create(int folder, const std::string& prefix);
  /// Renames the file to `target` in the same folder: false with errno set, the file then
  /// still there.
  bool rename_to(const std::string& target);
  // Once an interrupt is ending the run, create and rename_to do not return: the process
  // ends within moments, and a failure reported meanwhile would be no failure of the file.
  /// Removes the file, if it is there.
  void remove();
  /// Its name in its folder while it is there, otherwise empty.
  const std::string& name() const { return name_; }

 private:
  void release_slot();

  TemporarySlot* slot_ = nullptr;
  int folder_ = -1;
  std::string name_;
};

}  // namespace tagfold::site
