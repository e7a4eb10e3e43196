// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace align {
namespace {

// Raised in a job by CheckStop to end it once its batch is being ended.
struct TStopped {};

// Only paces `tell`: the last worker's end wakes the caller at once through `ended`.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

}  // namespace

TWorkerPool::TWorkerPool(unsigned threads, std::function<void()> tell)
    : threads_(std::max(1u, threads)), tell_(std::move(tell)) {}

void TWorkerPool::CheckStop() const {
  // Not derived from std::exception, so a job that catches those still lets it through.
  if (stop_) throw TStopped{};
}

void TWorkerPool::Run(std::size_t count, const std::function<void(std::size_t, unsigned)>& job) {
  stop_ = false;
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::condition_variable ended;
  std::size_t running = 0;
  std::exception_ptr failure;
  const auto work = [&](unsigned worker) {
    try {
      // Workers draw indices from one shared counter, so each goes to a single worker; the draw
      // past `count` ends the loop.
      for (std::size_t i = next++; i < count && !stop_; i = next++) job(i, worker);
    } catch (const TStopped&) {
    } catch (...) {
      const std::lock_guard guard(lock);
      if (!failure) failure = std::current_exception();
      stop_ = true;
    }
    const std::lock_guard guard(lock);
    // Reached after a failure too, or the caller would wait on `running` for ever.
    --running;
    ended.notify_all();
  };
  std::vector<std::thread> workers;
  const auto join = [&] {
    for (std::thread& t : workers) t.join();
  };
  try {
    for (unsigned w = 0; w < std::min<std::size_t>(threads_, count); ++w) {
      {
        const std::lock_guard guard(lock);
        // Counted before the thread starts, since a quick worker could otherwise decrement it
        // first.
        ++running;
      }
      try {
        workers.emplace_back(work, w);
      } catch (...) {
        const std::lock_guard guard(lock);
        --running;
        throw;
      }
    }
    for (;;) {
      {
        std::unique_lock guard(lock);
        if (ended.wait_for(guard, kPollInterval, [&] { return running == 0; })) break;
      }
      if (tell_) tell_();
    }
  } catch (...) {
    // The workers hold references to this frame's locals, so they are told to stop and joined
    // before the exception leaves it.
    stop_ = true;
    join();
    throw;
  }
  join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace align
