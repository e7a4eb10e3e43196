// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/FileSizeLimit.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

int RunWithFileSizeLimit(std::uint64_t limitBytes, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Without this the write would kill the child with SIGXFSZ instead of
    // failing the way a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{limitBytes, limitBytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    int status = 101;
    try {
      status = body();
    } catch (...) {
      status = 102;
    }
    _exit(status);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace testing_support
