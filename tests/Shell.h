// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outside programs the tests and the benchmark make material with and
// read results by (sox, ffmpeg, melt...), run through bash.

#include <QString>

namespace testing_support {

// Runs `command` through bash; false (with the reason in `why`) on failure.
bool RunShell(const QString& command, QString* why = nullptr);

}  // namespace testing_support
