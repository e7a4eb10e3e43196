// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/Shell.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace testing_support {

bool RunShell(const QString& command, QString* why) {
  QProcess p;
  p.start(QStringLiteral("bash"), {QStringLiteral("-euo"), QStringLiteral("pipefail"), QStringLiteral("-c"), command});
  const bool finished = p.waitForFinished(300000);
  if (finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
  if (why) *why = command + QStringLiteral(": ") + QString::fromUtf8(p.readAllStandardError());
  return false;
}

std::optional<QString> MissingPrograms(const QStringList& programs) {
  QStringList missing;
  for (const QString& program : programs)
    if (QStandardPaths::findExecutable(program).isEmpty()) missing << program;
  if (missing.isEmpty()) return std::nullopt;
  return QStringLiteral("not installed: %1 (scripts/setup.sh installs it)").arg(missing.join(u' '));
}

}  // namespace testing_support
