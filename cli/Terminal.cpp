// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Terminal.h"

#include "plan/ProgressLine.h"

#include <unistd.h>

namespace {

// Turns termination signals into an exception raised at the work's own checkpoints, and writes
// UTF-8 text and rate-limited progress to the standard streams.
constexpr std::chrono::milliseconds kProgressInterval{100};

// Only sets a flag, since little else is allowed in a signal handler; the work stops at its next
// CheckInterrupt.
extern "C" void OnInterrupt(int signal) { interruptedBy = signal; }

bool progressLines = false;

}  // namespace

volatile std::sig_atomic_t interruptedBy = 0;

void CheckInterrupt() {
  if (interruptedBy != 0) throw TInterrupted{};
}

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume where they can, rather than fail with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void PrintBytes(std::FILE* to, const QByteArray& bytes) {
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
}

void Print(std::FILE* to, const QString& text) { PrintBytes(to, text.toUtf8()); }

bool ProgressWanted() { return progressLines || isatty(STDERR_FILENO) != 0; }

void ShowProgressAsLines() { progressLines = true; }

void TProgressLine::Update(std::uint64_t done, std::uint64_t total, const QString& what) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first update draws at once; one within 100 ms of the last drawn is dropped, even a final
  // 100%.
  if (shown_ && now - last_ < kProgressInterval) return;
  last_ = now;
  shown_ = true;
  // Rounds down: 3 of 8 gives 37. A zero total counts as finished.
  const int percent = total ? static_cast<int>(done * 100 / total) : 100;
  const QString line = plan::ProgressLine(file_, what, percent);
  Print(stderr, progressLines ? line + u'\n' : u'\r' + line + QStringLiteral("\x1b[K"));
  std::fflush(stderr);
}

void TProgressLine::Clear() {
  if (!shown_ || progressLines) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}
