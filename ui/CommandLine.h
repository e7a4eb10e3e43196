// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// varnelo-cli run from the window, for the one thing only it does: measuring
// a take against a camera's sound, which needs FFmpeg's libraries the window
// never loads. Its progress lines are read as they come; a run the window
// abandons is ended as an interrupt ends it, so that it leaves no file.

#include "platform/Path.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// The command line beside the window's own program (as both are installed,
// and in the build folder).
platform::TPath CommandLineProgram();

struct TCommandLineRun {
  QByteArray Out;  // its standard output, whole
};

// Runs `program` with `args` (file names among them must be UTF-8: a
// process's arguments go through text) in the window's language. `progress`
// is told each progress line's word ("照合中"; empty while a copy is
// written) and percentage; `check` is called between reads and raises to
// abandon the run. Raises platform::Exception with the program's own
// message where it ends in failure, and where it cannot be started.
TCommandLineRun RunCommandLine(const platform::TPath& program, const std::vector<platform::TPath>& args,
                               const std::function<void(const QString& word, int percent)>& progress,
                               const std::function<void()>& check);
