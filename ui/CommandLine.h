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
  QString Errors;  // its standard error but the progress lines
  int ExitCode = 0;  // -1 where it did not end by itself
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
// As RunCommandLine, but a run that ends in failure is returned as it
// ended (a day's run fails some files and does the rest); raises only
// where it cannot be started, and what `check` raises.
// `outLine` is told each line of its standard output as it comes (a day's
// run names each file once it is written).
TCommandLineRun RunCommandLineToEnd(const platform::TPath& program, const std::vector<platform::TPath>& args,
                                    const std::function<void(const QString& word, int percent)>& progress,
                                    const std::function<void()>& check,
                                    const std::function<void(const QByteArray& line)>& outLine = {});
// The reason a run gives for its failure: its last line of its own,
// without the program's name.
QString FailureOf(const QString& errors);
