// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/JobRunner.h"

#include "platform/Errors.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <thread>

// Runs one piece of work on its own thread and posts its texts and its end to the owner's event
// queue. The cancel flag and the thread live together in a job that the owner's thread creates and
// frees. Start needs an idle runner, since replacing a job whose thread is still joinable
// terminates the program.
struct TJobRunner::TJob {
  std::atomic<bool> Cancel{false};
  std::thread Thread;
};

void TJobRunner::Start(TWork work, std::function<void(const QString&)> show,
                       std::function<void(std::exception_ptr)> finished) {
  job_ = std::make_unique<TJob>();
  TJob* job = job_.get();
  job->Thread = std::thread([this, job, work = std::move(work), show = std::move(show), finished = std::move(finished)]() mutable {
    TCalls calls;
    calls.Check = [job] {
      if (job->Cancel) platform::Abort();
    };
    calls.Show = [this, job, &show](const QString& text) {
      if (job->Cancel) platform::Abort();
      // The queued call copies `show`, because it can run after the thread's function and its
      // captures are gone.
      QMetaObject::invokeMethod(owner_, [show, text] { show(text); }, Qt::QueuedConnection);
    };
    std::exception_ptr error;
    try {
      work(calls);
    } catch (...) {
      error = std::current_exception();
    }
    QMetaObject::invokeMethod(
        owner_,
        [this, job, error, finished = std::move(finished)] {
          // A job abandoned meanwhile was let go there.
          if (job_.get() != job) return;
          job_->Thread.join();
          // Cleared before `finished` runs, so that Busy() is already false there and the callback
          // can start the next job.
          job_.reset();
          finished(error);
        },
        Qt::QueuedConnection);
  });
}

void TJobRunner::Abandon() {
  if (!job_) return;
  // Set before the join, which lasts until the work next calls Check or Show, or ends by itself.
  job_->Cancel = true;
  job_->Thread.join();
  job_.reset();
}

TJobRunner::TJobRunner(QObject* owner) : owner_(owner) {}

TJobRunner::~TJobRunner() { Abandon(); }
