// Many tasks on several threads, their reports and statuses handed on in task order as
// soon as every earlier task is done, with a limit on the reports held for tasks done
// ahead of an earlier one.
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "site/site.hpp"

namespace tagfold::site {

namespace {

struct Outcome {
  std::string diagnostics;
  int status = 0;
  bool done = false;
};

/// The tasks of one run: worker threads take them in order and leave their outcomes, the
/// calling thread reports the outcomes in order. An outcome left while an earlier task
/// still runs waits there; once the reports of such outcomes reach the limit, a worker
/// done with its task takes the next one only when an earlier task is done and they drop
/// below it. The earliest task not done is always running then (the tasks are taken in
/// order), so the wait ends with it.
class JobQueue {
 public:
  JobQueue(std::size_t count, const Task& task, std::size_t held_limit)
      : task_(task), held_limit_(held_limit), outcomes_(count) {}
  void work();
  int report_in_order(const Report& report, const Finished& finished);

 private:
  /// Whether a worker may take another task: none left, or room for more held reports.
  bool may_take() const { return next_ == outcomes_.size() || held_ == 0 || held_ < held_limit_; }
  /// Leaves task `index`'s outcome; true when that lowered the reports held.
  bool leave(std::size_t index, Outcome outcome);

  const Task& task_;
  const std::size_t held_limit_;
  std::mutex mutex_;
  std::condition_variable finished_;  ///< the calling thread waits for the next task to be done
  std::condition_variable room_;      ///< workers wait for the reports held to drop
  std::vector<Outcome> outcomes_;
  std::size_t next_ = 0;        ///< the first task no worker has taken
  std::size_t unfinished_ = 0;  ///< the first task not done: the outcomes before it can be handed on
  std::size_t held_ = 0;        ///< bytes of report in the outcomes after `unfinished_`
};

bool JobQueue::leave(std::size_t index, Outcome outcome) {
  outcomes_[index] = std::move(outcome);
  if (index != unfinished_) {
    held_ += outcomes_[index].diagnostics.size();
    return false;
  }
  // The outcomes done after this one can be handed on now as well. The calling thread
  // only takes outcomes before `unfinished_`, so theirs are still whole.
  const std::size_t held = held_;
  while (++unfinished_ < outcomes_.size() && outcomes_[unfinished_].done)
    held_ -= outcomes_[unfinished_].diagnostics.size();
  return held_ < held;
}

void JobQueue::work() {
  for (;;) {
    std::size_t index;
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [this] { return may_take(); });
      if (next_ == outcomes_.size()) return;
      index = next_++;
    }
    std::string diagnostics;
    const int status = task_(index, diagnostics);
    bool lowered;
    {
      std::lock_guard lock(mutex_);
      lowered = leave(index, {std::move(diagnostics), status, true});
    }
    finished_.notify_one();
    if (lowered) room_.notify_all();
  }
}

int JobQueue::report_in_order(const Report& report, const Finished& finished) {
  int highest = 0;
  for (std::size_t index = 0; index < outcomes_.size(); ++index) {
    Outcome& slot = outcomes_[index];
    Outcome outcome;
    {
      std::unique_lock lock(mutex_);
      finished_.wait(lock, [this, index] { return index < unfinished_; });
      outcome = std::move(slot);
    }
    if (!outcome.diagnostics.empty()) report(outcome.diagnostics);
    if (finished) finished(index, outcome.status);
    highest = std::max(highest, outcome.status);
  }
  return highest;
}

int run_in_order(std::size_t count, const Task& task, const Report& report, const Finished& finished) {
  int highest = 0;
  for (std::size_t index = 0; index < count; ++index) {
    std::string diagnostics;
    const int status = task(index, diagnostics);
    if (!diagnostics.empty()) report(diagnostics);
    if (finished) finished(index, status);
    highest = std::max(highest, status);
  }
  return highest;
}

}  // namespace

unsigned available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // More processors than a cpu_set_t holds: the count the library knows.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

int run_jobs(std::size_t count, unsigned jobs, const Task& task, const Report& report, const Finished& finished,
             std::size_t held_limit) {
  std::size_t threads = std::min<std::size_t>(jobs, count);
  if (threads <= 1) return run_in_order(count, task, report, finished);
  JobQueue queue(count, task, held_limit);
  std::vector<std::jthread> workers;
  workers.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers.emplace_back([&queue] { queue.work(); });
  return queue.report_in_order(report, finished);
}

}  // namespace tagfold::site
