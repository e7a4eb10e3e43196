// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A load, a copy or a measurement on a thread of its own, one at a time,
// its texts and its end handed to the window's thread by its event queue:
// the window never waits inside a job, and never pumps events for one.

#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QObject;

class TJobRunner {
public:
  // What a job's work may call, from its own thread. Both raise
  // platform::EAbort once the job has been abandoned.
  struct TCalls {
    std::function<void()> Check;
    std::function<void(const QString&)> Show;  // a text for the status bar
  };
  using TWork = std::function<void(const TCalls& calls)>;

  // `owner` is the object on whose thread `show` and `finished` run.
  explicit TJobRunner(QObject* owner);
  ~TJobRunner();
  TJobRunner(const TJobRunner&) = delete;
  TJobRunner& operator=(const TJobRunner&) = delete;

  // Starts `work`; `show` is given its texts and `finished` its end (its
  // error, or none), each on the owner's thread, the thread already joined.
  void Start(TWork work, std::function<void(const QString&)> show, std::function<void(std::exception_ptr)> finished);
  bool Busy() const { return job_ != nullptr; }
  // Ends the running job, if any: its calls raise EAbort, its thread is
  // joined, and its end is never reported.
  void Abandon();

private:
  struct TJob;
  QObject* owner_;
  std::unique_ptr<TJob> job_;
};
