// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outside programs the tests and the benchmark make material with and
// read results by (sox, ffmpeg, melt...), run through bash.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace testing_support {

// Runs `command` through bash; false (with the reason in `why`) on failure.
bool RunShell(const QString& command, QString* why = nullptr);

// The one rule for an outside program a test needs: scripts/setup.sh
// installs every one, so a missing one fails the test, named. The message
// naming those of `programs` that are missing, or nothing.
std::optional<QString> MissingPrograms(const QStringList& programs);

// Whether process `pid` has a file open under `folder` other than `except`.
bool IsWritingInto(qint64 pid, const QString& folder, const QString& except = {});

// Waits, for some seconds at most, until `busy` says the run `p` is at its
// work; false where it never is, or the run ends first. A test sends its
// signal only after this, to a run still at work.
bool SeenAtWork(const QProcess& p, const std::function<bool()>& busy);

}  // namespace testing_support
