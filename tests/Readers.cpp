// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/Readers.h"

#include "tests/Shell.h"

#ifdef VARNELO_HAVE_SNDFILE
#include <sndfile.h>
#endif

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

namespace testing_support {
namespace {

// Runs a reader; its standard output, or nothing when it is missing. A
// missing reader, a failure, or a warning on its standard error other than
// `allowed`, fails the test.
std::optional<QString> RunReader(const QString& program, const QStringList& args, const QString& allowed = {}) {
  // Nothing is returned only when the program is not found; a run that goes wrong later still
  // returns text, so callers can dereference or parse it once this check has passed.
  if (const std::optional<QString> missing = MissingPrograms({program})) {
    ADD_FAILURE() << missing->toStdString();
    return std::nullopt;
  }
  QProcess p;
  p.start(program, args);
  // The limit is two minutes. The empty text returned after it parses to zeros in the callers, and
  // the failure is already recorded.
  if (!p.waitForFinished(120000)) {
    ADD_FAILURE() << program.toStdString() << " did not finish";
    return QString();
  }
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  // Trimming drops the closing newline, which would otherwise keep `endsWith` below from matching
  // an allowed warning.
  const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << err.toStdString();
  // Every string ends with the empty string, so without the `isEmpty` test on `allowed` the
  // default argument would let any warning pass.
  EXPECT_TRUE(err.isEmpty() || (!allowed.isEmpty() && err.endsWith(allowed)))
      << program.toStdString() << " warns: " << err.toStdString();
  return out;
}

// Text that is not a number becomes 0 here, not nothing.
std::optional<std::uint64_t> SoxFrames(const QString& path, const QString& allowedWarning) {
  const std::optional<QString> out =
      RunReader(QStringLiteral("soxi"), {QStringLiteral("-s"), path}, allowedWarning);
  if (!out) return std::nullopt;
  return out->trimmed().toULongLong();
}

}  // namespace

// Runs soxi three times, once for each value, and passes the allowed warning each time because
// each run opens the file anew. Once the frame count is there, soxi is known to be installed, so
// the other two results are dereferenced directly.
std::optional<TReaderView> SoxView(const QString& path, const QString& allowedWarning) {
  const std::optional<std::uint64_t> frames = SoxFrames(path, allowedWarning);
  if (!frames) return std::nullopt;
  TReaderView v;
  v.Frames = *frames;
  v.Channels = RunReader(QStringLiteral("soxi"), {QStringLiteral("-c"), path}, allowedWarning)->trimmed().toInt();
  v.SampleRate = RunReader(QStringLiteral("soxi"), {QStringLiteral("-r"), path}, allowedWarning)->trimmed().toInt();
  return v;
}

std::optional<TReaderView> FfprobeView(const QString& path) {
  const std::optional<QString> out =
      RunReader(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                            QStringLiteral("-of"), QStringLiteral("json"), path});
  if (!out) return std::nullopt;
  const QJsonArray streams = QJsonDocument::fromJson(out->toUtf8()).object().value(QStringLiteral("streams")).toArray();
  // Output that is not valid JSON gives an empty array and so ends here too, with a view of zeros.
  if (streams.size() != 1) {
    ADD_FAILURE() << "ffprobe sees " << streams.size() << " streams in " << path.toStdString();
    return TReaderView{};
  }
  const QJsonObject s = streams.at(0).toObject();
  TReaderView v;
  // For PCM wave files ffprobe counts the duration in sample periods, so one minute at 44100 Hz
  // gives 2646000. Going through QVariant keeps counts too large for `toInt`.
  v.Frames = s.value(QStringLiteral("duration_ts")).toVariant().toULongLong();
  v.Channels = s.value(QStringLiteral("channels")).toInt();
  // ffprobe writes the sample rate as a JSON string, unlike the channel count, so `toInt` on the
  // value itself would give 0.
  v.SampleRate = s.value(QStringLiteral("sample_rate")).toString().toInt();
  v.ChannelLayout = s.value(QStringLiteral("channel_layout")).toString();
  return v;
}

std::optional<QString> FfprobeTag(const QString& path, const QString& tag) {
  const std::optional<QString> out =
      RunReader(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                                            QStringLiteral("-of"), QStringLiteral("json"), path});
  if (!out) return std::nullopt;
  // A level absent from the JSON gives an empty object, so the chain needs no checks between
  // steps; an absent tag and an empty one both come out as an empty string.
  return QJsonDocument::fromJson(out->toUtf8())
      .object()
      .value(QStringLiteral("format"))
      .toObject()
      .value(QStringLiteral("tags"))
      .toObject()
      .value(tag)
      .toString();
}

std::optional<TReaderView> SoundfileView(const QString& path) {
  // Debian's own Python, where python3-soundfile is installed.
  const QString python = QStringLiteral("/usr/bin/python3");
  // Python being present does not show that the module is, so a bare import is tried first; this
  // tells a missing module apart from a file soundfile refuses.
  QProcess probe;
  probe.start(python, {QStringLiteral("-c"), QStringLiteral("import soundfile")});
  if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
    ADD_FAILURE() << "python3-soundfile is not installed (scripts/setup.sh installs it)";
    return std::nullopt;
  }
  // The path travels as an argument, not inside the script text, so quotes or spaces in it cannot
  // change the Python code.
  const std::optional<QString> out = RunReader(
      python, {QStringLiteral("-c"),
               QStringLiteral("import sys, soundfile as sf; i = sf.info(sys.argv[1]); "
                              "print(i.frames, i.channels, i.samplerate)"),
               path});
  if (!out) return std::nullopt;
  const QStringList fields = out->split(u' ', Qt::SkipEmptyParts);
  // A failed run leaves no three fields to read; RunReader has recorded it, and the zeros stand in
  // for the view.
  if (fields.size() != 3) return TReaderView{};
  // Python's `print` ends the line after the last field, as in "2646000 2 44100" and a newline,
  // hence the trimming there.
  return TReaderView{fields[0].toULongLong(), fields[1].toInt(), fields[2].trimmed().toInt(), {}};
}

std::optional<std::vector<TLoop>> SndfileLoops(const QString& path) {
#ifdef VARNELO_HAVE_SNDFILE
  // libsndfile expects the format zeroed before a file is opened for reading.
  SF_INFO format{};
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &format);
  // An ASSERT macro returns void and cannot be used in a function with a result, so the check is
  // an EXPECT followed by an explicit return.
  EXPECT_NE(file, nullptr) << "libsndfile: " << sf_strerror(nullptr);
  if (!file) return std::vector<TLoop>{};
  SF_INSTRUMENT instrument{};
  std::vector<TLoop> loops;
  // A file without instrument data leaves the list empty, which is a valid answer and records no
  // failure.
  if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE)
    for (int i = 0; i < instrument.loop_count; ++i) loops.push_back({instrument.loops[i].start, instrument.loops[i].end});
  sf_close(file);
  return loops;
#else
  (void)path;
  ADD_FAILURE() << "the tests were built without libsndfile (scripts/setup.sh installs libsndfile1-dev)";
  return std::nullopt;
#endif
}

}  // namespace testing_support
