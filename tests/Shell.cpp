// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/Shell.h"

#include <QProcess>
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

}  // namespace testing_support
