// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// varnelo-cli's progress, as its lines on standard error
// ("FILE: 照合中 37%", or "FILE: 37%" while a copy is written): made here
// for the terminal and --progress, and read back here by the window.

#include <QString>

#include <optional>

namespace plan {

// The program's own lines (its messages) begin with this.
inline constexpr char kProgramPrefix[] = "varnelo-cli: ";

struct TProgress {
  QString Word;  // what is being done ("照合中"); empty while a copy is written
  int Percent = 0;
};

QString ProgressLine(const QString& file, const QString& word, int percent);
// Nothing where `line` is not a progress line (a message of the program's
// own among them).
std::optional<TProgress> ReadProgressLine(const QString& line);

}  // namespace plan
