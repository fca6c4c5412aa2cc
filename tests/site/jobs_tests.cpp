// The job runner with stand-in tasks: reports and statuses in task order while the
// reports of tasks done ahead of their turn are held within a limit, how many tasks run
// ahead of a slow first task or a slow first report, and runs where a single report is
// past the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "site/site.hpp"

namespace tagfold::site {
namespace {

using namespace std::chrono_literals;

/// How far the tasks of one run have got.
struct Counts {
  std::size_t later_started = 0;   ///< tasks after the first that have started
  std::size_t later_finished = 0;  ///< and that have finished
  std::vector<std::size_t> done;   ///< the tasks finished, in the order they finished
  bool done_after(std::size_t index) const {
    return std::any_of(done.begin(), done.end(), [index](std::size_t i) { return i > index; });
  }
  bool is_done(std::size_t index) const { return std::find(done.begin(), done.end(), index) != done.end(); }
};

/// The tasks of one run tell it when they start and finish, and may wait on each other.
class Progress {
 public:
  void start(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      if (index > 0) ++counts_.later_started;
    }
    changed_.notify_all();
  }
  void finish(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      if (index > 0) ++counts_.later_finished;
      counts_.done.push_back(index);
    }
    changed_.notify_all();
  }
  /// Waits until `ready` holds, at most `limit`: whether it came to hold.
  bool wait(const std::function<bool(const Counts&)>& ready, std::chrono::milliseconds limit = 30s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return ready(counts_); });
  }
  Counts counts() {
    std::lock_guard lock(mutex_);
    return counts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Counts counts_;
};

/// A report of exactly `size` bytes (at least its first line) that names its task, with
/// room for no more than that.
std::string report_of(std::size_t index, std::size_t size) {
  std::string text;
  text.reserve(size);
  text.append("task ").append(std::to_string(index)).append("\n");
  if (text.size() < size) text.append(size - text.size(), static_cast<char>('a' + index % 26));
  return text;
}

std::string first_line(std::string_view text) { return std::string(text.substr(0, text.find('\n') + 1)); }

/// Runs `count` tasks and checks that each report (by its first line) and status came in
/// task order, the report just before the status, and the highest status returned.
/// `on_report`, if given, is called with each report as it is handed on.
void expect_in_order(std::size_t count, unsigned jobs, std::size_t held_limit, const Task& task,
                     const std::function<std::string(std::size_t)>& expected_report,
                     const std::function<int(std::size_t)>& expected_status,
                     const std::function<void(std::string_view)>& on_report = {}) {
  std::string events, expected;
  int highest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (const std::string report = expected_report(i); !report.empty()) expected += "report " + first_line(report);
    expected += "finished " + std::to_string(i) + " " + std::to_string(expected_status(i)) + "\n";
    highest = std::max(highest, expected_status(i));
  }
  auto report = [&](std::string_view diagnostics) {
    if (on_report) on_report(diagnostics);
    events += "report " + first_line(diagnostics);
  };
  auto finished = [&](std::size_t index, int status) {
    events += "finished " + std::to_string(index) + " " + std::to_string(status) + "\n";
  };
  EXPECT_EQ(highest, run_jobs(count, jobs, task, report, finished, held_limit));
  EXPECT_EQ(expected, events);
}

TEST(HeldReports, ReportsAndStatusesKeepTaskOrderWithinTheLimit) {
  struct Case {
    std::size_t count;
    unsigned jobs;
    std::size_t held_limit;
  };
  const Case cases[] = {
      {40, 4, 0}, {40, 4, 64}, {40, 8, 1000}, {40, 3, HELD_REPORTS_LIMIT}, {3, 8, 1}, {2, 2, 0},
  };
  // Reports of 0 to 199 bytes, every fourth one empty.
  auto size_of = [](std::size_t index) { return index % 4 == 1 ? 0 : index * 37 % 200; };
  auto report_for = [&](std::size_t index) { return size_of(index) == 0 ? "" : report_of(index, size_of(index)); };
  auto status_for = [](std::size_t index) { return static_cast<int>(index * 7 % 3); };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " tasks, -j " << c.jobs << ", limit " << c.held_limit);
    // Each even task but the last waits until a later one is done, so they finish out of
    // order. That never stalls the run: the earliest task running then has one done after
    // it, or nothing is held and another worker takes the next task.
    Progress progress;
    auto task = [&](std::size_t index, std::string& diagnostics) {
      progress.start(index);
      if (index % 2 == 0 && index + 1 < c.count) {
        EXPECT_TRUE(progress.wait([index](const Counts& counts) { return counts.done_after(index); }));
      }
      diagnostics = report_for(index);
      progress.finish(index);
      return status_for(index);
    };
    expect_in_order(c.count, c.jobs, c.held_limit, task, report_for, status_for);
  }
}

TEST(HeldReports, TasksTakenWhileTheFirstIsNotHandedOnStopAtTheLimit) {
  struct Case {
    unsigned jobs;
    std::size_t held_limit;
    std::size_t report_size;  ///< of every task after the first
  };
  const Case cases[] = {
      {2, 450, 100}, {5, 450, 100}, {4, 1, 100}, {4, 0, 100}, {3, HELD_REPORTS_LIMIT, std::size_t{1} << 20},
  };
  constexpr std::size_t count = 40;
  // The first task takes long, or handing on its report does (a slow reader of the
  // reports): either way the later reports are held meanwhile.
  for (const bool slow_report : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (slow_report ? "slow first report" : "slow first task") << ", -j " << c.jobs
                                      << ", limit " << c.held_limit << ", reports of " << c.report_size);
      // A worker takes another task while the reports held take up less than the limit:
      // at least enough tasks to reach it are done, and at most one more for each other
      // worker free (with one worker free, exactly that many).
      const std::size_t taken = report_of(1, c.report_size).capacity();
      const std::size_t least = std::max<std::size_t>(1, (c.held_limit + taken - 1) / taken);
      const std::size_t most = least + (slow_report ? c.jobs : c.jobs - 1) - 1;
      Progress progress;
      std::size_t started_meanwhile = 0;
      auto hold = [&] {
        // Until every later task started is done and their reports have reached the
        // limit,
        EXPECT_TRUE(progress.wait([&](const Counts& counts) {
          return counts.later_finished == counts.later_started && counts.later_finished >= least;
        }));
        // and a little longer: a worker that went on past the limit would start another
        // task at once.
        progress.wait([&](const Counts& counts) { return counts.later_started > most; }, 100ms);
        started_meanwhile = progress.counts().later_started;
      };
      auto report_for = [&](std::size_t index) { return report_of(index, index == 0 ? 10 : c.report_size); };
      auto task = [&](std::size_t index, std::string& diagnostics) {
        progress.start(index);
        if (index == 0 && !slow_report) hold();
        diagnostics = report_for(index);
        progress.finish(index);
        return index == count - 1 ? 1 : 0;
      };
      auto on_report = [&](std::string_view diagnostics) {
        if (slow_report && diagnostics.starts_with("task 0\n")) hold();
      };
      expect_in_order(
          count, c.jobs, c.held_limit, task, report_for, [](std::size_t index) { return index == count - 1 ? 1 : 0; },
          on_report);
      EXPECT_GE(started_meanwhile, least);
      EXPECT_LE(started_meanwhile, most);
    }
  }
}

TEST(HeldReports, AReportPastTheLimitAloneIsHeldWholeAndTheRunGoesOn) {
  struct Case {
    const char* what;
    std::size_t first_size, second_size, other_size;
    unsigned jobs;
    std::size_t held_limit;
  };
  const Case cases[] = {
      {"the second task's report past the limit", 10, 5000, 10, 4, 64},
      {"the first task's report past the limit", 5000, 10, 10, 4, 64},
      {"every report past the limit", 5000, 5000, 5000, 4, 64},
      {"every report past the limit, two workers", 5000, 5000, 5000, 2, 64},
  };
  constexpr std::size_t count = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto size_of = [&](std::size_t index) {
      return index == 0 ? c.first_size : index == 1 ? c.second_size : c.other_size;
    };
    auto report_for = [&](std::size_t index) { return report_of(index, size_of(index)); };
    // The first task ends only once the second is done and its report held, so the worker
    // done with the second task waits while the first runs.
    Progress progress;
    auto task = [&](std::size_t index, std::string& diagnostics) {
      progress.start(index);
      if (index == 0) {
        EXPECT_TRUE(progress.wait([](const Counts& counts) { return counts.is_done(1); }));
      }
      diagnostics = report_for(index);
      EXPECT_EQ(size_of(index), diagnostics.size());
      progress.finish(index);
      return index == 0 ? 2 : 0;
    };
    expect_in_order(count, c.jobs, c.held_limit, task, report_for,
                    [](std::size_t index) { return index == 0 ? 2 : 0; });
  }
}

}  // namespace
}  // namespace tagfold::site
