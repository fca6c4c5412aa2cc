// The temporary files of the rewrites in progress, held where a signal handler finds them,
// and the handler that removes them when SIGINT, SIGTERM or SIGHUP ends a -r run.
//
// A handler can be given nothing: what it must reach is global, the one mutable global of
// the program. It is kept to fixed slots, one for each job, whose states are lock-free
// atomics and whose names are plain character arrays beside their folder's descriptor, so
// that the handler does nothing but atomic operations, unlinkat, sigaction and raise, all
// safe in a handler.
#include "site/interrupts.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "site/file_io.hpp"

namespace tagfold::site {

namespace {

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

/// Where a slot stands. Only its rewrite moves it from FREE, CHANGING or HOLDING, and only
/// the handler moves it to CLOSED, where it stays.
enum SlotState : int {
  FREE,      ///< no rewrite holds it
  CHANGING,  ///< its rewrite is making, renaming or removing the file, signals blocked
  HOLDING,   ///< a file of that name exists and is the rewrite's
  CLOSED,    ///< the handler has taken it (and removed the file): the run is ending
};

}  // namespace

struct TemporarySlot {
  std::atomic<int> state{FREE};
  int folder = -1;
  char name[NAME_MAX + 1];
};

namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<TemporarySlot*>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free,
              "the signal handler may use only lock-free atomics");

// What the handler reaches: the slots of the InterruptCleanup that lives, if any, and
// whether a handler has begun to end the run.
std::atomic<TemporarySlot*> slots{nullptr};
std::atomic<std::size_t> slot_count{0};
std::atomic<bool> ending{false};

/// Removes the file of every slot that holds one and closes every slot, so that no rewrite
/// makes another; then ends the process by `signal` with its default action.
void end_run(int signal) {
  const int saved_errno = errno;
  // A second signal, on another thread, leaves the ending to the first.
  if (!ending.exchange(true)) {
    TemporarySlot* const held = slots.load();
    const std::size_t count = held == nullptr ? 0 : slot_count.load();
    for (std::size_t i = 0; i < count; ++i) {
      std::atomic<int>& state = held[i].state;
      for (;;) {
        int now = state.load();
        // A file being made or renamed on another thread: its outcome comes within a
        // system call.
        if (now == CHANGING) {
          poll(nullptr, 0, 1);
          continue;
        }
        if (state.compare_exchange_strong(now, CLOSED)) {
          if (now == HOLDING) unlinkat(held[i].folder, held[i].name, 0);
          break;
        }
      }
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal, &default_action, nullptr);
    // Blocked while the handler runs: delivered, and the process ended, as it returns.
    raise(signal);
  }
  errno = saved_errno;
}

/// Blocks the handled signals on this thread while it lives, so that its slot's change is
/// whole before the handler sees it.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : HANDLED_SIGNALS) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

/// Waits, the handled signals blocked, for the handler on another thread to end the
/// process.
[[noreturn]] void wait_for_the_end() {
  for (;;) pause();
}

/// A free slot, now CHANGING, or none when every slot is taken: more rewrites at once than
/// slots, or, with `ending` set, a run that an interrupt is ending.
TemporarySlot* claim_slot() {
  TemporarySlot* const held = slots.load();
  const std::size_t count = held == nullptr ? 0 : slot_count.load();
  for (std::size_t i = 0; i < count; ++i) {
    int expected = FREE;
    if (held[i].state.compare_exchange_strong(expected, CHANGING)) return &held[i];
  }
  return nullptr;
}

}  // namespace

InterruptCleanup::InterruptCleanup(unsigned jobs) {
  slot_count.store(jobs);
  slots.store(new TemporarySlot[jobs]);
  struct sigaction action {};
  action.sa_handler = end_run;
  sigemptyset(&action.sa_mask);
  for (int signal : HANDLED_SIGNALS) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i) {
    sigaction(HANDLED_SIGNALS[i], nullptr, &previous_[i]);
    // A signal ignored from the start (as under nohup) stays ignored.
    if (previous_[i].sa_handler != SIG_IGN) sigaction(HANDLED_SIGNALS[i], &action, nullptr);
  }
}

InterruptCleanup::~InterruptCleanup() {
  for (std::size_t i = 0; i < std::size(HANDLED_SIGNALS); ++i) sigaction(HANDLED_SIGNALS[i], &previous_[i], nullptr);
  delete[] slots.exchange(nullptr);
  slot_count.store(0);
}

TemporaryFile::~TemporaryFile() { remove(); }

namespace {

constexpr int CREATE_ATTEMPTS = 100;
constexpr char NAME_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

/// Six letters no other run can guess: from the kernel's random source, or where it gives
/// none, from the clock and the process, which O_EXCL still keeps safe.
void random_letters(char* into) {
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long mixed = static_cast<unsigned long long>(now.tv_nsec) * 6364136223846793005ULL +
                               static_cast<unsigned long long>(getpid()) + reinterpret_cast<std::uintptr_t>(into);
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mixed >> 56);
      mixed = mixed * 6364136223846793005ULL + 1442695040888963407ULL;
    }
  }
  for (std::size_t i = 0; i < sizeof bytes; ++i) into[i] = NAME_LETTERS[bytes[i] % (sizeof NAME_LETTERS - 1)];
}

/// Makes `name` (its last six characters replaced) in `folder`, never through a link and
/// never over an existing file.
int create_in(int folder, char* name, std::size_t length) {
  for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
    random_letters(name + length - 6);
    const int fd = openat_retrying(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

int TemporaryFile::create(int folder, const std::string& prefix) {
  remove();
  char name[NAME_MAX + 1];
  const std::size_t length = prefix.size() + 6;
  if (length >= sizeof name) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(name, prefix.data(), prefix.size());
  name[length] = '\0';
  const SignalsBlocked blocked;
  slot_ = claim_slot();
  if (slot_ == nullptr) {
    if (ending.load()) wait_for_the_end();
    const int fd = create_in(folder, name, length);
    if (fd >= 0) {
      folder_ = folder;
      name_ = name;
    }
    return fd;
  }
  // The slot holds the name before the file exists: a signal while it is being made
  // waits for the outcome (the slot is CHANGING).
  slot_->folder = folder;
  const int fd = create_in(folder, name, length);
  if (fd < 0) {
    const int error = errno;
    release_slot();
    errno = error;
    return -1;
  }
  std::memcpy(slot_->name, name, length + 1);
  folder_ = folder;
  name_ = name;
  slot_->state.store(HOLDING);
  return fd;
}

bool TemporaryFile::rename_to(const std::string& target) {
  if (slot_ == nullptr) {
    if (::renameat(folder_, name_.c_str(), folder_, target.c_str()) != 0) return false;
    name_.clear();
    return true;
  }
  const SignalsBlocked blocked;
  int expected = HOLDING;
  // Taken by the handler, which removes the file: the run is ending.
  if (!slot_->state.compare_exchange_strong(expected, CHANGING)) wait_for_the_end();
  if (::renameat(folder_, name_.c_str(), folder_, target.c_str()) != 0) {
    const int error = errno;
    slot_->state.store(HOLDING);
    errno = error;
    return false;
  }
  name_.clear();
  release_slot();
  return true;
}

void TemporaryFile::remove() {
  if (name_.empty()) return;
  if (slot_ == nullptr) {
    unlinkat(folder_, name_.c_str(), 0);
    name_.clear();
    return;
  }
  const SignalsBlocked blocked;
  int expected = HOLDING;
  if (slot_->state.compare_exchange_strong(expected, CHANGING)) {
    unlinkat(folder_, name_.c_str(), 0);
    release_slot();
  }
  name_.clear();
  slot_ = nullptr;
}

void TemporaryFile::release_slot() {
  slot_->state.store(FREE);
  slot_ = nullptr;
}

}  // namespace tagfold::site
