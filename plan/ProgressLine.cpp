// SPDX-License-Identifier: GPL-3.0-or-later
#include "plan/ProgressLine.h"

namespace plan {

// Formats a progress line and reads one back from its end, so colons and spaces inside the file
// name do not confuse the parser.
QString ProgressLine(const QString& file, const QString& word, int percent) {
  return QStringLiteral("%1: %2%3%").arg(file, word.isEmpty() ? QString() : word + u' ', QString::number(percent));
}

std::optional<TProgress> ReadProgressLine(const QString& line) {
  if (line.startsWith(QLatin1String(kProgramPrefix)) || !line.endsWith(u'%')) return std::nullopt;
  const qsizetype percentSign = line.size() - 1;
  qsizetype digits = percentSign;
  while (digits > 0 && line[digits - 1].isDigit()) --digits;
  if (digits == percentSign) return std::nullopt;
  TProgress progress;
  progress.Percent = line.mid(digits, percentSign - digits).toInt();
  // Before the percentage: "FILE: " or "FILE: WORD ".
  const QString before = line.left(digits);
  if (before.endsWith(QLatin1String(": "))) return progress;
  if (!before.endsWith(u' ')) return std::nullopt;
  // The search starts before the final space: in "a.wav: 照合中 " it finds the space after the colon.
  // A word containing a space fails the next test, since ": " must stand directly before the part
  // found.
  const qsizetype wordStart = before.lastIndexOf(u' ', before.size() - 2) + 1;
  if (wordStart < 2 || before.mid(wordStart - 2, 2) != QLatin1String(": ")) return std::nullopt;
  progress.Word = before.mid(wordStart, before.size() - 1 - wordStart);
  return progress;
}

}  // namespace plan
