// SPDX-License-Identifier: GPL-3.0-or-later
// varnelo-cli --align-to on material made from known ground truth: the
// copy, placed at the offset reported, must play in step with the
// reference from its first frame to its last; takes with nothing in common
// are refused; the reference decoder gives the same samples after a seek
// as from the start.

#include "tests/Readers.h"
#include "tests/align/AlignMaterial.h"
#include "tests/timeline/MeltRender.h"
#include "tests/timeline/TimelineReader.h"
#include "tests/ThinVolume.h"
#include "tests/WaveFixture.h"
#include "align/AlignTuning.h"
#include "align/CoarseSearch.h"
#include "align/Reference.h"
#include "wave/format/WaveReader.h"
#include "wave/format/WaveTexts.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace {

using testing_support::TReferenceRecipe;

const bool kCliInJapanese = qputenv("LANGUAGE", "ja");

const QString kSpeech = QStringLiteral(
    "The camera rolled at dawn while the boom operator waited by the old stone wall. Seven gulls crossed the "
    "harbour, and somewhere a diesel engine coughed twice before it settled into a steady rhythm. She read the "
    "second page again, slower this time, stopping at every comma. Number forty two, scene eleven, take three.");
const QString kOtherSpeech = QStringLiteral(
    "Tomorrow the market opens early, so bring the blue crates and the long ladder from the barn. My grandfather "
    "kept bees behind the orchard, and every August the whole village smelled of honey and smoke.");
const QString kThirdSpeech = QStringLiteral(
    "Nobody remembered who had painted the lighthouse green, but the ferry captain swore it was his uncle, "
    "on a bet, in the winter the river froze.");
const QString kFourthSpeech = QStringLiteral(
    "Quarter past nine on the platform, and the night train to the coast is running forty minutes late again; "
    "passengers for the islands should change at the junction.");

struct TRun {
  int exitCode = -1;
  QString out;
  QString err;
};

class AlignTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    if (testing_support::MissingAlignTools()) return;
    material_ = new QTemporaryDir;
    takeMade_ = testing_support::MakeSpeechTake(material_->filePath(QStringLiteral("take.wav")), kSpeech);
  }
  static void TearDownTestSuite() {
    delete material_;
    material_ = nullptr;
  }

  void SetUp() override {
    // The set-up installs the tools that make the material.
    if (const auto missing = testing_support::MissingAlignTools()) FAIL() << missing->toStdString();
    ASSERT_TRUE(takeMade_) << "the take could not be made";
    ASSERT_TRUE(QFile::copy(material_->filePath(QStringLiteral("take.wav")), Path(QStringLiteral("take.wav"))));
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }

  QString MakeReference(const TReferenceRecipe& recipe, const QString& name) {
    EXPECT_TRUE(testing_support::MakeReference(Path(QStringLiteral("take.wav")), recipe, Path(name))) << name.toStdString();
    return name;
  }

  TRun Run(const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    p.start(QStringLiteral(VARNELO_CLI), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
  }

  // The lines of --plan but those of the day's clips and of the files that
  // fail.
  static QStringList PlanLines(const TRun& r) {
    QStringList lines;
    for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts))
      if (!line.startsWith(QLatin1String("{\"clip\":")) && !line.startsWith(QLatin1String("{\"failed\":"))) lines << line;
    return lines;
  }

  // The first file's line of --plan (a day's line may follow the files').
  static QJsonObject PlanOf(const TRun& r) { return QJsonDocument::fromJson(r.out.section(u'\n', 0, 0).toUtf8()).object(); }

  // A camera's clip of the take (camera.wav, the take 1.5 s in, +100 ppm)
  // with a picture at `rate` and the start timecode `timecode`, as
  // `clip` (its video and audio codecs named); and the take with a bext
  // chunk whose TimeReference is 12345 (bext.wav).
  bool MakeTimedClip(const QString& rate, const QString& timecode, const QString& clip, const QString& codecs) {
    MakeReference({1.0001, 1.5, 48000, false, "wav"}, QStringLiteral("camera.wav"));
    return testing_support::RunShell(
        QStringLiteral("cd '%1' && ffmpeg -v error -nostdin -f lavfi -i color=c=black:s=64x36:r=%2 -i camera.wav -shortest "
                       "%3 -timecode '%4' %5 && "
                       "ffmpeg -v error -nostdin -i take.wav -c copy -write_bext 1 -metadata time_reference=12345 bext.wav")
            .arg(dir_.path(), rate, codecs, timecode, clip));
  }

  // A long take (long.wav) and the camera's whole sound of it on kCutClock
  // (whole.wav), to be cut into the clips of folder A by `cuts`, a shell
  // command run in the test's folder.
  bool MakeCutCamera(const QString& cuts) {
    return testing_support::MakeSpeechTake(Path(QStringLiteral("long.wav")), kSpeech + u' ' + kOtherSpeech) &&
           testing_support::MakeReference(Path(QStringLiteral("long.wav")), kCutClock, Path(QStringLiteral("whole.wav"))) &&
           QDir(dir_.path()).mkdir(QStringLiteral("A")) &&
           testing_support::RunShell(QStringLiteral("cd '%1' && %2").arg(dir_.path(), cuts));
  }
  static inline const TReferenceRecipe kCutClock{1.00005, 1.0, 48000, false, "wav"};

  static inline QTemporaryDir* material_ = nullptr;
  static inline bool takeMade_ = false;
  QTemporaryDir dir_;
};

// The copy against the truth, from the plan's numbers.
std::array<double, 3> StepErrors(const QJsonObject& plan, const TReferenceRecipe& truth) {
  return testing_support::CopyAgainstTruth(plan.value("frames_before").toDouble(), plan.value("frames_after").toDouble(),
                                           plan.value("rate").toDouble(),
                                           plan.value("align").toObject().value("offset_seconds").toDouble(), truth);
}

struct TAccuracyCase {
  const char* Name;
  TReferenceRecipe Recipe;
  double ToleranceSeconds;
};

class AlignAccuracyTest : public AlignTest, public testing::WithParamInterface<TAccuracyCase> {};

TEST_P(AlignAccuracyTest, CopyPlaysInStepWithTheReference) {
  const TAccuracyCase& c = GetParam();
  const QString reference = MakeReference(c.Recipe, QStringLiteral("ref.") + c.Recipe.Container);
  const TRun plan = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), reference, QStringLiteral("take.wav")});
  ASSERT_EQ(plan.exitCode, 0) << plan.err.toStdString();
  const QJsonObject o = PlanOf(plan);
  for (const double e : StepErrors(o, c.Recipe))
    EXPECT_LE(std::abs(e), c.ToleranceSeconds) << "off by " << e * 1e6 << " us\n" << plan.out.toStdString();
  const double truePpm = (1 / c.Recipe.Speed - 1) * 1e6;
  EXPECT_NEAR(o.value("align").toObject().value("drift_ppm").toDouble(), truePpm, 1.0);

  // The real run writes what the plan says, named by the change in frames.
  const TRun real = Run({QStringLiteral("--align-to"), reference, QStringLiteral("take.wav")});
  ASSERT_EQ(real.exitCode, 0) << real.err.toStdString();
  EXPECT_EQ(real.out, o.value("output").toString() + u'\n');
  const qint64 k = o.value("K").toInteger();
  EXPECT_EQ(o.value("output").toString(),
            QStringLiteral("take (%1%2 frames).wav").arg(k > 0 ? QStringLiteral("+") : QString()).arg(k));
  EXPECT_TRUE(real.err.contains(QStringLiteral("varnelo-cli: take.wav: offset at A: "))) << real.err.toStdString();
  EXPECT_EQ(QFileInfo(Path(o.value("output").toString())).size(),
            QFileInfo(Path(QStringLiteral("take.wav"))).size() + k * 6);
}

// One frame at 48 kHz for clean references; a quarter of a millisecond for
// those degraded as a camera's sound is.
constexpr double kFrame = 1.0 / 48000;
constexpr double kDegraded = 0.00025;

INSTANTIATE_TEST_SUITE_P(
    Table, AlignAccuracyTest,
    testing::Values(TAccuracyCase{"CleanWav", {1.000038, 2.5, 48000, false, "wav"}, kFrame},
                    TAccuracyCase{"AacAt44k", {1.0001, -3, 44100, true, "m4a"}, kDegraded},
                    TAccuracyCase{"Mp3FastClock", {0.999, 7, 48000, true, "mp3"}, kDegraded},
                    TAccuracyCase{"MovieSlowClock", {1.001, -9, 44100, true, "mov"}, kDegraded}),
    [](const testing::TestParamInfo<TAccuracyCase>& info) { return std::string(info.param.Name); });

TEST_F(AlignTest, PlanReportsTheMeasurement) {
  const QString reference = MakeReference({1.0001, 1.5, 48000, false, "wav"}, QStringLiteral("ref.wav"));
  const TRun plan = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), reference, QStringLiteral("take.wav")});
  ASSERT_EQ(plan.exitCode, 0) << plan.err.toStdString();
  const QJsonObject o = PlanOf(plan);
  const QJsonObject a = o.value("align").toObject();
  EXPECT_EQ(a.keys(), (QStringList{"drift_ppm", "matches", "offset_seconds", "reference", "residual_frames", "windows"}));
  // One reference names itself as a day's followed clip does, so that a
  // script always finds which file the take was measured against.
  EXPECT_EQ(a.value("reference").toString(), reference);
  ASSERT_EQ(a.value("matches").toArray().size(), 1);
  EXPECT_EQ(a.value("matches").toArray()[0].toObject().value("reference").toString(), reference);
  EXPECT_EQ(a.value("matches").toArray()[0].toObject().value("offset_seconds").toDouble(), a.value("offset_seconds").toDouble());
  // The offset line and the plan's offset are the measurement's.
  EXPECT_NEAR(o.value("offset_seconds").toDouble(), a.value("offset_seconds").toDouble(), 1e-6);
  EXPECT_NEAR(a.value("offset_seconds").toDouble(), 1.5, 1e-4);
  const QJsonArray windows = a.value("windows").toArray();
  ASSERT_GE(windows.size(), 3);
  const double seconds = o.value("frames_before").toDouble() / o.value("rate").toDouble();
  EXPECT_LT(windows.first().toObject().value("at").toDouble(), seconds / 3) << "a window near the start";
  EXPECT_GT(windows.last().toObject().value("at").toDouble(), 2 * seconds / 3) << "and one near the end";
  for (const QJsonValue& w : windows) {
    const QJsonObject window = w.toObject();
    EXPECT_TRUE(window.value("used").toBool());
    EXPECT_GT(window.value("score").toDouble(), 8.0);
    // Each window's lag lies on the true line: 1.5 s + t (1 / 1.0001 - 1).
    const double t = window.value("at").toDouble();
    EXPECT_NEAR(window.value("lag_seconds").toDouble(), 1.5 + t * (1 / 1.0001 - 1), 5e-5);
  }
  EXPECT_LT(a.value("residual_frames").toDouble(), 1.0);
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 2) << "a plan writes nothing";

  // A folder whose one usable clip is the reference (the other file passed
  // over): the plan names that clip.
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("A")));
  ASSERT_TRUE(QFile::copy(Path(reference), Path(QStringLiteral("A/A001.wav"))));
  ASSERT_TRUE(testing_support::RunShell(QStringLiteral("cd '%1' && echo notes > A/notes.txt").arg(dir_.path())));
  const TRun folder = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), QStringLiteral("A"), QStringLiteral("take.wav")});
  ASSERT_EQ(folder.exitCode, 0) << folder.err.toStdString();
  const QJsonObject f = PlanOf(folder).value("align").toObject();
  EXPECT_EQ(f.value("reference").toString(), QStringLiteral("A/A001.wav"));
  ASSERT_EQ(f.value("matches").toArray().size(), 1);
  EXPECT_EQ(f.value("matches").toArray()[0].toObject().value("reference").toString(), QStringLiteral("A/A001.wav"));
}

// The take as its own reference (a camera file that is the recorder's own,
// or a take of the run named as a clip): no offset, no drift, to a tenth of
// a microsecond and the thousandth of a ppm, every window on the line. The
// signals being the same, the correlation's peak is as narrow as their band
// allows, and its top must be found between lags without a pull towards
// the nearest one.
TEST_F(AlignTest, TheTakeAgainstItselfHasNoOffsetAndNoDrift) {
  // A minute: on a shorter take a thousandth of a ppm is below the tens of
  // nanoseconds a window's lag holds to.
  ASSERT_TRUE(testing_support::MakeSpeechTake(Path(QStringLiteral("minute.wav")),
                                              kSpeech + u' ' + kOtherSpeech + u' ' + kThirdSpeech + u' ' + kFourthSpeech));
  const TRun r =
      Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), QStringLiteral("minute.wav"), QStringLiteral("minute.wav")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QJsonObject a = PlanOf(r).value("align").toObject();
  EXPECT_NEAR(a.value("offset_seconds").toDouble(), 0.0, 1e-7);
  EXPECT_NEAR(a.value("drift_ppm").toDouble(), 0.0, 0.001);
  for (const QJsonValue& w : a.value("windows").toArray()) EXPECT_NEAR(w.toObject().value("lag_seconds").toDouble(), 0.0, 1e-7);
}

// ---- The clip's timecode in the copy --------------------------------------------

struct TTimecodeCase {
  const char* Name;
  const char* Rate;  // as the plan states it
  int Num, Den;      // the picture rate
  const char* Timecode;
  const char* Container;  // "mov" (a tmcd track) or "mxf" (the material package's)
  std::int64_t Frame;     // the frame it names, counted from 00:00:00:00
  std::int64_t Day;       // the frames of its day
};

// The frame a timecode text names, counted from 00:00:00:00: drop-frame
// leaves out frames 0 and 1 of every minute but each tenth (at 29.97; 0 to
// 3 at 59.94).
std::int64_t FrameOf(const TTimecodeCase& c) {
  const QStringList parts = QString::fromLatin1(c.Timecode).split(QRegularExpression(QStringLiteral("[:;]")));
  // The frames, without a rest of a frame after them.
  const std::int64_t h = parts[0].toInt(), m = parts[1].toInt(), sec = parts[2].toInt(), f = parts[3].section(u'.', 0, 0).toInt();
  const std::int64_t fps = (c.Num + c.Den - 1) / c.Den;
  const bool drop = QString::fromLatin1(c.Timecode).contains(u';');
  const std::int64_t dropped = drop ? fps / 15 : 0;
  const std::int64_t minutes = 60 * h + m;
  return fps * (3600 * h + 60 * m + sec) + f - dropped * (minutes - minutes / 10);
}

// `file` with a chunk appended after its others, the RIFF size grown by it.
bool AppendChunk(const QString& file, const QByteArray& id, const QByteArray& body) {
  QFile f(file);
  if (!f.open(QIODevice::ReadWrite)) return false;
  QByteArray bytes = f.readAll();
  QByteArray size(4, '\0');
  for (int i = 0; i < 4; ++i) size[i] = static_cast<char>((body.size() >> (8 * i)) & 0xFF);
  bytes += id + size + body + (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
  const auto riff = static_cast<quint32>(bytes.size() - 8);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
  return f.seek(0) && f.write(bytes) == bytes.size() && f.flush();
}

class AlignTimecodeTest : public AlignTest, public testing::WithParamInterface<TTimecodeCase> {};

// The copy's bext TimeReference is the clip's time of its first frame: the
// clip's start timecode (at its picture rate, 1.001 s to the thousand frames
// at 29.97 and 23.976, as field recorders count) plus the measured offset,
// wrapped past midnight; ffprobe reads it back, with the CodingHistory line
// naming the clip.
TEST_P(AlignTimecodeTest, TheCopyStartsAtItsTimeOnTheClip) {
  const TTimecodeCase& c = GetParam();
  const QString clip = QStringLiteral("clip.") + QLatin1String(c.Container);
  const bool mxf = QLatin1String(c.Container) == QLatin1String("mxf");
  ASSERT_TRUE(MakeTimedClip(QStringLiteral("%1/%2").arg(c.Num).arg(c.Den), QLatin1String(c.Timecode), clip,
                            mxf ? QStringLiteral("-c:v mpeg2video -c:a pcm_s16le") : QStringLiteral("-c:v mpeg4 -c:a aac")));
  // The recorder's iXML, its copies of the TimeReference as the bext's.
  ASSERT_TRUE(AppendChunk(Path(QStringLiteral("bext.wav")), "iXML",
                          "<BWFXML><SPEED><TIMECODE_RATE>24/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG>"
                          "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
                          "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>12345</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>"
                          "<TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE></SPEED></BWFXML>"));
  const TRun plan = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), clip, QStringLiteral("bext.wav")});
  ASSERT_EQ(plan.exitCode, 0) << plan.err.toStdString();
  const QJsonObject timecode = PlanOf(plan).value("timecode").toObject();
  EXPECT_EQ(timecode.value("reference").toString(), QLatin1String(c.Timecode));
  EXPECT_EQ(timecode.value("rate").toString(), QLatin1String(c.Rate));
  EXPECT_EQ(timecode.value("take_was").toInteger(), 12345);
  EXPECT_EQ(FrameOf(c), c.Frame) << "the row's own count";
  const std::int64_t frame = c.Frame, day = c.Day;
  const double offset = PlanOf(plan).value("align").toObject().value("offset_seconds").toDouble();
  const double daySeconds = static_cast<double>(day) * c.Den / c.Num;
  const double seconds = std::fmod(static_cast<double>(frame) * c.Den / c.Num + offset + daySeconds, daySeconds);
  const qint64 expected = std::llround(seconds * 48000);
  EXPECT_NEAR(static_cast<double>(timecode.value("time_reference").toInteger()), static_cast<double>(expected), 1.0);
  // The copy's start told as a timecode of the clip's kind: its frame, then
  // the rest of a frame in hundredths.
  TTimecodeCase copyStart = c;
  const QByteArray copyText = timecode.value("copy").toString().toLatin1();
  copyStart.Timecode = copyText.constData();
  const double frames = seconds * c.Num / c.Den;
  EXPECT_EQ(FrameOf(copyStart), static_cast<std::int64_t>(std::floor(frames))) << copyText.constData();
  EXPECT_NEAR(QString::fromLatin1(copyText).section(u'.', 1).toDouble() / 100, frames - std::floor(frames), 0.006) << copyText.constData();

  const TRun copy = Run({QStringLiteral("-o"), dir_.path(), QStringLiteral("--align-to"), clip, QStringLiteral("bext.wav")});
  ASSERT_EQ(copy.exitCode, 0) << copy.err.toStdString();
  const QString written = copy.out.trimmed();
  EXPECT_EQ(testing_support::FfprobeTag(written, QStringLiteral("time_reference")),
            QString::number(timecode.value("time_reference").toInteger()));
  EXPECT_TRUE(testing_support::FfprobeTag(written, QStringLiteral("coding_history"))
                  .value_or(QString())
                  .contains(QStringLiteral(", timecode from ") + clip));
  // And the iXML's copies, which editors trust over the bext.
  const wave::TWaveInfo info = wave::ReadWaveInfo(platform::TPath::FromBytes(written.toLocal8Bit()));
  ASSERT_TRUE(info.Ixml.has_value());
  const QString ixml = QString::fromUtf8(reinterpret_cast<const char*>(info.Ixml->data()), static_cast<qsizetype>(info.Ixml->size()));
  const qint64 reference = timecode.value("time_reference").toInteger();
  EXPECT_TRUE(ixml.contains(QStringLiteral("<TIMECODE_RATE>%1/%2</TIMECODE_RATE>").arg(c.Num).arg(c.Den))) << ixml.toStdString();
  EXPECT_TRUE(ixml.contains(QStringLiteral("<TIMECODE_FLAG>%1</TIMECODE_FLAG>")
                                .arg(QString::fromLatin1(c.Timecode).contains(u';') ? QStringLiteral("DF") : QStringLiteral("NDF"))))
      << ixml.toStdString();
  EXPECT_TRUE(ixml.contains(QStringLiteral("_HI>%1<").arg(reference >> 32))) << ixml.toStdString();
  EXPECT_TRUE(ixml.contains(QStringLiteral("_LO>%1<").arg(reference & 0xFFFFFFFF))) << ixml.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlignTimecodeTest,
    // The counts by hand: 01:02:03 is 3723 s; drop-frame leaves out 2 x (62 -
    // 6) = 112 frames by 01:02 and 2 x (1439 - 143) = 2592 by 23:59; a
    // drop-frame day is 24 x (108000 - 108) frames.
    testing::Values(TTimecodeCase{"Pal", "25", 25, 1, "01:02:03:04", "mov", 93079, 2160000},
                    TTimecodeCase{"NtscDropFrame", "29.97", 30000, 1001, "01:02:03;04", "mov", 111582, 2589408},
                    TTimecodeCase{"NtscNonDrop", "29.97", 30000, 1001, "01:02:03:04", "mov", 111694, 2592000},
                    TTimecodeCase{"Film", "23.976", 24000, 1001, "00:59:59:23", "mov", 86399, 2073600},
                    // A second before midnight, and the take 1.5 s into the clip.
                    TTimecodeCase{"PastMidnight", "29.97", 30000, 1001, "23:59:59;00", "mov", 2589378, 2589408},
                    TTimecodeCase{"Mxf", "25", 25, 1, "10:00:00:00", "mxf", 900000, 2160000}),
    [](const testing::TestParamInfo<TTimecodeCase>& info) { return info.param.Name; });

// How far the recorder's timecode is off the camera's: each take's own
// TimeReference against the measured time of its first frame on the clip's
// timecode, the camera's median and spread on stderr and in the day's last
// line, and a take off the others by more than a frame named (a recorder
// re-jammed). Two takes stamped 2 s early, one 1.2 s late.
TEST_F(AlignTest, TheRecordersTimecodeErrorIsTold) {
  ASSERT_TRUE(MakeTimedClip(QStringLiteral("25"), QStringLiteral("10:00:00:00"), QStringLiteral("clip.mov"),
                            QStringLiteral("-c:v mpeg4 -c:a pcm_s16le")));
  ASSERT_TRUE(testing_support::RunShell(
      QStringLiteral("cd '%1' && sox take.wav u1.wav trim 0 12 && sox take.wav u2.wav trim 3 11 && sox take.wav u3.wav trim 6 10").arg(dir_.path())));
  const struct {
    const char* Take;
    const char* Stamped;
    double Off;
  } takes[] = {{"u1.wav", "t1.wav", -2.0}, {"u2.wav", "t2.wav", -2.0}, {"u3.wav", "t3.wav", 1.2}};
  QStringList stamped;
  for (const auto& t : takes) {
    const TRun plan = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), QStringLiteral("clip.mov"), QLatin1String(t.Take)});
    ASSERT_EQ(plan.exitCode, 0) << plan.err.toStdString();
    const double offset = PlanOf(plan).value("align").toObject().value("offset_seconds").toDouble();
    const qint64 reference = std::llround((10 * 3600 + offset + t.Off) * 48000);
    ASSERT_TRUE(testing_support::RunShell(QStringLiteral("cd '%1' && ffmpeg -v error -nostdin -i %2 -c copy -write_bext 1 "
                                                         "-metadata time_reference=%3 %4")
                                              .arg(dir_.path(), QLatin1String(t.Take), QString::number(reference), QLatin1String(t.Stamped))));
    stamped << QLatin1String(t.Stamped);
  }
  const TRun r = Run(QStringList{QStringLiteral("--plan"), QStringLiteral("--align-to"), QStringLiteral("clip.mov")} + stamped);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QStringList lines = PlanLines(r);
  ASSERT_EQ(lines.size(), 4) << "a line for each take, then the day's";
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(QJsonDocument::fromJson(lines[i].toUtf8()).object().value("timecode").toObject().value("recorder_off_seconds").toDouble(),
                takes[i].Off, 1e-4)
        << i;
  const QJsonArray cameras = QJsonDocument::fromJson(lines[3].toUtf8()).object().value("day").toObject().value("cameras").toArray();
  ASSERT_EQ(cameras.size(), 1);
  const QJsonObject camera = cameras[0].toObject();
  EXPECT_EQ(camera.value("camera").toString(), QStringLiteral("clip.mov"));
  EXPECT_NEAR(camera.value("recorder_off_seconds").toDouble(), -2.0, 1e-4) << "the takes' median";
  EXPECT_NEAR(camera.value("spread_seconds").toDouble(), 3.2, 1e-4);
  EXPECT_EQ(camera.value("takes").toInteger(), 3);
  EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: カメラ clip.mov に対するテイクのタイムコード: -2.000 秒（3 テイクで幅 3.200 秒）")))
      << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: t3.wav: タイムコードがこの日の値から +3.200 秒ずれています")))
      << r.err.toStdString();
  EXPECT_FALSE(r.err.contains(QStringLiteral("t1.wav: タイムコード"))) << "on the day's time, not named";
}

// A day whose takes and clips carry timecodes. Camera A's clips, on the
// camera's clock (kCutClock against the long take): A001 its first 14 s,
// A002 16 s to 27 s, A003 29 s to 37 s with no sound to measure (a picture
// alone, or a silent track), A004 another reading of the same lines; each
// clip's start timecode 10:00:00:00 plus its time. Takes t1 (the long
// take's 0 to 12 s), t2 (16.5 to 25.5 s), t3 (29.5 to 33.5 s, which only
// A003 holds), each stamped where the row says.
struct TTimedDayCase {
  const char* Name;
  // Each take's TimeReference: its time on the camera's timecode, this many
  // seconds off; none where NaN. t1's may point elsewhere (`t1Into`).
  double Off[3];
  const char* Soundless;  // A003: "picture" (no audio stream) or "silent"
  const char* FoundBy[3];  // each take's match: "search", "timecode", "timecode_only", or nullptr (refused)
  double T1At = -1;        // t1 stamped at this time of A004's instead, where not negative
};

class AlignTimedDayTest : public AlignTest, public testing::WithParamInterface<TTimedDayCase> {
protected:
  // The clips of A, the takes unstamped (u1, u2, u3).
  bool MakeTimedDay(const char* soundless) {
    const QString reading = Path(QStringLiteral("reading.wav"));
    const QString silent = QLatin1String(soundless) == QLatin1String("silent")
                               ? QStringLiteral("-f lavfi -i anullsrc=r=48000:cl=mono -c:a pcm_s16le")
                               : QString();
    const QString picture = QStringLiteral("-f lavfi -i color=c=black:s=64x36:r=25");
    return MakeCutCamera(QStringLiteral(
               "sox whole.wav c1.wav trim 0 14 && sox whole.wav c2.wav trim 16 11 && "
               "ffmpeg -v error -nostdin %1 -i c1.wav -shortest -c:v mpeg4 -c:a aac -timecode 10:00:00:00 A/A001.mov && "
               "ffmpeg -v error -nostdin %1 -i c2.wav -shortest -c:v mpeg4 -c:a aac -timecode 10:00:16:00 A/A002.mov && "
               "ffmpeg -v error -nostdin %1 %2 -t 8 -c:v mpeg4 -timecode 10:00:29:00 A/A003.mov && "
               "sox long.wav u1.wav trim 0 12 && sox long.wav u2.wav trim 16.5 =25.5 && sox long.wav u3.wav trim 29.5 =33.5")
                             .arg(picture, silent)) &&
           testing_support::MakeSpeechTake(reading, kSpeech, 0, 135) &&
           testing_support::MakeReference(reading, kCutClock, Path(QStringLiteral("r4.wav"))) &&
           testing_support::RunShell(QStringLiteral("cd '%1' && ffmpeg -v error -nostdin %2 -i r4.wav -shortest -c:v mpeg4 -c:a aac "
                                                    "-timecode 10:01:00:00 A/A004.mov")
                                         .arg(dir_.path(), picture));
  }
  // `take` (u1..u3) as `stamped` with a TimeReference of `seconds` since
  // midnight, or without one.
  bool Stamp(const QString& take, double seconds, const QString& stamped) {
    const QString bext = std::isnan(seconds) ? QString()
                                             : QStringLiteral("-write_bext 1 -metadata time_reference=%1")
                                                   .arg(std::llround(seconds * 48000));
    return testing_support::RunShell(
        QStringLiteral("cd '%1' && ffmpeg -v error -nostdin -i %2 -c copy %3 %4").arg(dir_.path(), take, bext, stamped));
  }
  // Each take's first match (its "align"), by its file's name.
  static std::map<QString, QJsonObject> FirstMatches(const TRun& r) {
    std::map<QString, QJsonObject> matches;
    for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts)) {
      const QJsonObject plan = QJsonDocument::fromJson(line.toUtf8()).object();
      const QJsonArray m = plan.value("align").toObject().value("matches").toArray();
      if (!m.isEmpty()) matches[QFileInfo(plan.value("source").toString()).fileName()] = m[0].toObject();
    }
    return matches;
  }
};

// Each take where the timecodes put it, confirmed by the sound; where they
// point wrong (another reading of the same lines), found by the search; on
// the clip of no sound, placed by timecode alone. The matches the sound
// made are those of the whole search (--no-timecode-guess), and each lies
// where the truth says.
TEST_P(AlignTimedDayTest, TheTimecodesGuideTheSoundNeverOverruleIt) {
  const TTimedDayCase& c = GetParam();
  ASSERT_TRUE(MakeTimedDay(c.Soundless));
  // Each take's first frame on the camera's clock, and where the clip it
  // lies in starts.
  const double firsts[3] = {0, 16.5, 29.5}, clipStarts[3] = {0, 16, 29}, lengths[3] = {12, 9, 4};
  const QString clipNames[3] = {QStringLiteral("A/A001.mov"), QStringLiteral("A/A002.mov"), QStringLiteral("A/A003.mov")};
  QStringList files;
  for (int i = 0; i < 3; ++i) {
    const double camera = firsts[i] / kCutClock.Speed + kCutClock.Offset;
    const double stamped = i == 0 && c.T1At >= 0 ? 10 * 3600 + 60 + c.T1At : 10 * 3600 + camera + c.Off[i];
    files << QStringLiteral("t%1.wav").arg(i + 1);
    ASSERT_TRUE(Stamp(QStringLiteral("u%1.wav").arg(i + 1), std::isnan(c.Off[i]) ? c.Off[i] : stamped, files.back()));
  }
  const QStringList day{QStringLiteral("--plan"), QStringLiteral("--threads"), QStringLiteral("2"), QStringLiteral("--align-to"),
                        QStringLiteral("A")};
  const TRun r = Run(day + files);
  const TRun whole = Run(day + QStringList{QStringLiteral("--no-timecode-guess")} + files);
  const bool allPlaced = c.FoundBy[0] && c.FoundBy[1] && c.FoundBy[2];
  EXPECT_EQ(r.exitCode, allPlaced ? 0 : 1) << r.err.toStdString();
  const std::map<QString, QJsonObject> guided = FirstMatches(r), searched = FirstMatches(whole);
  for (int i = 0; i < 3; ++i) {
    const QString& file = files[i];
    if (!c.FoundBy[i]) {
      EXPECT_FALSE(guided.count(file)) << file.toStdString();
      continue;
    }
    ASSERT_TRUE(guided.count(file)) << file.toStdString() << r.err.toStdString();
    const QJsonObject& m = guided.at(file);
    EXPECT_EQ(m.value("reference").toString(), clipNames[i]) << file.toStdString();
    EXPECT_EQ(m.value("found_by").toString(), QLatin1String(c.FoundBy[i])) << file.toStdString();
    const double truth = firsts[i] / kCutClock.Speed + kCutClock.Offset - clipStarts[i];
    const bool bySound = QLatin1String(c.FoundBy[i]) != QLatin1String("timecode_only");
    // By sound within a tenth of a millisecond; by timecode alone, to the
    // stamp's millisecond and the camera's drift.
    EXPECT_NEAR(m.value("offset_seconds").toDouble(), truth, bySound ? 1e-4 : 2e-3) << file.toStdString();
    if (!bySound) {
      EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: A/A003.mov: タイムコードだけで置きました。クリップに確かめる音がありません")))
          << r.err.toStdString();
      EXPECT_NEAR(m.value("drift_ppm").toDouble(), 1e6 * (1 / kCutClock.Speed - 1), 0.5) << "the camera's drift, from A001 and A002";
      continue;
    }
    ASSERT_TRUE(searched.count(file)) << file.toStdString() << whole.err.toStdString();
    const QJsonObject& s = searched.at(file);
    EXPECT_EQ(s.value("found_by").toString(), QStringLiteral("search"));
    EXPECT_EQ(s.value("reference").toString(), m.value("reference").toString());
    // The same line to some microseconds at the take's first and last frame.
    const auto at = [](const QJsonObject& o, double t) {
      return o.value("offset_seconds").toDouble() + t * (1 + o.value("drift_ppm").toDouble() * 1e-6);
    };
    const double length = lengths[i];
    EXPECT_NEAR(at(m, 0), at(s, 0), 2e-6) << file.toStdString();
    EXPECT_NEAR(at(m, length), at(s, length), 2e-6) << file.toStdString();
  }
  // No take of the other reading: A004 is never named as a take's match.
  EXPECT_FALSE(PlanLines(r).join(u'\n').contains(QStringLiteral("A004"))) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral(R"({"clip":{"camera":0,"camera_name":"A","file":"A/A004.mov",)")))
      << r.out.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: A/A004.mov: どのテイクとも合いませんでした"))) << r.err.toStdString();
}

constexpr double kNoStamp = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Table, AlignTimedDayTest,
    testing::Values(
        TTimedDayCase{"Jammed", {0, 0, 0}, "picture", {"timecode", "timecode", "timecode_only"}},
        TTimedDayCase{"TwoSecondsOff", {2, 2, 2}, "silent", {"timecode", "timecode", "timecode_only"}},
        // The recorder's timecode running off the camera's through the day.
        TTimedDayCase{"DriftingOff", {0.6, 1.7, kNoStamp}, "picture", {"timecode", "timecode", nullptr}},
        // t1's timecode points into A004, where the same lines were read again.
        TTimedDayCase{"IntoTheWrongClip", {0, 0, 0}, "picture", {"search", "timecode", "timecode_only"}, 2.0},
        TTimedDayCase{"NoTimecodes", {kNoStamp, kNoStamp, kNoStamp}, "picture", {"search", "search", nullptr}}),
    [](const testing::TestParamInfo<TTimedDayCase>& info) { return std::string(info.param.Name); });

// A take placed by timecode alone is named so on the timeline.
TEST_F(AlignTest, ATakePlacedByTimecodeAloneIsNamedSoOnTheTimeline) {
  ASSERT_TRUE(MakeCutCamera(QStringLiteral(
      "sox whole.wav c1.wav trim 0 14 && "
      "ffmpeg -v error -nostdin -f lavfi -i color=c=black:s=64x36:r=25 -i c1.wav -shortest -c:v mpeg4 -c:a aac "
      "-timecode 10:00:00:00 A/A001.mov && "
      "ffmpeg -v error -nostdin -f lavfi -i color=c=black:s=64x36:r=25 -t 8 -c:v mpeg4 -timecode 10:00:29:00 A/A002.mov && "
      "sox long.wav u1.wav trim 0 12 && sox long.wav u2.wav trim 29.5 =33.5 && "
      "ffmpeg -v error -nostdin -i u1.wav -c copy -write_bext 1 -metadata time_reference=1728048000 t1.wav && "
      "ffmpeg -v error -nostdin -i u2.wav -c copy -write_bext 1 -metadata time_reference=1729464000 t2.wav")));
  const TRun r = Run({QStringLiteral("-o"), dir_.path(), QStringLiteral("--timeline"), QStringLiteral("day.otio"),
                      QStringLiteral("--align-to"), QStringLiteral("A"), QStringLiteral("t1.wav"), QStringLiteral("t2.wav")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  QFile otio(Path(QStringLiteral("day.otio")));
  ASSERT_TRUE(otio.open(QIODevice::ReadOnly));
  QStringList names;
  for (const testing_support::TReadTrack& track : testing_support::ReadOtio(otio.readAll()).Sound)
    for (const testing_support::TReadItem& item : track) names << item.Name;
  const auto named = [&](const char* take, bool byTimecode) {
    return std::any_of(names.begin(), names.end(), [&](const QString& n) {
      return n.startsWith(QLatin1String(take) + QStringLiteral(" (")) && n.endsWith(QStringLiteral(".wav (TC)")) == byTimecode;
    });
  };
  EXPECT_TRUE(named("t2", true)) << names.join(u',').toStdString();
  EXPECT_TRUE(named("t1", false)) << names.join(u',').toStdString();
}

// ---- Synced clips for dailies: --mux ---------------------------------------------

// What ffmpeg and ffprobe say of a file, for the synced clips' checks.
QString Shell(const QString& command) {
  QProcess p;
  p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
  p.waitForFinished(120000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
// The packets of `file`'s streams `map` ("0:v") as ffmpeg's framemd5 lists
// them, each its size and its bytes' hash (their times count in the
// container's own time base).
QString Packets(const QString& file, const QString& map) {
  return Shell(QStringLiteral("ffmpeg -v error -i '%1' -map %2 -c copy -f framemd5 - | grep -v '^#' | cut -d, -f5,6").arg(file, map));
}
// The hash of the samples `file`'s stream `map` decodes to (a container
// gives PCM in packets of its own choosing).
QString Samples(const QString& file, const QString& map) {
  return Shell(QStringLiteral("ffmpeg -v error -i '%1' -map %2 -f md5 -").arg(file, map));
}
// The start timecode FFmpeg reads of `file`: the container's, or its first
// stream's.
QString StartTimecode(const QString& file) {
  return Shell(QStringLiteral("ffprobe -v error -show_entries format_tags=timecode:stream_tags=timecode -of default=nw=1:nk=1 '%1' "
                              "| grep -m1 .")
                   .arg(file));
}
// The sound of `file`'s stream `map`, mixed to mono, as 32-bit samples at 48 kHz.
std::vector<std::int32_t> Sound(const QString& file, const QString& map) {
  QTemporaryDir dir;
  const QString raw = dir.filePath(QStringLiteral("s.raw"));
  Shell(QStringLiteral("ffmpeg -v error -i '%1' -map %2 -ac 1 -ar 48000 -f s32le '%3'").arg(file, map, raw));
  QFile f(raw);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  std::vector<std::int32_t> samples(static_cast<std::size_t>(bytes.size()) / 4);
  std::memcpy(samples.data(), bytes.constData(), samples.size() * 4);
  return samples;
}
// The lag (in samples, within a millisecond either way) at which `b`
// best matches `a` over the second of `a` from `atSeconds`.
int LagOf(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b, double atSeconds) {
  const auto from = static_cast<std::ptrdiff_t>(atSeconds * 48000);
  double best = -1;
  int lag = 0;
  for (int l = -48; l <= 48; ++l) {
    double sum = 0;
    for (std::ptrdiff_t i = from; i < from + 48000; ++i) {
      const std::ptrdiff_t j = i + l;
      if (i < 0 || j < 0 || i >= static_cast<std::ptrdiff_t>(a.size()) || j >= static_cast<std::ptrdiff_t>(b.size())) continue;
      sum += static_cast<double>(a[static_cast<std::size_t>(i)]) * static_cast<double>(b[static_cast<std::size_t>(j)]);
    }
    if (sum > best) best = sum, lag = l;
  }
  return lag;
}

// A day of two cameras: A's clips as MOV with a tmcd track (A001 the take's
// first 14 s, A002 16 s to 27 s, A003 other speech), B one MXF of it all on
// a clock 58 ppm off A's; take t1 in A001 and B, take t2 in two files (a
// poly take) in A002 and B, take t3 in B alone. Each synced clip holds the clip's picture, its
// timecode and its own sound packet for packet, and the copies as PCM
// tracks before it, in step with the clip's own sound at both ends of each
// take and silent outside them; A003, which no take matched, is not written.
TEST_F(AlignTest, SyncedClipsHoldTheClipAndTheSoundInStep) {
  const QString picture = QStringLiteral("-f lavfi -i color=c=black:s=64x36:r=25");
  ASSERT_TRUE(testing_support::MakeSpeechTake(Path(QStringLiteral("third.wav")), kThirdSpeech));
  const TReferenceRecipe b{kCutClock.Speed * 1.000058, 0.5, 48000, false, "wav"};
  ASSERT_TRUE(MakeCutCamera(QStringLiteral(
      "sox whole.wav c1.wav trim 0 14 && sox whole.wav c2.wav trim 16 11 && "
      "ffmpeg -v error -nostdin %1 -i c1.wav -shortest -c:v mpeg4 -c:a aac -timecode 10:00:00:00 A/A001.mov && "
      "ffmpeg -v error -nostdin %1 -i c2.wav -shortest -c:v mpeg4 -c:a aac -timecode 10:00:16:00 A/A002.mov && "
      "ffmpeg -v error -nostdin %1 -i third.wav -shortest -c:v mpeg4 -c:a aac -timecode 10:05:00:00 A/A003.mov && "
      "sox long.wav t1.wav trim 0 12 && sox long.wav u2.wav trim 16.5 =25.5 && "
      "sox u2.wav t2a.wav remix 1 && sox u2.wav t2b.wav remix 2 && sox long.wav t3.wav trim 28.5 =32.8 && mkdir synced")
                                .arg(picture)));
  // The poly recorder lists the take's two tracks in each file's iXML.
  for (const char* file : {"t2a.wav", "t2b.wav"})
    ASSERT_TRUE(AppendChunk(Path(QLatin1String(file)), "iXML",
                            "<BWFXML><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>"
                            "<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Boom</NAME></TRACK>"
                            "<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>Lav 1</NAME></TRACK>"
                            "</TRACK_LIST></BWFXML>"));
  ASSERT_TRUE(testing_support::MakeReference(Path(QStringLiteral("long.wav")), b, Path(QStringLiteral("wholeB.wav"))));
  ASSERT_TRUE(testing_support::RunShell(QStringLiteral("cd '%1' && ffmpeg -v error -nostdin %2 -i wholeB.wav -shortest -c:v mpeg2video "
                                                       "-c:a pcm_s16le -timecode 10:00:00:12 B.mxf")
                                            .arg(dir_.path(), picture)));
  const QStringList run{QStringLiteral("--mux"), QStringLiteral("synced"), QStringLiteral("--align-to"), QStringLiteral("A"),
                        QStringLiteral("--align-to"), QStringLiteral("B.mxf"), QStringLiteral("t1.wav"), QStringLiteral("t2a.wav"),
                        QStringLiteral("t2b.wav"), QStringLiteral("t3.wav")};
  const TRun plan = Run(QStringList{QStringLiteral("--plan")} + run);
  ASSERT_EQ(plan.exitCode, 0) << plan.err.toStdString();
  std::map<QString, QJsonObject> muxPlans;
  for (const QString& line : plan.out.split(u'\n', Qt::SkipEmptyParts)) {
    const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
    if (o.contains("mux")) muxPlans[o.value("mux").toObject().value("file").toString()] = o.value("mux").toObject();
  }
  ASSERT_EQ(muxPlans.size(), 3u) << plan.out.toStdString();
  EXPECT_EQ(muxPlans[QStringLiteral("synced/A002.mov")].value("tracks").toArray().size(), 2) << "a track for each file of the take";
  const QJsonArray bTracks = muxPlans[QStringLiteral("synced/B.mov")].value("tracks").toArray();
  ASSERT_EQ(bTracks.size(), 3) << "t1's and t3's, and t2's two";
  EXPECT_EQ(bTracks[0].toObject().value("takes").toArray(), (QJsonArray{QStringLiteral("t1.wav"), QStringLiteral("t3.wav")}))
      << "a take after another on the track it left";

  const TRun r = Run(QStringList{QStringLiteral("-o"), dir_.path()} + run);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  for (const char* written : {"synced/A001.mov", "synced/A002.mov", "synced/B.mov"})
    EXPECT_TRUE(r.out.contains(QLatin1String(written))) << written << r.out.toStdString();
  EXPECT_EQ(Shell(QStringLiteral("ffprobe -v error -select_streams a -show_entries stream_tags=handler_name -of csv=p=0 '%1' | head -2")
                      .arg(Path(QStringLiteral("synced/A002.mov")))),
            QStringLiteral("Boom\nLav 1"))
      << "each file of the poly take its own track's name";
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("synced/A003.mov"))));
  EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: A/A003.mov: どのテイクとも合いませんでした"))) << r.err.toStdString();
  EXPECT_EQ(QDir(Path(QStringLiteral("synced"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3)
      << "no other file left";

  struct TCheck {
    const char* Clip;
    const char* Synced;
    int Tracks;
    // The clip's seconds each take's first and last second begin at, by new track.
    std::vector<std::pair<int, std::pair<double, double>>> InStep;
    double SilentUntil;  // the first new track is silent before this
  };
  const TCheck checks[] = {
      {"A/A001.mov", "synced/A001.mov", 1, {{0, {1.2, 11.5}}}, 0.9},
      {"A/A002.mov", "synced/A002.mov", 2, {{0, {1.7, 9.5}}, {1, {1.7, 9.5}}}, 1.4},
      {"B.mxf", "synced/B.mov", 3, {{0, {0.8, 11.0}}, {1, {17.2, 25.5}}, {2, {17.2, 25.5}}, {0, {29.2, 31.9}}}, 0.4},
  };
  for (const TCheck& c : checks) {
    const QString clip = Path(QLatin1String(c.Clip)), synced = Path(QLatin1String(c.Synced));
    SCOPED_TRACE(c.Synced);
    EXPECT_EQ(Packets(synced, QStringLiteral("0:v")), Packets(clip, QStringLiteral("0:v"))) << "the picture, packet for packet";
    EXPECT_EQ(Samples(synced, QStringLiteral("0:a:%1").arg(c.Tracks)), Samples(clip, QStringLiteral("0:a:0")))
        << "the camera's sound after the new tracks";
    const QString played = synced + QStringLiteral(".melt.wav");
    EXPECT_EQ(Shell(QStringLiteral("melt '%1' -consumer avformat:'%2' vn=1 frequency=48000 channels=1 </dev/null >/dev/null 2>&1; "
                                   "echo $?")
                        .arg(synced, played)),
              QStringLiteral("0"))
        << "melt plays it";
    EXPECT_GT(QFileInfo(played).size(), 48000) << "and its sound";
    QFile::remove(played);
    EXPECT_EQ(StartTimecode(synced), StartTimecode(clip)) << "its timecode";
    EXPECT_FALSE(StartTimecode(synced).isEmpty());
    const QString codecs = Shell(QStringLiteral("ffprobe -v error -select_streams a -show_entries stream=codec_name:stream_disposition=default "
                                                "-of csv=p=0 '%1'")
                                     .arg(synced));
    EXPECT_TRUE(codecs.startsWith(QStringLiteral("pcm_s24le,1"))) << codecs.toStdString() << ": the copy's coding, the default";
    EXPECT_EQ(codecs.count(QStringLiteral("pcm_s24le")), c.Tracks) << codecs.toStdString();
    const std::vector<std::int32_t> own = Sound(synced, QStringLiteral("0:a:%1").arg(c.Tracks));
    for (const auto& [track, ends] : c.InStep) {
      const std::vector<std::int32_t> made = Sound(synced, QStringLiteral("0:a:%1").arg(track));
      for (const double at : {ends.first, ends.second})
        EXPECT_LE(std::abs(LagOf(made, own, at)), 12) << "track " << track << " at " << at << " s: within 0.25 ms";
    }
    const std::vector<std::int32_t> first = Sound(synced, QStringLiteral("0:a:0"));
    ASSERT_GT(first.size(), static_cast<std::size_t>(c.SilentUntil * 48000));
    EXPECT_TRUE(std::all_of(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(c.SilentUntil * 48000),
                            [](std::int32_t v) { return v == 0; }))
        << "silence before the take";
  }
}

// --mux's folder is checked before any file is read; a disk that fills
// half-way leaves no synced clip half-written, and the run fails.
TEST_F(AlignTest, SyncedClipsFailWithoutAFileLeft) {
  const TRun missing = Run({QStringLiteral("--mux"), QStringLiteral("nowhere"), QStringLiteral("--align-to"), QStringLiteral("ref.mov"),
                            QStringLiteral("take.wav")});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_TRUE(missing.err.contains(QStringLiteral("--mux のフォルダ nowhere がないか、書き込めません"))) << missing.err.toStdString();

  testing_support::TThinVolume volume;
  ASSERT_TRUE(volume.IsReady()) << volume.WhyNot().toStdString();
  // Three synced clips of some 5 MB each on a volume of room for 8 MiB.
  ASSERT_TRUE(MakeCutCamera(QStringLiteral(
      "for k in 0 1 2; do sox whole.wav c$k.wav trim $((k * 10)) 10 && "
      "ffmpeg -v error -nostdin -f lavfi -i color=c=black:s=64x36:r=25 -i c$k.wav -shortest -c:v mpeg4 -c:a aac A/A00$k.mov; done && "
      "sox long.wav -b 32 t.wav trim 0 30 remix 1 1 1 1")));
  const TRun r = Run({QStringLiteral("-o"), dir_.path(), QStringLiteral("--mux"), volume.Folder(), QStringLiteral("--align-to"),
                      QStringLiteral("A"), QStringLiteral("t.wav")});
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  for (const QString& left : QDir(volume.Folder()).entryList(QDir::Files | QDir::Hidden)) {
    const QString file = QDir(volume.Folder()).filePath(left);
    EXPECT_TRUE(left.endsWith(QStringLiteral(".mov")) && r.out.contains(file)) << left.toStdString() << ": only what was written whole";
    EXPECT_FALSE(Shell(QStringLiteral("ffprobe -v error -show_entries format=duration -of csv=p=0 '%1'").arg(file)).isEmpty());
  }
  EXPECT_TRUE(r.err.contains(QStringLiteral(".mov"))) << r.err.toStdString();
}

// The camera cut during a long take, and a second recorder ran beside the
// first for part of it: the long take's copy on both clips (on the camera's
// one line), the second take on a track of its own where it overlaps the
// first in time. With --timeline the timeline names the copies.
TEST_F(AlignTest, OverlappingTakesGetATrackEachAndATakeSpansTwoClips) {
  ASSERT_TRUE(MakeCutCamera(QStringLiteral(
      "sox whole.wav c1.wav trim 0 14 && sox whole.wav c2.wav trim 16 11 && "
      "ffmpeg -v error -nostdin -f lavfi -i color=c=black:s=64x36:r=25 -i c1.wav -shortest -c:v mpeg4 -c:a aac A/A001.mov && "
      "ffmpeg -v error -nostdin -f lavfi -i color=c=black:s=64x36:r=25 -i c2.wav -shortest -c:v mpeg4 -c:a aac A/A002.mov && "
      "sox long.wav long20.wav trim 0 20 && sox long.wav second.wav trim 5 =12 && mkdir synced")));
  const TRun r = Run({QStringLiteral("-o"), dir_.path(), QStringLiteral("--mux"), QStringLiteral("synced"), QStringLiteral("--timeline"),
                      QStringLiteral("day.otio"), QStringLiteral("--align-to"), QStringLiteral("A"), QStringLiteral("long20.wav"),
                      QStringLiteral("second.wav")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString a1 = Path(QStringLiteral("synced/A001.mov")), a2 = Path(QStringLiteral("synced/A002.mov"));
  const QString tracks1 = Shell(QStringLiteral("ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 '%1'").arg(a1));
  const QString tracks2 = Shell(QStringLiteral("ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 '%1'").arg(a2));
  EXPECT_EQ(tracks1.split(u'\n'), (QStringList{QStringLiteral("pcm_s24le"), QStringLiteral("pcm_s24le"), QStringLiteral("aac")}))
      << "the two takes on tracks of their own, then the camera's sound";
  EXPECT_EQ(tracks2.split(u'\n'), (QStringList{QStringLiteral("pcm_s24le"), QStringLiteral("aac")}));
  // Each in step with the clip's own sound: the long take at both ends of
  // each clip, the second take at both of its ends.
  const std::vector<std::int32_t> own1 = Sound(a1, QStringLiteral("0:a:2")), own2 = Sound(a2, QStringLiteral("0:a:1"));
  const std::vector<std::int32_t> long1 = Sound(a1, QStringLiteral("0:a:0")), second = Sound(a1, QStringLiteral("0:a:1"));
  const std::vector<std::int32_t> long2 = Sound(a2, QStringLiteral("0:a:0"));
  for (const double at : {1.5, 12.5}) EXPECT_LE(std::abs(LagOf(long1, own1, at)), 12) << "A001, the long take at " << at;
  for (const double at : {0.5, 4.0}) EXPECT_LE(std::abs(LagOf(long2, own2, at)), 12) << "A002, the long take at " << at;
  for (const double at : {6.5, 11.5}) EXPECT_LE(std::abs(LagOf(second, own1, at)), 12) << "A001, the second take at " << at;
  // The timeline's items are the copies.
  QFile otio(Path(QStringLiteral("day.otio")));
  ASSERT_TRUE(otio.open(QIODevice::ReadOnly));
  const QByteArray json = otio.readAll();
  EXPECT_TRUE(json.contains("long20 (")) << "the copy";
  EXPECT_FALSE(json.contains("synced/")) << "not the synced clips";
}

// A take the sound matched on no clip has no place on a synced clip: it
// fails alone, and the clips of the takes that matched are still written,
// with a timeline or without one.
TEST_F(AlignTest, AWildTakeLeavesTheSyncedClipsWritten) {
  ASSERT_TRUE(MakeCutCamera(QStringLiteral(
      "sox whole.wav c1.wav trim 0 14 && "
      "ffmpeg -v error -nostdin -f lavfi -i color=c=black:s=64x36:r=25 -i c1.wav -shortest -c:v mpeg4 -c:a aac A/A001.mov && "
      "sox long.wav t1.wav trim 2 =10 && mkdir synced")));
  ASSERT_TRUE(testing_support::MakeSpeechTake(Path(QStringLiteral("wild.wav")), kThirdSpeech));
  for (const bool timeline : {false, true}) {
    SCOPED_TRACE(timeline ? "with a timeline" : "without a timeline");
    QStringList args{QStringLiteral("-o"), dir_.path(), QStringLiteral("--mux"), QStringLiteral("synced")};
    if (timeline) args << QStringLiteral("--timeline") << QStringLiteral("day.otio");
    const TRun r = Run(args + QStringList{QStringLiteral("--align-to"), QStringLiteral("A"), QStringLiteral("t1.wav"),
                                          QStringLiteral("wild.wav")});
    EXPECT_EQ(r.exitCode, 1) << "the wild take fails";
    EXPECT_TRUE(r.out.contains(QStringLiteral("synced/A001.mov"))) << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("同期したクリップは書きません"))) << r.err.toStdString();
    EXPECT_TRUE(QFile::remove(Path(QStringLiteral("synced/A001.mov"))));
  }
}

// An interrupt while a synced clip is written ends the run by the signal,
// says so, and leaves nothing in DIR. The clip's picture is raw, some
// 170 MB, so that its copy is still being written when the signal comes;
// the signal is sent only once the run is seen writing into DIR.
TEST_F(AlignTest, AnInterruptLeavesNoSyncedClip) {
  ASSERT_TRUE(MakeCutCamera(QStringLiteral(
      "sox whole.wav c1.wav trim 0 20 && ffmpeg -v error -nostdin -f lavfi -i color=c=gray:s=640x360:r=25 -i c1.wav -shortest "
      "-c:v rawvideo -pix_fmt yuv420p -c:a pcm_s16le A/A001.mov && sox long.wav t1.wav trim 0 12 && mkdir synced")));
  QProcess p;
  p.setWorkingDirectory(dir_.path());
  p.start(QStringLiteral(VARNELO_CLI), {QStringLiteral("-o"), dir_.path(), QStringLiteral("--mux"), QStringLiteral("synced"),
                                        QStringLiteral("--align-to"), QStringLiteral("A"), QStringLiteral("t1.wav")});
  ASSERT_TRUE(p.waitForStarted());
  const QString synced = Path(QStringLiteral("synced"));
  ASSERT_TRUE(testing_support::SeenAtWork(p, [&] { return testing_support::IsWritingInto(p.processId(), synced); }))
      << "the run was not seen writing the synced clip, or has already ended";
  ::kill(static_cast<pid_t>(p.processId()), SIGINT);
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "ends by the signal";
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("synced/: 中断されました")));
  EXPECT_EQ(QDir(synced).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList())
      << "nothing left in DIR";
}

// Where the TimeReference stays the take's, the plan says why: asked to
// keep it, a copy of samples only, a clip without a start timecode. A take
// without bext gets one, before its data as recorders place it.
TEST_F(AlignTest, TheTimecodeStaysWhereItCannotOrNeedNotMove) {
  ASSERT_TRUE(MakeTimedClip(QStringLiteral("25"), QStringLiteral("01:00:00:00"), QStringLiteral("clip.mov"),
                            QStringLiteral("-c:v mpeg4 -c:a aac")));
  struct TCase {
    QStringList Args;
    const char* Unchanged;
  };
  for (const TCase& c : {TCase{{QStringLiteral("--keep-timecode"), QStringLiteral("--align-to"), QStringLiteral("clip.mov"),
                                QStringLiteral("bext.wav")},
                               "keep_timecode"},
                         TCase{{QStringLiteral("--plain"), QStringLiteral("--align-to"), QStringLiteral("clip.mov"),
                                QStringLiteral("bext.wav")},
                               "plain"},
                         TCase{{QStringLiteral("--align-to"), QStringLiteral("camera.wav"), QStringLiteral("bext.wav")},
                               "no_start_timecode"}}) {
    const TRun plan = Run(QStringList{QStringLiteral("--plan")} + c.Args);
    ASSERT_EQ(plan.exitCode, 0) << plan.err.toStdString();
    const QJsonObject timecode = PlanOf(plan).value("timecode").toObject();
    EXPECT_EQ(timecode.value("unchanged").toString(), QLatin1String(c.Unchanged)) << c.Unchanged;
    EXPECT_FALSE(timecode.contains("time_reference")) << c.Unchanged;
  }
  const TRun kept = Run({QStringLiteral("-o"), dir_.path(), QStringLiteral("--keep-timecode"), QStringLiteral("--align-to"),
                         QStringLiteral("clip.mov"), QStringLiteral("bext.wav")});
  ASSERT_EQ(kept.exitCode, 0) << kept.err.toStdString();
  EXPECT_EQ(testing_support::FfprobeTag(kept.out.trimmed(), QStringLiteral("time_reference")), QStringLiteral("12345"));
  // Unasked, a copy that keeps the take's TimeReference says so.
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("untimed")));
  const TRun untimed = Run({QStringLiteral("-o"), Path(QStringLiteral("untimed")), QStringLiteral("--align-to"),
                            QStringLiteral("camera.wav"), QStringLiteral("bext.wav")});
  ASSERT_EQ(untimed.exitCode, 0) << untimed.err.toStdString();
  EXPECT_TRUE(untimed.err.contains(QStringLiteral("varnelo-cli: bext.wav: camera.wav に開始タイムコードがないので")))
      << untimed.err.toStdString();
  EXPECT_FALSE(kept.err.contains(QStringLiteral("開始タイムコードがない"))) << kept.err.toStdString();

  const TRun plan = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), QStringLiteral("clip.mov"), QStringLiteral("take.wav")});
  const QJsonObject timecode = PlanOf(plan).value("timecode").toObject();
  ASSERT_TRUE(timecode.contains("time_reference")) << plan.out.toStdString();
  EXPECT_FALSE(timecode.contains("take_was"));
  EXPECT_EQ(PlanOf(plan).value("chunks").toArray().first().toObject(), (QJsonObject{{"id", "bext"}, {"action", "added"}}));
  const TRun made = Run({QStringLiteral("-o"), dir_.path(), QStringLiteral("--align-to"), QStringLiteral("clip.mov"), QStringLiteral("take.wav")});
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  const QString copy = made.out.trimmed();
  EXPECT_EQ(testing_support::FfprobeTag(copy, QStringLiteral("time_reference")),
            QString::number(timecode.value("time_reference").toInteger()));
  EXPECT_TRUE(testing_support::FfprobeTag(copy, QStringLiteral("coding_history")).value_or(QString()).contains(
      QStringLiteral("timecode from clip.mov")));
  const wave::TWaveInfo info = wave::ReadWaveInfo(platform::TPath::FromBytes(copy.toLocal8Bit()));
  std::vector<QByteArray> order;
  for (const wave::TChunkInfo& c : info.Chunks) order.push_back(QByteArray(reinterpret_cast<const char*>(c.Id.data()), 4));
  const auto data = std::find(order.begin(), order.end(), QByteArray("data"));
  ASSERT_NE(data, order.begin());
  EXPECT_EQ(*(data - 1), QByteArray("bext")) << "just before the data";
  ASSERT_TRUE(info.Bext.has_value());
  EXPECT_EQ((*info.Bext)[346], 1) << "version 1";
  // The samples are those of the copy that keeps the take's timecode.
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("kept")));
  const TRun again = Run({QStringLiteral("-o"), Path(QStringLiteral("kept")), QStringLiteral("--keep-timecode"),
                          QStringLiteral("--align-to"), QStringLiteral("clip.mov"), QStringLiteral("take.wav")});
  ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
  const wave::TWaveInfo without = wave::ReadWaveInfo(platform::TPath::FromBytes(again.out.trimmed().toLocal8Bit()));
  const auto samples = [](const QString& file, const wave::TWaveInfo& i) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.seek(i.DataStart()) ? f.read(static_cast<qint64>(i.DataSize)) : QByteArray();
  };
  EXPECT_FALSE(without.Bext.has_value());
  EXPECT_EQ(samples(copy, info), samples(again.out.trimmed(), without));
}

// A take that does not match its reference is refused, never a guess: a
// take of another text, or a clock 1 % off (a PAL speed-up is 4 %), which
// smears every window beyond what the search looks for.
struct TRefusalCase {
  const char* Name;
  TReferenceRecipe Recipe;  // made from take.wav
  const char* File;         // the file aligned to it
  const char16_t* Error;    // how stderr begins
};

class AlignRefusalTest : public AlignTest, public testing::WithParamInterface<TRefusalCase> {};

TEST_P(AlignRefusalTest, WritesNoCopy) {
  const TRefusalCase& c = GetParam();
  ASSERT_TRUE(testing_support::MakeSpeechTake(Path(QStringLiteral("other.wav")), kOtherSpeech));
  const QString reference = MakeReference(c.Recipe, QStringLiteral("ref.") + c.Recipe.Container);
  const TRun r = Run({QStringLiteral("--align-to"), reference, QString::fromLatin1(c.File)});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.startsWith(QString::fromUtf16(c.Error))) << r.err.toStdString();
  EXPECT_EQ(r.out, QString());
  EXPECT_FALSE(QDir(dir_.path()).entryList(QDir::Files).join(u' ').contains(QStringLiteral("frames"))) << "no copy written";
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlignRefusalTest,
    testing::Values(
        TRefusalCase{"OtherTextWav", {1, 0, 48000, false, "wav"}, "other.wav",
                     u"varnelo-cli: other.wav: REF と共通の音がありません: 最大のピークはノイズの "},
        TRefusalCase{"OtherTextAac", {1, 0, 44100, true, "m4a"}, "other.wav",
                     u"varnelo-cli: other.wav: REF と共通の音がありません: 最大のピークはノイズの "},
        // Refused either for want of agreeing windows or as a drift beyond the range.
        TRefusalCase{"ClockOnePercentOff", {0.99, 1, 48000, false, "wav"}, "take.wav", u"varnelo-cli: take.wav: REF "}),
    [](const testing::TestParamInfo<TRefusalCase>& info) { return std::string(info.param.Name); });

// The camera's own microphone under the set's noise, its power 10 to 16 dB
// above the take's sound there: rumble that drowns the lowest octaves, where
// speech is weakest, pink noise over every octave, a music bed. The take is
// found through each noise drawn, and placed within a quarter of a
// millisecond at its ends; sound that is not the take, under the same
// noise, is refused.
struct TNoisyCase {
  const char* Name;
  const char* Noise;
  double Db;
};

class AlignNoisyCameraTest : public AlignTest, public testing::WithParamInterface<TNoisyCase> {
protected:
  static void SetUpTestSuite() {
    AlignTest::SetUpTestSuite();
    if (!material_) return;
    noisyTake_ = testing_support::MakeSpeechTake(material_->filePath(QStringLiteral("lines.wav")), kLines);
  }
  // The camera's sound of lines.wav under `noise` at `db`, drawn from `seed`.
  QString MakeNoisyCamera(const char* noise, double db, int seed) {
    const QString name = QStringLiteral("camera-%1.m4a").arg(seed);
    EXPECT_TRUE(testing_support::MakeReference(material_->filePath(QStringLiteral("lines.wav")), NoisyRecipe(noise, db, seed),
                                               Path(name)));
    return name;
  }
  static TReferenceRecipe NoisyRecipe(const char* noise, double db, int seed) {
    return {.Speed = 1.0001, .Offset = 3, .Rate = 48000, .Degraded = true, .Container = QStringLiteral("m4a"),
            .Noise = QString::fromLatin1(noise), .NoiseDb = db, .NoiseSeed = seed};
  }
  static inline const QString kLines = kSpeech + u' ' + kOtherSpeech + u' ' + kThirdSpeech;
  static inline bool noisyTake_ = false;
};

TEST_P(AlignNoisyCameraTest, FindsTheTakeUnderTheNoise) {
  const TNoisyCase& c = GetParam();
  ASSERT_TRUE(noisyTake_);
  ASSERT_TRUE(QFile::copy(material_->filePath(QStringLiteral("lines.wav")), Path(QStringLiteral("lines.wav"))));
  for (const int seed : {1, 2, 3}) {
    const QString camera = MakeNoisyCamera(c.Noise, c.Db, seed);
    const TRun plan = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), camera, QStringLiteral("lines.wav")});
    ASSERT_EQ(plan.exitCode, 0) << "noise seed " << seed << ": " << plan.err.toStdString();
    for (const double e : StepErrors(PlanOf(plan), NoisyRecipe(c.Noise, c.Db, seed)))
      EXPECT_LE(std::abs(e), 0.00025) << "noise seed " << seed << ": off by " << e * 1e6 << " us";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AlignNoisyCameraTest,
                         testing::Values(TNoisyCase{"Rumble10dB", "rumble", 10}, TNoisyCase{"Rumble13dB", "rumble", 13},
                                         TNoisyCase{"Rumble16dB", "rumble", 16}, TNoisyCase{"Pink16dB", "pink", 16},
                                         TNoisyCase{"Music16dB", "music", 16}),
                         [](const testing::TestParamInfo<TNoisyCase>& info) { return std::string(info.param.Name); });

// Under the same rumble, other lines and another reading of the same lines
// (slower, so that no stretch of it is the take's) are not the take.
TEST_F(AlignNoisyCameraTest, OtherSoundUnderTheNoiseIsRefused) {
  ASSERT_TRUE(noisyTake_);
  ASSERT_TRUE(testing_support::MakeSpeechTake(Path(QStringLiteral("other.wav")), kFourthSpeech + u' ' + kOtherSpeech));
  ASSERT_TRUE(testing_support::MakeSpeechTake(Path(QStringLiteral("again.wav")), kLines, 0, 135));
  const QString camera = MakeNoisyCamera("rumble", 13, 1);
  for (const QString& take : {QStringLiteral("other.wav"), QStringLiteral("again.wav")}) {
    const TRun r = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), camera, take});
    EXPECT_EQ(r.exitCode, 1) << take.toStdString() << ": " << r.out.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("varnelo-cli: %1: REF と共通の音がありません").arg(take))) << r.err.toStdString();
  }
}

// The tracks of one take are measured on their sum and corrected alike;
// apart, a track with nothing of the reference in it fails alone.
TEST_F(AlignTest, TracksOfATakeShareOneMeasurement) {
  const QString reference = MakeReference({1.0002, 0.5, 48000, true, "wav"}, QStringLiteral("ref.wav"));
  // A second track of the same length holding only room noise.
  ASSERT_TRUE(testing_support::RunShell(
      QStringLiteral("cd '%1' && sox -n -r 48000 -c 1 -b 24 room.wav synth $(soxi -D take.wav) brownnoise vol 0.01")
          .arg(dir_.path())));
  const TRun together = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), reference, QStringLiteral("take.wav"),
                             QStringLiteral("room.wav")});
  ASSERT_EQ(together.exitCode, 0) << together.err.toStdString();
  const QStringList lines = PlanLines(together);
  ASSERT_EQ(lines.size(), 2);
  const QJsonObject take = QJsonDocument::fromJson(lines[0].toUtf8()).object();
  const QJsonObject room = QJsonDocument::fromJson(lines[1].toUtf8()).object();
  EXPECT_EQ(take.value("K"), room.value("K"));
  EXPECT_EQ(take.value("align"), room.value("align"));

  const TRun apart = Run({QStringLiteral("--plan"), QStringLiteral("--align-separate"), QStringLiteral("--align-to"), reference,
                          QStringLiteral("take.wav"), QStringLiteral("room.wav")});
  EXPECT_EQ(apart.exitCode, 1);
  EXPECT_EQ(PlanLines(apart).size(), 1) << apart.out.toStdString();
  EXPECT_TRUE(apart.err.contains(QStringLiteral("varnelo-cli: room.wav: REF と共通の音がありません"))) << apart.err.toStdString();
}

// A day: camera A's folder holds the take's clip, another take's clip, a
// clip of sound no take holds and a file that is no clip; camera B, with a
// clock of its own, also rolled on the first take; a wild take has no clip.
// Each take is placed on its clip and follows camera A; B's match is told
// with its drift against the copy; the wild take and the clip without a
// take are named; nothing is guessed.
TEST_F(AlignTest, ADayPlacesEachTakeOnItsClips) {
  ASSERT_TRUE(testing_support::MakeSpeechTake(Path(QStringLiteral("other.wav")), kOtherSpeech));
  ASSERT_TRUE(testing_support::MakeSpeechTake(Path(QStringLiteral("wild.wav")), kThirdSpeech));
  ASSERT_TRUE(testing_support::MakeSpeechTake(Path(QStringLiteral("broll.wav")), kFourthSpeech));
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("A")));
  const TReferenceRecipe a{1.00003, 2.0, 48000, true, "m4a"};
  ASSERT_TRUE(testing_support::MakeReference(Path(QStringLiteral("take.wav")), a, Path(QStringLiteral("A/A001.m4a"))));
  ASSERT_TRUE(testing_support::MakeReference(Path(QStringLiteral("other.wav")), a, Path(QStringLiteral("A/A002.m4a"))));
  ASSERT_TRUE(testing_support::MakeReference(Path(QStringLiteral("broll.wav")), a, Path(QStringLiteral("A/A003.m4a"))));
  QFile notes(Path(QStringLiteral("A/notes.txt")));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly) && notes.write("slate notes\n") > 0);
  notes.close();
  const TReferenceRecipe b{0.99996, 1.25, 48000, true, "m4a"};
  ASSERT_TRUE(testing_support::MakeReference(Path(QStringLiteral("take.wav")), b, Path(QStringLiteral("B.m4a"))));

  const TRun r = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), QStringLiteral("A"), QStringLiteral("--align-to"),
                      QStringLiteral("B.m4a"), QStringLiteral("take.wav"), QStringLiteral("other.wav"), QStringLiteral("wild.wav")});
  EXPECT_EQ(r.exitCode, 1) << "the wild take fails";
  const QStringList lines = PlanLines(r);
  ASSERT_EQ(lines.size(), 2) << r.out.toStdString() << r.err.toStdString();
  // The wild take's line tells why, and what the window places it by; then
  // every clip, the one no take matched and the file passed over among them.
  const QStringList rest = r.out.split(u'\n', Qt::SkipEmptyParts).mid(2);
  ASSERT_EQ(rest.size(), 6) << r.out.toStdString();
  const QJsonObject wild = QJsonDocument::fromJson(rest[0].toUtf8()).object().value("failed").toObject();
  EXPECT_EQ(wild.value("source").toString(), QStringLiteral("wild.wav"));
  EXPECT_TRUE(wild.value("reason").toString().startsWith(QStringLiteral("どの参照とも共通の音がありません"))) << rest[0].toStdString();
  EXPECT_EQ(wild.value("rate").toInteger(), 48000);
  EXPECT_FALSE(wild.contains("time_reference")) << "the take has no bext";
  const struct {
    const char *File, *State;
    qint64 Camera;
  } clips[] = {{"A/A001.m4a", "matched", 0}, {"A/A002.m4a", "matched", 0}, {"A/A003.m4a", "unmatched", 0},
               {"A/notes.txt", "passed_over", 0}, {"B.m4a", "matched", 1}};
  for (int i = 0; i < 5; ++i) {
    const QJsonObject clip = QJsonDocument::fromJson(rest[i + 1].toUtf8()).object().value("clip").toObject();
    EXPECT_EQ(clip.value("file").toString(), QLatin1String(clips[i].File)) << i;
    EXPECT_EQ(clip.value("state").toString(), QLatin1String(clips[i].State)) << i;
    EXPECT_EQ(clip.value("camera").toInteger(), clips[i].Camera) << i;
    EXPECT_EQ(clip.contains("reason"), i == 3) << i;
    EXPECT_FALSE(clip.contains("start_seconds")) << "no clip has a timecode";
  }
  const QJsonObject take = QJsonDocument::fromJson(lines[0].toUtf8()).object();
  const QJsonObject other = QJsonDocument::fromJson(lines[1].toUtf8()).object();
  const QJsonObject align = take.value("align").toObject();
  EXPECT_EQ(align.value("reference").toString(), QStringLiteral("A/A001.m4a"));
  EXPECT_NEAR(align.value("offset_seconds").toDouble(), 2.0, 1e-3);
  EXPECT_NEAR(align.value("drift_ppm").toDouble(), 1e6 * (1 / 1.00003 - 1), 1.0);
  const QJsonArray matches = align.value("matches").toArray();
  ASSERT_EQ(matches.size(), 2) << "the followed clip, and camera B";
  const QJsonObject first = matches[0].toObject();
  EXPECT_EQ(first.value("reference").toString(), QStringLiteral("A/A001.m4a"));
  EXPECT_EQ(first.value("offset_seconds").toDouble(), align.value("offset_seconds").toDouble());
  EXPECT_EQ(first.value("windows_used").toInteger(), first.value("windows").toInteger());
  EXPECT_GT(first.value("score").toDouble(), 8.0);
  // The take lies wholly inside the clip: its first and last instant.
  EXPECT_NEAR(first.value("take_from_seconds").toDouble(), 0.0, 1e-3);
  EXPECT_NEAR(first.value("take_to_seconds").toDouble(), take.value("frames_before").toDouble() / 48000, 1e-3);
  EXPECT_EQ(matches[1].toObject().value("reference").toString(), QStringLiteral("B.m4a"));
  EXPECT_TRUE(matches[1].toObject().value("other_camera").toBool());
  EXPECT_NEAR(matches[1].toObject().value("offset_seconds").toDouble(), 1.25, 1e-3);
  const QJsonObject otherAlign = other.value("align").toObject();
  EXPECT_EQ(otherAlign.value("reference").toString(), QStringLiteral("A/A002.m4a"));
  EXPECT_EQ(otherAlign.value("matches").toArray().size(), 1);

  EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: A/notes.txt: 参照にしません: "))) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: take.wav: A/A001.m4a: offset at A: +2.0"))) << r.err.toStdString();
  // B's clock against A's: (1 / 0.99996) / (1 / 1.00003) - 1, 70 ppm.
  EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: take.wav: B.m4a: offset at A: +1.2"))) << r.err.toStdString();
  const qsizetype drift = r.err.indexOf(QStringLiteral("drift against the copy: "));
  ASSERT_GE(drift, 0) << r.err.toStdString();
  EXPECT_NEAR(r.err.mid(drift + 24).section(u' ', 0, 0).toDouble(), 70.0, 1.0);
  EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: wild.wav: どの参照とも共通の音がありません（最良: ")))
      << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: A/A003.m4a: どのテイクとも合いませんでした"))) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains(QStringLiteral("A/A001.m4a: どのテイク"))) << r.err.toStdString();

  // The clips measured one at a time or two at once: the same results.
  for (const char* threads : {"1", "2"}) {
    const TRun t = Run({QStringLiteral("--plan"), QStringLiteral("--threads"), QString::fromLatin1(threads),
                        QStringLiteral("--align-to"), QStringLiteral("A"), QStringLiteral("--align-to"), QStringLiteral("B.m4a"),
                        QStringLiteral("take.wav"), QStringLiteral("other.wav"), QStringLiteral("wild.wav")});
    EXPECT_EQ(t.exitCode, r.exitCode) << threads;
    EXPECT_EQ(t.out, r.out) << threads;
    EXPECT_EQ(t.err, r.err) << threads;
  }
}

// The camera cut and restarted during a long take: two clips, one clock.
// The copy follows one drift fitted through both clips' windows, and each
// clip's offset lies on that line.
TEST_F(AlignTest, ATakeOverTwoClipsFollowsOneClock) {
  ASSERT_TRUE(MakeCutCamera(QStringLiteral("sox whole.wav A/A001.wav trim 0 14 && sox whole.wav A/A002.wav trim 16")));
  const TReferenceRecipe& truth = kCutClock;
  const TRun r = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), QStringLiteral("A"), QStringLiteral("long.wav")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QJsonObject plan = PlanOf(r);
  const QJsonObject align = plan.value("align").toObject();
  EXPECT_EQ(align.value("reference").toString(), QStringLiteral("A/A001.wav"));
  const double drift = 1e6 * (1 / truth.Speed - 1);
  EXPECT_NEAR(align.value("drift_ppm").toDouble(), drift, 0.1);
  EXPECT_NEAR(align.value("offset_seconds").toDouble(), 1.0, 1e-4);
  const QJsonArray matches = align.value("matches").toArray();
  ASSERT_EQ(matches.size(), 2);
  for (const QJsonValue& m : matches) {
    EXPECT_FALSE(m.toObject().value("other_camera").toBool());
    EXPECT_EQ(m.toObject().value("drift_ppm").toDouble(), align.value("drift_ppm").toDouble()) << "one clock";
  }
  EXPECT_NEAR(matches[1].toObject().value("offset_seconds").toDouble(), 1.0 - 16, 1e-4);
  // Each clip covers its part of the take: A001 its first 13 s, A002 from 15 s.
  EXPECT_LT(matches[0].toObject().value("take_to_seconds").toDouble(), 13.1);
  EXPECT_GT(matches[1].toObject().value("take_from_seconds").toDouble(), 14.9);
}

// A clip that holds only the take's last five seconds (the camera started
// again just before the sound cut): too short for the search's segments to
// say on their own, found by the checks placed where the line says the two
// overlap, and placed on the same clock.
TEST_F(AlignTest, AShortOverlapWithAClipIsFound) {
  ASSERT_TRUE(MakeCutCamera(QStringLiteral("soxi -D whole.wav > whole.txt && d=$(cat whole.txt) && "
                                           "sox whole.wav A/A001.wav trim 0 =$(awk -v d=\"$d\" 'BEGIN {print d - 6}') && "
                                           "sox whole.wav A/A002.wav trim $(awk -v d=\"$d\" 'BEGIN {print d - 5}')")));
  QFile length(Path(QStringLiteral("whole.txt")));
  ASSERT_TRUE(length.open(QIODevice::ReadOnly));
  const double whole = length.readAll().trimmed().toDouble();
  ASSERT_GT(whole, 20.0);
  const TRun r = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), QStringLiteral("A"), QStringLiteral("long.wav")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QJsonObject align = PlanOf(r).value("align").toObject();
  EXPECT_EQ(align.value("reference").toString(), QStringLiteral("A/A001.wav"));
  const QJsonArray matches = align.value("matches").toArray();
  ASSERT_EQ(matches.size(), 2) << r.err.toStdString();
  EXPECT_EQ(matches[1].toObject().value("reference").toString(), QStringLiteral("A/A002.wav"));
  // A002 starts 5 s before the camera's sound ends; the take's first frame
  // lies 1 s into that sound.
  EXPECT_NEAR(matches[1].toObject().value("offset_seconds").toDouble(), 1.0 - (whole - 5), 2e-3);
  EXPECT_FALSE(r.err.contains(QStringLiteral("どのテイクとも合いませんでした"))) << r.err.toStdString();
}

// Two clips of one camera that both hold the same part of a take (a clip
// copied, another take of the same lines): neither is clearly the better,
// and the take is refused naming both, never placed on a guess. The camera
// is one whether its clips share a folder or --same-camera joins them from
// two.
TEST_F(AlignTest, TwoClipsOfOneMomentAreRefused) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("A")) && QDir(dir_.path()).mkdir(QStringLiteral("card2")));
  const TReferenceRecipe a{1.0, 0.5, 48000, false, "wav"};
  ASSERT_TRUE(testing_support::MakeReference(Path(QStringLiteral("take.wav")), a, Path(QStringLiteral("A/A001.wav"))));
  ASSERT_TRUE(QFile::copy(Path(QStringLiteral("A/A001.wav")), Path(QStringLiteral("A/A002.wav"))));
  ASSERT_TRUE(QFile::copy(Path(QStringLiteral("A/A001.wav")), Path(QStringLiteral("card2/A002.wav"))));
  const struct {
    QStringList Cameras;
    const char* Refusal;
  } cases[] = {
      {{QStringLiteral("--align-to"), QStringLiteral("A")}, "同じカメラの A/A001.wav と A/A002.wav が"},
      {{QStringLiteral("--align-to"), QStringLiteral("A/A001.wav"), QStringLiteral("--same-camera"), QStringLiteral("card2")},
       "同じカメラの A/A001.wav と card2/A002.wav が"},
  };
  for (const auto& c : cases) {
    const TRun r = Run(c.Cameras + QStringList{QStringLiteral("take.wav")});
    EXPECT_EQ(r.exitCode, 1) << c.Refusal;
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("varnelo-cli: take.wav: ") + QString::fromUtf8(c.Refusal))) << r.err.toStdString();
    EXPECT_FALSE(QDir(dir_.path()).entryList(QDir::Files).join(u' ').contains(QStringLiteral("frames"))) << "no copy written";
  }
}

// A day on a timeline: a take over two clips of one camera with start
// timecodes, and a wild take. Both forms read back with each clip at its
// timecode and the copy under the clip it follows, on the frame its lead-in
// of silence starts it on; the copy's TimeReference is that frame's. The
// MLT timeline rendered by melt plays the copy in step with the clips' own
// sound at both ends of each overlap.
TEST_F(AlignTest, ADayOnATimelinePlaysInStep) {
  if (const auto missing = testing_support::MissingPrograms({QStringLiteral("melt")})) FAIL() << missing->toStdString();
  const QString clip = QStringLiteral("ffmpeg -v error -nostdin -f lavfi -i color=c=black:s=64x36:r=25 %1 -i whole.wav -shortest "
                                      "-c:v mpeg4 -c:a pcm_s16le -timecode %2 %3");
  // The camera's clips start 0.23 s into its sound, so that the take's
  // first frame (1 s into that sound) lies between two picture frames.
  ASSERT_TRUE(MakeCutCamera(clip.arg(QStringLiteral("-ss 0.23 -t 13.77"), QStringLiteral("10:00:00:00"), QStringLiteral("A/A001.mov")) +
                            " && " + clip.arg(QStringLiteral("-ss 16.23"), QStringLiteral("10:00:16:00"), QStringLiteral("A/A002.mov")) +
                            " && sox -n -r 48000 -b 24 -c 2 wild.wav synth 8 whitenoise vol 0.3 && soxi -D long.wav > long.txt"));
  QFile length(Path(QStringLiteral("long.txt")));
  ASSERT_TRUE(length.open(QIODevice::ReadOnly));
  const double takeSeconds = length.readAll().trimmed().toDouble();
  const TReferenceRecipe& truth = kCutClock;
  const double offset = truth.Offset - 0.23;  // the take's first frame in A001: 0.01 s after its frame 19
  constexpr double kRate = 48000, kFrame = 1920;  // samples of a 25 fps frame

  // --plan tells the lead-in a run with --timeline puts in front.
  const TRun plan = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), QStringLiteral("A"), QStringLiteral("long.wav")});
  ASSERT_EQ(plan.exitCode, 0) << plan.err.toStdString();
  const qint64 planned = PlanOf(plan).value("align").toObject().value("lead_in_frames").toInteger(-1);

  // One run writes every form, from one placement; the take's iXML names it.
  ASSERT_TRUE(AppendChunk(Path(QStringLiteral("long.wav")), "iXML",
                          "<BWFXML><SCENE>12A</SCENE><TAKE>3</TAKE><CIRCLED>TRUE</CIRCLED></BWFXML>"));
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("out")));
  const QStringList kinds{QStringLiteral("xml"), QStringLiteral("fcpxml"), QStringLiteral("otio"), QStringLiteral("mlt")};
  QStringList args{QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("--align-to"), QStringLiteral("A")};
  for (const QString& kind : kinds) args << QStringLiteral("--timeline") << QStringLiteral("day.") + kind;
  const TRun r = Run(args + QStringList{QStringLiteral("long.wav"), QStringLiteral("wild.wav")});
  EXPECT_EQ(r.exitCode, 1) << "the wild take fails";
  EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: wild.wav: どのクリップとも合わないので、タイムラインに入れません")))
      << r.err.toStdString();
  const QString copy = Path(r.out.trimmed());

  // The copy's first sample of the take where the truth puts it, the
  // silence before it from the frame it starts on, its samples the take's.
  const QByteArray copied = testing_support::RawSamples(copy, 24), taken = testing_support::RawSamples(Path(QStringLiteral("long.wav")), 24);
  constexpr int kFrameBytes = 6;  // stereo, 24-bit
  const auto leadIn = static_cast<qsizetype>(copied.indexOf(taken.left(1000 * kFrameBytes)) / kFrameBytes);
  ASSERT_GE(leadIn, 0) << "the take's first samples follow the lead-in as they were";
  EXPECT_LT(leadIn, kFrame);
  EXPECT_EQ(leadIn, planned);
  EXPECT_EQ(copied.left(leadIn * kFrameBytes), QByteArray(leadIn * kFrameBytes, '\0'));
  constexpr std::int64_t kCopyFrame = 19;
  EXPECT_NEAR(static_cast<double>(kCopyFrame) * kFrame + static_cast<double>(leadIn), offset * kRate, 3);
  EXPECT_EQ(testing_support::FfprobeTag(copy, QStringLiteral("time_reference")),
            QString::number(static_cast<qint64>((10 * 3600 * 25 + kCopyFrame) * kFrame)));

  for (const QString& kind : kinds) {
    SCOPED_TRACE(kind.toStdString());
    QFile file(Path(QStringLiteral("day.") + kind));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << r.err.toStdString();
    const QByteArray bytes = file.readAll();
    const testing_support::TReadTimeline t = kind == QLatin1String("xml")      ? testing_support::ReadFcpXml(bytes)
                                             : kind == QLatin1String("fcpxml") ? testing_support::ReadFcpxml(bytes)
                                             : kind == QLatin1String("otio")   ? testing_support::ReadOtio(bytes)
                                                                               : testing_support::ReadMltXml(bytes);
    EXPECT_TRUE(t.Problems.isEmpty()) << t.Problems.join(u'\n').toStdString();
    EXPECT_EQ(t.RateNum, 25);
    ASSERT_EQ(t.Picture.size(), 1u);
    ASSERT_EQ(t.Picture[0].size(), 2u);
    EXPECT_TRUE(t.Picture[0][0].File.endsWith("/A/A001.mov"));
    EXPECT_EQ(t.Picture[0][0].Start, 0);
    EXPECT_EQ(t.Picture[0][1].Start, 400) << "A002's timecode is 16 s after A001's";
    // The clips' own sound, then the copy (FCPXML: the copy alone, the
    // clips' sound in their clips); the wild take is left out.
    ASSERT_EQ(t.Sound.size(), kind == QLatin1String("fcpxml") ? 1u : 2u);
    ASSERT_EQ(t.Sound.back().size(), 1u);
    const testing_support::TReadItem& placed = t.Sound.back()[0];
    EXPECT_EQ(QDir::cleanPath(QString::fromUtf8(placed.File)), QDir::cleanPath(copy));
    EXPECT_EQ(placed.Name, QStringLiteral("12A/3")) << "named by the take's scene and take";
    if (kind != QLatin1String("mlt")) {
      EXPECT_TRUE(placed.Circled);
    }
    if (kind == QLatin1String("otio")) {
      EXPECT_DOUBLE_EQ(placed.StartSamples, kCopyFrame * kFrame) << "its frame, in samples";
      EXPECT_EQ(placed.LeadInSamples, leadIn);
    } else {
      EXPECT_EQ(placed.Start, kCopyFrame);
    }
    if (kind == QLatin1String("xml")) {
      EXPECT_EQ(t.StartTimecode, QStringLiteral("10:00:00:00"));
    }

    if (kind == QLatin1String("mlt")) {
      // The clips' sound and the copy's, each rendered alone, in step within
      // 0.25 ms (12 samples) near both ends of each overlap: A001 [0.77,
      // 13.77) s, A002 [16 s, the take's end).
      const std::vector<double> clips = testing_support::RenderTrack(bytes, QStringLiteral("playlist1"), Path(QStringLiteral("clips")));
      const std::vector<double> rendered = testing_support::RenderTrack(bytes, QStringLiteral("playlist2"), Path(QStringLiteral("copy")));
      const double end = offset + takeSeconds / truth.Speed;
      for (const double at : {1.1, 13.2, 16.3, end - 0.6}) {
        const auto [lag, peak] = testing_support::LagAround(clips, rendered, static_cast<std::size_t>(at * kRate));
        EXPECT_LE(std::abs(lag), 12) << "at " << at << " s";
        EXPECT_GT(peak, 0.5) << "at " << at << " s";
      }
    }
  }
}

// A copy whose lead-in comes before a take that keeps its own time
// (--keep-timecode): its TimeReference moves back by the lead-in, so the
// take's samples keep their time, and its history says what came first.
TEST_F(AlignTest, ALeadInKeepsTheTakesOwnTime) {
  ASSERT_TRUE(MakeTimedClip(QStringLiteral("25"), QStringLiteral("01:00:00:00"), QStringLiteral("clip.mov"),
                            QStringLiteral("-c:v mpeg4 -c:a pcm_s16le")));
  const TRun plan = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), QStringLiteral("clip.mov"), QStringLiteral("bext.wav")});
  ASSERT_EQ(plan.exitCode, 0) << plan.err.toStdString();
  const qint64 leadIn = PlanOf(plan).value("align").toObject().value("lead_in_frames").toInteger(-1);
  ASSERT_GT(leadIn, 0) << "the take starts 1.5 s into the clip, half a frame past frame 37";
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("out")));
  const TRun r = Run({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("--keep-timecode"), QStringLiteral("--align-to"),
                      QStringLiteral("clip.mov"), QStringLiteral("--timeline"), QStringLiteral("day.xml"), QStringLiteral("bext.wav")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString copy = Path(r.out.trimmed());
  EXPECT_EQ(testing_support::FfprobeTag(copy, QStringLiteral("time_reference")), QString::number(12345 - leadIn));
  EXPECT_TRUE(testing_support::FfprobeTag(copy, QStringLiteral("coding_history"))
                  .value_or(QString())
                  .contains(QStringLiteral("%1 frames of silence before").arg(leadIn)));
}

// A copy that cannot be written (here a second source of the same name
// would overwrite the first one's copy) leaves the timeline out, and the
// run says so.
TEST_F(AlignTest, ATimelineIsNotWrittenWithoutEveryCopy) {
  ASSERT_TRUE(MakeCutCamera(QStringLiteral("ffmpeg -v error -nostdin -f lavfi -i color=c=black:s=64x36:r=25 -i whole.wav -shortest "
                                           "-c:v mpeg4 -c:a pcm_s16le A/A001.mov && mkdir other out && cp long.wav other/")));
  const TRun r = Run({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("--align-to"), QStringLiteral("A"),
                      QStringLiteral("--timeline"), QStringLiteral("day.mlt"), QStringLiteral("long.wav"), QStringLiteral("other/long.wav")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: day.mlt: 書けなかったコピーがあるので、タイムラインは書きません")))
      << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("day.mlt"))));
  EXPECT_EQ(QDir(dir_.path()).entryList({QStringLiteral("day*")}, QDir::Files), QStringList()) << "nor a temporary";
}

// A take already in step with its clip's clock (its drift changes its
// length by less than half a frame) still gets its synced copy: every
// sample as it was, the clip's timecode stamped, and under --timeline the
// lead-in that starts it on a picture frame. The plan says so.
TEST_F(AlignTest, ATakeOfItsLengthGetsItsSyncedCopy) {
  MakeReference({1.0, 0.517, 48000, false, "wav"}, QStringLiteral("camera.wav"));
  ASSERT_TRUE(testing_support::RunShell(QStringLiteral("cd '%1' && ffmpeg -v error -nostdin -f lavfi -i color=c=black:s=64x36:r=25 "
                                                       "-i camera.wav -shortest -c:v mpeg4 -c:a pcm_s16le -timecode 10:00:00:00 clip.mov")
                                            .arg(dir_.path())));
  const TRun plan = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), QStringLiteral("clip.mov"), QStringLiteral("take.wav")});
  ASSERT_EQ(plan.exitCode, 0) << plan.err.toStdString();
  const QJsonObject p = PlanOf(plan);
  EXPECT_EQ(p.value("K").toInteger(-1), 0);
  EXPECT_EQ(p.value("output").toString(), QStringLiteral("take (+0 frames).wav"));

  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("out")));
  const TRun r = Run({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("--align-to"), QStringLiteral("clip.mov"),
                      QStringLiteral("--timeline"), QStringLiteral("day.xml"), QStringLiteral("take.wav")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains(QStringLiteral("最も近いフレーム"))) << r.err.toStdString();
  const QString copy = Path(QStringLiteral("out/take (+0 frames).wav"));
  EXPECT_EQ(Path(r.out.trimmed()), copy);
  // 0.517 s is frame 12 (0.48 s) and 0.037 s, 1776 samples, of silence.
  constexpr qsizetype kLeadIn = 1776, kFrameBytes = 6;  // stereo, 24-bit
  const QByteArray copied = testing_support::RawSamples(copy, 24), taken = testing_support::RawSamples(Path(QStringLiteral("take.wav")), 24);
  ASSERT_FALSE(taken.isEmpty());
  EXPECT_EQ(copied.left(kLeadIn * kFrameBytes), QByteArray(kLeadIn * kFrameBytes, '\0'));
  EXPECT_TRUE(copied.mid(kLeadIn * kFrameBytes) == taken) << "every sample of the take as it was";
  EXPECT_EQ(testing_support::FfprobeTag(copy, QStringLiteral("time_reference")),
            QString::number((10 * 3600 * 25 + 12) * 1920));
  QFile file(Path(QStringLiteral("day.xml")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const testing_support::TReadTimeline t = testing_support::ReadFcpXml(file.readAll());
  ASSERT_EQ(t.Sound.size(), 2u);
  ASSERT_EQ(t.Sound[1].size(), 1u);
  EXPECT_EQ(QString::fromUtf8(t.Sound[1][0].File), QDir::cleanPath(copy));
  EXPECT_EQ(t.Sound[1][0].Start, 12);
}

TEST_F(AlignTest, UnusableReferenceFailsTheRun) {
  // A FIFO nobody writes is refused at once, never waited on (the run has
  // two minutes before the test gives up on it).
  ASSERT_TRUE(testing_support::RunShell(
      QStringLiteral("cd '%1' && ffmpeg -v error -f lavfi -i color=c=black:s=64x36:r=25 -t 1 -c:v mpeg4 picture.mov"
                     " && mkfifo camera.fifo")
          .arg(dir_.path())));
  struct TCase {
    QStringList Args;
    QString Error;
  };
  for (const TCase& c : {TCase{{QStringLiteral("--align-to"), QStringLiteral("missing.mov")}, QStringLiteral("参照 missing.mov を開けません: ")},
                         TCase{{QStringLiteral("--align-to"), QStringLiteral("picture.mov")},
                               QStringLiteral("参照 picture.mov に音声のストリームがありません")},
                         TCase{{QStringLiteral("--align-to"), QStringLiteral("picture.mov"), QStringLiteral("--ref-stream"), QStringLiteral("0")},
                               QStringLiteral("参照 picture.mov のストリーム 0 は音声ではありません")},
                         TCase{{QStringLiteral("--align-to"), QStringLiteral("camera.fifo")},
                               QStringLiteral("参照 camera.fifo を開けません: 通常のファイルではありません")}}) {
    const TRun r = Run(c.Args + QStringList{QStringLiteral("take.wav")});
    EXPECT_EQ(r.exitCode, 1) << c.Args.join(u' ').toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("varnelo-cli: ") + c.Error)) << r.err.toStdString();
  }
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 2) << "nothing written";
}

// A folder of clips with every kind of bad one beside the good: an empty
// file and an MP4 cut before its index are passed over at once; an hour of
// silence and a clip cut off in the middle of its sound are decoded as far
// as they go and match no take; a clip too short to search is named with
// its reason. The run still places the take, in a time
// bounded by the files' sizes.
TEST_F(AlignTest, BadClipsInAFolderAreNamedNotFatal) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("A")));
  ASSERT_TRUE(testing_support::MakeReference(Path(QStringLiteral("take.wav")), {1.00002, 1.0, 48000, true, "m4a"},
                                             Path(QStringLiteral("A/A001.m4a"))));
  // The same sound with its index (moov) at the end, cut before it; and
  // other sound with the index in front, cut half-way through the sound.
  ASSERT_TRUE(testing_support::RunShell(
      QStringLiteral("cd '%1' && ffmpeg -v error -nostdin -i A/A001.m4a -c copy cut.m4a && "
                     "head -c $(( $(stat -c %s cut.m4a) / 2 )) cut.m4a > A/A002.m4a && "
                     "ffmpeg -v error -nostdin -f lavfi -i anoisesrc=d=20:c=pink -c:a aac -movflags +faststart whole.m4a && "
                     "head -c $(( $(stat -c %s whole.m4a) / 2 )) whole.m4a > A/A003.m4a && : > A/A004.m4a && "
                     "sox -n -r 48000 -c 1 A/A006.wav synth 0.05 sine 440")
          .arg(dir_.path())));
  testing_support::TWaveFixture w;
  w.Channels = 1;
  w.SampleRate = 48000;
  w.BlockAlign = 2;
  w.ByteRate = 96000;
  w.StatedDataSize = std::int64_t{3600} * 96000;
  const testing_support::Bytes header = w.Build();
  QFile silence(Path(QStringLiteral("A/A005.wav")));
  ASSERT_TRUE(silence.open(QIODevice::WriteOnly));
  ASSERT_EQ(silence.write(reinterpret_cast<const char*>(header.data()), static_cast<qint64>(header.size())),
            static_cast<qint64>(header.size()));
  ASSERT_TRUE(silence.resize(static_cast<qint64>(header.size()) + w.StatedDataSize));
  silence.close();

  const TRun r = Run({QStringLiteral("--plan"), QStringLiteral("--align-to"), QStringLiteral("A"), QStringLiteral("take.wav")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(PlanOf(r).value("align").toObject().value("reference").toString(), QStringLiteral("A/A001.m4a"));
  EXPECT_NEAR(PlanOf(r).value("align").toObject().value("offset_seconds").toDouble(), 1.0, 1e-3);
  for (const char* passedOver : {"A/A002.m4a", "A/A004.m4a"})
    EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: %1: 参照にしません: ").arg(QLatin1String(passedOver))))
        << passedOver << r.err.toStdString();
  for (const char* unmatched : {"A/A003.m4a", "A/A005.wav"})
    EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: %1: どのテイクとも合いませんでした").arg(QLatin1String(unmatched))))
        << unmatched << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: A/A006.wav: 参照にしません: "))) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains(QStringLiteral("A/A006.wav: どのテイク"))) << r.err.toStdString();
}

// The analysis shows no file until it ends, and stops on an interrupt: a
// reference of 6 hours of silence (a sparse file) takes long to decode.
TEST_F(AlignTest, InterruptStopsTheAnalysis) {
  testing_support::TWaveFixture w;
  w.Channels = 1;
  w.SampleRate = 48000;
  w.BlockAlign = 2;
  w.ByteRate = 96000;
  w.StatedDataSize = std::int64_t{6} * 3600 * 96000;
  const testing_support::Bytes header = w.Build();
  const QString reference = Path(QStringLiteral("silence.wav"));
  QFile f(reference);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(reinterpret_cast<const char*>(header.data()), static_cast<qint64>(header.size())),
            static_cast<qint64>(header.size()));
  ASSERT_TRUE(f.resize(static_cast<qint64>(header.size()) + w.StatedDataSize));
  f.close();

  QProcess p;
  p.setWorkingDirectory(dir_.path());
  p.start(QStringLiteral(VARNELO_CLI), {QStringLiteral("--align-to"), reference, QStringLiteral("take.wav")});
  ASSERT_TRUE(p.waitForStarted());
  QThread::msleep(500);
  ASSERT_EQ(p.state(), QProcess::Running) << "the decode ended too soon to be interrupted";
  ::kill(static_cast<pid_t>(p.processId()), SIGINT);
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "ends by the signal";
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("take.wav: 中断されました")));
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 2) << "nothing written";
}

// The decoder's samples after a seek are those of the decode from the
// start, also where the coding drops an encoder's delay at the start (MP3).
// The AAC is coded without noise substitution: its decoder draws that noise
// from a generator a seek does not set back, so a noisy band would differ
// after a seek however right its place.
class ReferenceSeekTest : public AlignTest, public testing::WithParamInterface<const char*> {};

TEST_P(ReferenceSeekTest, RangesMatchTheWholeDecode) {
  const QString container = QString::fromLatin1(GetParam());
  TReferenceRecipe recipe{1, 0, 44100, false, container};
  recipe.NoiseSubstitution = false;
  const QString name = MakeReference(recipe, QStringLiteral("ref.") + container);
  align::TReferenceAudio audio(platform::TPath(Path(name)), std::nullopt);
  std::vector<float> all;
  audio.ReadAll([&](const float* s, std::size_t n) { all.insert(all.end(), s, s + n); });
  ASSERT_EQ(audio.Samples(), all.size());
  ASSERT_GT(all.size(), 20u * 44100);
  // Far ahead, back, and near: a seek each time but the last.
  for (const std::int64_t first : {std::int64_t{15} * 44100 + 17, std::int64_t{3} * 44100 + 5, std::int64_t{4} * 44100}) {
    const std::vector<float> range = audio.ReadRange(first, 4096);
    for (std::size_t i = 0; i < range.size(); ++i)
      ASSERT_EQ(range[i], all[static_cast<std::size_t>(first) + i]) << "sample " << first + static_cast<std::int64_t>(i);
  }
  // Beyond either end: zeros.
  const std::vector<float> edge = audio.ReadRange(-2, 4);
  EXPECT_EQ(edge[0], 0.0f);
  EXPECT_EQ(edge[1], 0.0f);
  EXPECT_EQ(edge[2], all[0]);

  // A stretch at the coarse rate, decoded alone, holds the whole decode's
  // samples at the same times (at 44.1 kHz a coarse sample falls on a
  // sample of the reference only every 20th), but where its ends fade.
  const std::vector<float> coarse = align::CoarseReference(audio, {});
  float loudest = 0;
  for (const float v : coarse) loudest = std::max(loudest, std::abs(v));
  const auto fade = static_cast<std::size_t>(align::kSegmentFadeSeconds * align::kCoarseRate);
  for (const std::int64_t first : {std::int64_t{15} * align::kCoarseRate + 7, std::int64_t{3} * align::kCoarseRate + 13}) {
    const std::vector<float> stretch = align::CoarseStretch(audio, first, 4000);
    ASSERT_EQ(stretch.size(), 4000u);
    for (std::size_t i = fade; i + fade < stretch.size(); ++i)
      ASSERT_NEAR(stretch[i], coarse[static_cast<std::size_t>(first) + i], 2e-3 * loudest) << "coarse sample " << first + static_cast<std::int64_t>(i);
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, ReferenceSeekTest, testing::Values("wav", "m4a", "mp3"));

}  // namespace
