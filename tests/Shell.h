// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outside programs the tests and the benchmark make material with and
// read results by (sox, ffmpeg, melt...), run through bash.

#include <QString>
#include <QStringList>

#include <optional>

namespace testing_support {

// Runs `command` through bash; false (with the reason in `why`) on failure.
bool RunShell(const QString& command, QString* why = nullptr);

// The one rule for an outside program a test needs: scripts/setup.sh
// installs every one, so a missing one fails the test, named. The message
// naming those of `programs` that are missing, or nothing.
std::optional<QString> MissingPrograms(const QStringList& programs);

}  // namespace testing_support
