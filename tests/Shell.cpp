// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/Shell.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QStandardPaths>
#include <QStringList>

namespace testing_support {

// Runs shell commands for the tests, looks programs up on the PATH, and watches a child process
// from outside through its state and its open files in /proc.
bool RunShell(const QString& command, QString* why) {
  QProcess p;
  // With these options a failing command, an unset variable or a failure early in a pipeline ends
  // the script with an error.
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

bool IsWritingInto(qint64 pid, const QString& folder, const QString& except) {
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = fd.symLinkTarget();
    // The added slash keeps `/tmp/a` from matching `/tmp/ab/x`. A process that is gone has no
    // entries, so the result is false.
    if (target.startsWith(folder + u'/') && target != except) return true;
  }
  return false;
}

bool SeenAtWork(const QProcess& p, const std::function<bool()>& busy) {
  // 100000 rounds with 100 microseconds of sleep make at least ten seconds, plus the time spent in
  // `busy`.
  for (int i = 0; i < 100000 && p.state() == QProcess::Running; ++i) {
    if (busy()) return p.processId() > 0 && p.state() == QProcess::Running;
    QThread::usleep(100);
  }
  return false;
}

}  // namespace testing_support
