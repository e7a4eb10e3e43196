// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CommandLine.h"

#include "platform/Errors.h"
#include "platform/PathParts.h"
#include "platform/Translate.h"
#include "plan/ProgressLine.h"
#include "ui/Messages.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUtf8StringView>

namespace {

// Runs a program as a child process and blocks the calling thread until it ends, handing progress
// and output lines to callbacks meanwhile. RunCommandLineToEnd reports any exit code to its
// caller, while RunCommandLine turns a nonzero one into an exception worded by FailureOf. A
// callback stops the run by throwing: the child is ended first, then the exception goes on.
constexpr int kPollMilliseconds = 50;
constexpr int kEndMilliseconds = 10000;

}  // namespace

// Searches from the last line back for one with the program's prefix and returns it without that
// prefix; `sizeof` counts the closing NUL, hence the -1. Without such a line the last one serves,
// and empty input gives an empty text.
QString FailureOf(const QString& errors) {
  const QStringList lines = errors.split(u'\n', Qt::SkipEmptyParts);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->startsWith(QLatin1String(plan::kProgramPrefix)))
      return it->mid(static_cast<qsizetype>(sizeof plan::kProgramPrefix - 1));
  return lines.isEmpty() ? QString() : lines.back();
}

platform::TPath CommandLineProgram() {
  return platform::ProgramFolder() + platform::TPath(QStringLiteral("varnelo-cli"));
}

TCommandLineRun RunCommandLine(const platform::TPath& program, const std::vector<platform::TPath>& args,
                               const std::function<void(const QString& word, int percent)>& progress,
                               const std::function<void()>& check) {
  TCommandLineRun run = RunCommandLineToEnd(program, args, progress, check);
  if (run.ExitCode != 0) throw platform::Exception(FailureOf(run.Errors));
  return run;
}

TCommandLineRun RunCommandLineToEnd(const platform::TPath& program, const std::vector<platform::TPath>& args,
                                    const std::function<void(const QString& word, int percent)>& progress,
                                    const std::function<void()>& check,
                                    const std::function<void(const QByteArray& line)>& outLine) {
  QStringList words;
  for (const platform::TPath& arg : args) {
    // Decoding other bytes would replace them and so name a different file; this throws before the
    // child is started.
    if (!QUtf8StringView(arg.Bytes()).isValidUtf8()) throw platform::Exception(NameNotTextMessage(arg.Display()));
    words << QString::fromUtf8(arg.Bytes());
  }
  QProcess run;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LANGUAGE"),
                     platform::CurrentLanguage() == platform::TLanguage::Japanese ? QStringLiteral("ja") : QStringLiteral("en"));
  run.setProcessEnvironment(environment);
  run.start(QString::fromUtf8(program.Bytes()), words);
  if (!run.waitForStarted()) throw platform::Exception(NoCommandLineMessage(program.Display(), run.errorString()));

  QByteArray errors, pending;
  const auto readErrors = [&] {
    // A read can end mid-line or inside a UTF-8 character, so the rest waits in `pending` and only
    // whole lines are decoded.
    pending += run.readAllStandardError();
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QString text = QString::fromUtf8(pending.left(end));
      pending.remove(0, end + 1);
      if (const std::optional<plan::TProgress> p = plan::ReadProgressLine(text)) progress(p->Word, p->Percent);
      else
        errors += text.toUtf8() + '\n';
    }
  };
  QByteArray out;
  // `out` keeps everything for the result; this index marks what `outLine` has had. After "a\nbc"
  // it has been given "a", the index is 2, and "bc" waits for its newline.
  qsizetype toldUpTo = 0;
  const auto readOut = [&] {
    out += run.readAllStandardOutput();
    qsizetype end;
    while (outLine && (end = out.indexOf('\n', toldUpTo)) >= 0) {
      outLine(out.mid(toldUpTo, end - toldUpTo));
      toldUpTo = end + 1;
    }
  };
  try {
    // Each timeout of the wait is one turn to drain both streams and let `check` throw.
    while (!run.waitForFinished(kPollMilliseconds)) {
      readErrors();
      readOut();
      check();
    }
  } catch (...) {
    // Ended as Ctrl-C ends it: its copy's temporary file goes with it.
    run.terminate();
    // The child gets ten seconds to end by itself before it is killed, so a stop may take that
    // long or longer to reach the caller.
    if (!run.waitForFinished(kEndMilliseconds)) run.kill();
    run.waitForFinished(kEndMilliseconds);
    readOut();  // what it named before it ended
    throw;
  }
  // Takes what arrived after the last poll. An unended last error line is kept as error text,
  // never read as progress.
  readErrors();
  readOut();
  errors += pending;
  // A crashed child has no valid exit code; -1 makes it count as a failure in RunCommandLine.
  return {out, QString::fromUtf8(errors),
          run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1};
}
