// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// varnelo-cli's terminal: text out as UTF-8, a progress line redrawn in
// place on a terminal, and the signals that end a run.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>

inline constexpr char kProgram[] = "varnelo-cli";

// The signal that came in, or 0.
extern volatile std::sig_atomic_t interruptedBy;

// Raised from the work's callbacks once a signal has come in; the work is
// abandoned (a copy's temporary file removed) on the way out.
struct TInterrupted {};

// SIGINT, SIGTERM and SIGHUP set interruptedBy; CheckInterrupt raises then.
void InstallInterruptHandlers();
void CheckInterrupt();

void PrintBytes(std::FILE* to, const QByteArray& bytes);
void Print(std::FILE* to, const QString& text);

// Whether progress is drawn: standard error is a terminal, or --progress
// asked for it as lines (for a program that runs this one: each update a
// line of its own, "FILE: 照合中 37%", without the terminal's controls).
bool ProgressWanted();
void ShowProgressAsLines();

// A one-line progress display on a terminal, redrawn in place.
class TProgressLine {
public:
  TProgressLine(const QString& file, bool enabled) : file_(file), enabled_(enabled) {}
  ~TProgressLine() { Clear(); }
  TProgressLine(const TProgressLine&) = delete;
  TProgressLine& operator=(const TProgressLine&) = delete;

  // `what` says what is under way ("読み込み中" while loading), or is empty.
  void Update(std::uint64_t done, std::uint64_t total, const QString& what = {});
  // What the line names from its next update on.
  void Retitle(const QString& file) { file_ = file; }
  void Clear();

private:
  QString file_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};
