// Many tasks on several threads, their reports and statuses handed on in task order as
// soon as every earlier task is done, with a limit on the reports held until then.
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "site/file_io.hpp"
#include "site/site.hpp"

namespace tagfold::site {

namespace {

struct Outcome {
  std::string diagnostics;
  int status = 0;
  bool done = false;
  /// The memory the report takes up, as counted in the reports held: a report grown line
  /// by line takes up to twice its length.
  std::size_t held = 0;
};

/// The tasks of one run: worker threads take them in order and leave their outcomes, the
/// calling thread reports the outcomes in order. An outcome waits to be taken while an
/// earlier task still runs or while the calling thread hands on earlier reports; once
/// the reports waiting reach the limit, a worker done with its task takes the next one
/// only when they drop below it. The wait always ends: the calling thread takes the next
/// outcome once it is done, and the task it waits for is running (the tasks are taken in
/// order, and a later one has left its outcome).
class JobQueue {
 public:
  JobQueue(std::size_t count, const Task& task, std::size_t held_limit)
      : task_(task), held_limit_(held_limit), outcomes_(count) {}
  void work();
  int report_in_order(const Report& report, const Finished& finished);

 private:
  /// Whether a worker may take another task: none left, or room for more held reports.
  bool may_take() const { return next_ == outcomes_.size() || held_ == 0 || held_ < held_limit_; }
  const Task& task_;
  const std::size_t held_limit_;
  std::mutex mutex_;
  std::condition_variable finished_;  ///< the calling thread waits for the next task to be done
  std::condition_variable room_;      ///< workers wait for the reports held to drop
  std::vector<Outcome> outcomes_;
  std::size_t next_ = 0;  ///< the first task no worker has taken
  std::size_t held_ = 0;  ///< the memory the reports left and not yet taken take up
};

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
    {
      std::lock_guard lock(mutex_);
      const std::size_t held = diagnostics.capacity();
      held_ += held;
      outcomes_[index] = {std::move(diagnostics), status, true, held};
    }
    finished_.notify_one();
  }
}

int JobQueue::report_in_order(const Report& report, const Finished& finished) {
  int highest = 0;
  for (std::size_t index = 0; index < outcomes_.size(); ++index) {
    Outcome& slot = outcomes_[index];
    Outcome outcome;
    {
      std::unique_lock lock(mutex_);
      finished_.wait(lock, [&slot] { return slot.done; });
      outcome = std::move(slot);
      held_ -= outcome.held;
    }
    room_.notify_all();
    if (!outcome.diagnostics.empty()) report(outcome.diagnostics);
    if (finished) finished(index, outcome.status);
    highest = std::max(highest, outcome.status);
  }
  return highest;
}

/// The one warning of a run that could not start as many threads as jobs.
std::string fewer_jobs_note(std::size_t wanted, std::size_t started, const std::system_error& error) {
  const std::size_t jobs = std::max<std::size_t>(started, 1);
  return "tagfold: only " + std::to_string(jobs) + " of " + std::to_string(wanted) + " jobs could be started (" +
         error_text(error.code().value()) + "), going on with " + std::to_string(jobs) + "\n";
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
  try {
    while (workers.size() < threads) workers.emplace_back([&queue] { queue.work(); });
  } catch (const std::system_error& error) {
    // Out of threads or memory for their stacks: the run goes on with those it has.
    report(fewer_jobs_note(threads, workers.size(), error));
    if (workers.empty()) return run_in_order(count, task, report, finished);
  }
  return queue.report_in_order(report, finished);
}

}  // namespace tagfold::site
