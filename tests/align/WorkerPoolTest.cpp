// SPDX-License-Identifier: GPL-3.0-or-later
// The day's worker threads: every job once, the first failure raised with
// every worker ended, a progress that raises ending the batch, a stop
// reaching a long job.
#include "align/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Every job once, on workers numbered below the pool's count, whatever the
// number of jobs against the number of threads.
TEST(WorkerPoolTest, RunsEveryJobOnce) {
  struct TCase {
    unsigned Threads;
    std::size_t Jobs;
  };
  for (const TCase& c : {TCase{4, 2}, TCase{2, 100}, TCase{0, 5}, TCase{3, 0}}) {
    SCOPED_TRACE(testing::Message() << c.Threads << " threads, " << c.Jobs << " jobs");
    align::TWorkerPool pool(c.Threads, {});
    std::vector<std::atomic<int>> runs(c.Jobs);
    std::mutex lock;
    std::set<unsigned> workers;
    pool.Run(c.Jobs, [&](std::size_t i, unsigned worker) {
      ++runs[i];
      const std::lock_guard guard(lock);
      workers.insert(worker);
    });
    for (std::size_t i = 0; i < c.Jobs; ++i) EXPECT_EQ(runs[i], 1) << i;
    for (const unsigned w : workers) EXPECT_LT(w, pool.Count());
    EXPECT_LE(workers.size(), std::min<std::size_t>(pool.Count(), c.Jobs));
  }
}

// A job that fails: its failure is the batch's, raised once the other
// workers have ended (a long job among them at its next check), and no
// later job starts. The pool serves a batch after it.
TEST(WorkerPoolTest, AFailureEndsTheBatchAndIsRaised) {
  align::TWorkerPool pool(3, {});
  std::atomic<int> started{0}, running{0}, stopped{0};
  try {
    pool.Run(1000, [&](std::size_t i, unsigned) {
      ++started;
      if (i == 0) {
        // Once a long job runs beside it, so that the stop has one to reach.
        for (int k = 0; k < 10000 && running == 0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throw std::runtime_error("job 0");
      }
      ++running;
      // A long job, ended by the failure through its checks.
      for (int k = 0; k < 200000; ++k) {
        try {
          pool.CheckStop();
        } catch (...) {
          ++stopped;
          --running;
          throw;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(10));
      }
      --running;
    });
    FAIL() << "the failure was not raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "job 0");
  }
  EXPECT_EQ(running, 0) << "every worker has ended";
  EXPECT_GE(stopped, 1) << "the long job ended at its check";
  EXPECT_LT(started, 10) << "no job starts after the failure";
  std::atomic<int> after{0};
  pool.Run(5, [&](std::size_t, unsigned) { ++after; });
  EXPECT_EQ(after, 5);
}

// The progress raises (an interrupt): the batch ends, its workers first,
// and the progress's own exception is raised.
TEST(WorkerPoolTest, AProgressThatRaisesEndsTheBatch) {
  struct TInterrupted {};
  std::atomic<int> running{0};
  align::TWorkerPool pool(2, [] { throw TInterrupted{}; });
  EXPECT_THROW(pool.Run(4,
                        [&](std::size_t, unsigned) {
                          ++running;
                          for (;;) {
                            try {
                              pool.CheckStop();
                            } catch (...) {
                              --running;
                              throw;
                            }
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          }
                        }),
               TInterrupted);
  EXPECT_EQ(running, 0);
}

}  // namespace
