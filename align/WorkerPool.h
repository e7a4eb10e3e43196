// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Jobs shared by worker threads while the calling thread tells the
// progress: the day's decoding, sweep and fine windows each run as one
// batch of jobs on it.

#include <atomic>
#include <cstddef>
#include <functional>

namespace align {

class TWorkerPool {
public:
  // `tell` is called on the calling thread every few tens of milliseconds
  // while a batch runs; it may raise to end the batch.
  TWorkerPool(unsigned threads, std::function<void()> tell);
  // At least one.
  unsigned Count() const { return threads_; }

  // Jobs 0 .. count - 1, each run once as job(index, worker) on one of at
  // most Count() workers (worker < Count()), until all are done. Raises the
  // first job's failure, or what `tell` raises, once every worker has
  // ended; after a failure no job is started, and running ones end at
  // their next CheckStop.
  void Run(std::size_t count, const std::function<void(std::size_t index, unsigned worker)>& job);

  // For a long job to call: ends it once its batch is being ended.
  void CheckStop() const;

private:
  unsigned threads_;
  std::function<void()> tell_;
  std::atomic<bool> stop_{false};
};

}  // namespace align
