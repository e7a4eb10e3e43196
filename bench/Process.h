// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole programs run as a user runs them, timed from their start to their
// end with their peak memory: what a run really costs, the dynamic linker,
// the page cache and the file system included.

#include "platform/PathParts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

struct TTimedRun {
  double Milliseconds = 0;
  int Status = -1;
};

// Runs a program, its time and its exit status, its output to /dev/null.
// (Not its peak memory: see PeakKiBOf.)
inline TTimedRun RunTimed(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  TTimedRun r;
  const auto t0 = std::chrono::steady_clock::now();
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.Milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return r;
}

// The peak resident memory of a program's run, in KiB, as GNU time reports
// it: a child's own peak cannot be read by the benchmark itself, since a
// process spawned from it counts the benchmark's memory at the spawn in
// its peak; time's small process stands between. -1 where GNU time (Debian's
// package time) is not installed or the run fails (unless `failing` says
// the run is meant to end with a failure).
inline long PeakKiBOf(const std::vector<std::string>& argv, bool failing = false) {
  if (::access("/usr/bin/time", X_OK) != 0) return -1;
  char path[] = "/tmp/varnelo-peak-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return -1;
  ::close(fd);
  std::vector<std::string> timed{"/usr/bin/time", "-f", "%M", "-o", path};
  timed.insert(timed.end(), argv.begin(), argv.end());
  const TTimedRun r = RunTimed(timed);
  const bool ran = failing ? r.Status > 0 : r.Status == 0;
  long kib = -1;
  if (std::FILE* f = std::fopen(path, "r")) {
    // After a failure, time's line about the exit status comes first.
    char line[256];
    while (ran && std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "%ld", &kib) != 1) kib = -1;
    std::fclose(f);
  }
  ::unlink(path);
  return ran ? kib : -1;
}

// The varnelo-cli built beside this benchmark.
inline std::string VarneloCli() { return (platform::ProgramFolder().Bytes() + "varnelo-cli").toStdString(); }

}  // namespace bench
