// Runs the built varnelo-cli as a user would, on files made here.

#include "tests/QStringPrinter.h"
#include "tests/WaveFixture.h"
#include "wave/CorrectedWave.h"
#include "wave/WaveReader.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using testing_support::Bytes;
using testing_support::ListFiles;
using testing_support::NumberedFrames;
using testing_support::ReadFile;
using testing_support::TWaveFixture;
using testing_support::WriteFile;

struct TRun {
  int exitCode = -1;
  bool crashed = false;
  QString out;
  QString err;
};

// Whether process `pid` has a file open under `folder` other than `source`.
bool IsWritingInto(qint64 pid, const QString& folder, const QString& source) {
  // Linux lists a process's open descriptors here as symbolic links to their files.
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  // QDir::System is needed to list links whose target does not exist by name, which is how an open
  // file without a name appears.
  for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = fd.symLinkTarget();
    // The added slash keeps a sibling such as "/tmp/ab" from matching the folder "/tmp/a".
    if (target.startsWith(folder + u'/') && target != source) return true;
  }
  return false;
}

// Runs the program in a temporary folder made afresh for each test, which lets tests compare the
// whole folder listing exactly.
class CliTest : public testing::Test {
protected:
  QString Path(const QString& name) const { return dir_.filePath(name); }

  QString MakeWave(const QString& name, std::uint64_t frames) {
    TWaveFixture w;
    w.Data = NumberedFrames(frames, 4);
    WriteFile(Path(name), w.Build());
    return Path(name);
  }

  TRun Run(const QStringList& args) {
    QProcess p;
    // Relative arguments such as "a.wav" resolve in the test's folder because of this.
    p.setWorkingDirectory(dir_.path());
    p.start(QStringLiteral(VARNELO_CLI), args);
    // An ASSERT would not compile here, as it returns without a value from a function that must
    // return a TRun.
    EXPECT_TRUE(p.waitForFinished(60000));
    return Finish(p);
  }

  // Separate from Run so that the interrupt test can use it on a process it starts and signals
  // itself. The process must have ended, otherwise the output could be incomplete.
  static TRun Finish(QProcess& p) {
    TRun r;
    // On Unix, QProcess reports death by a signal as a crash exit; the exit code means nothing
    // then.
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }

  // What the wave core itself writes for `source` corrected by `n`.
  static Bytes CoreCopy(const QString& source, std::int32_t n) {
    // A folder of its own keeps the reference copy out of the listings the tests check. It is
    // deleted on return, so the bytes are read before that.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("core.wav"));
    wave::WriteCorrectedWave(wave::ReadWaveInfo(source), source, out, n);
    return ReadFile(out);
  }

  QTemporaryDir dir_;
};

TEST_F(CliTest, CorrectsEveryFileLikeTheCore) {
  const QString a = MakeWave(QStringLiteral("a.wav"), 44100);
  // The inner dot checks that just the last extension is taken off: "b.take.wav" becomes "b.take
  // (100ms).wav".
  const QString b = MakeWave(QStringLiteral("b.take.wav"), 88200);
  const TRun r = Run({QStringLiteral("+100"), a, b});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // Copies are printed one per line in argument order, and the plus sign of "+100" does not reach
  // the name.
  EXPECT_EQ(r.out, Path(QStringLiteral("a (100ms).wav")) + u'\n' +
                       Path(QStringLiteral("b.take (100ms).wav")) + u'\n');
  EXPECT_EQ(r.err, QString()) << "no progress display when stderr is not a terminal";
  EXPECT_EQ(ReadFile(Path(QStringLiteral("a (100ms).wav"))), CoreCopy(a, 100));
  EXPECT_EQ(ReadFile(Path(QStringLiteral("b.take (100ms).wav"))), CoreCopy(b, 100));
}

TEST_F(CliTest, NegativeCorrectionNeedsNoDoubleDash) {
  const QString a = MakeWave(QStringLiteral("a.wav"), 44100);
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("out")));
  // "-250" looks like an option but must be read as the correction, even after a real option and
  // its value.
  const TRun r = Run({QStringLiteral("-o"), Path(QStringLiteral("out")), QStringLiteral("-250"), a});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString out = Path(QStringLiteral("out/a (-250ms).wav"));
  EXPECT_EQ(r.out, out + u'\n');
  EXPECT_EQ(ReadFile(out), CoreCopy(a, -250));

  // "$10" is hexadecimal, hence 16ms in the copy's name. The source is the file made above, found
  // through the working folder.
  const TRun dashed = Run({QStringLiteral("--"), QStringLiteral("$10"), QStringLiteral("a.wav")});
  EXPECT_EQ(dashed.exitCode, 0) << dashed.err.toStdString();
  EXPECT_EQ(dashed.out, QStringLiteral("a (16ms).wav\n")) << "a relative source, a relative copy";
}

TEST_F(CliTest, BadFileAmongGoodOnesIsReportedAndSkipped) {
  const QString a = MakeWave(QStringLiteral("a.wav"), 44100);
  const QString bad = Path(QStringLiteral("notes.wav"));
  // A hundred 'x' bytes contain no wave chunks, and the message is expected to name the "fmt "
  // chunk.
  WriteFile(bad, Bytes(100, 'x'));
  const QString c = MakeWave(QStringLiteral("c.wav"), 44100);
  const TRun r = Run({QStringLiteral("50"), a, bad, c});
  // One failed file makes the exit code 1 although the other two copies succeed; usage errors give
  // 2.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, Path(QStringLiteral("a (50ms).wav")) + u'\n' + Path(QStringLiteral("c (50ms).wav")) + u'\n');
  EXPECT_TRUE(r.err.startsWith(QStringLiteral("varnelo-cli: ") + bad + QStringLiteral(": "))) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("「fmt 」"))) << r.err.toStdString();
  // The single newline shows that the bad file costs one line and the good ones add nothing to
  // stderr.
  EXPECT_EQ(r.err.count(u'\n'), 1);
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("notes (50ms).wav"))));
}

TEST_F(CliTest, InfoShowsTheWindowsTexts) {
  // 44100 * 60 frames at 44100 Hz last 60 seconds, shown as one minute and zero seconds.
  const QString a = MakeWave(QStringLiteral("a.wav"), 44100 * 60);
  const TRun r = Run({QStringLiteral("-i"), a});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, a + QStringLiteral("\n演奏時間:1分0秒\nWAV属性:stereo/16bit/44100Hz\n"));
  // Asking for information must not create a copy.
  EXPECT_EQ(ListFiles(dir_.path()), std::vector<std::string>{"a.wav"});
}

TEST_F(CliTest, HelpAndVersion) {
  const TRun help = Run({QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* option : {"-o DIR", "-i", "--help", "--version", "例:"})
    EXPECT_TRUE(help.out.contains(QString::fromUtf8(option))) << option;
  const TRun version = Run({QStringLiteral("--version")});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, QStringLiteral("varnelo-cli 1.13\n"));
}

struct UsageCase {
  // Lets GoogleTest print a failing case by its name instead of as raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const UsageCase& c) { return os << c.name; }
  const char* name;
  std::vector<const char*> args;
  const char16_t* complaint;
};

class CliUsageTest : public CliTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsageTest, ExitsWithUsage) {
  // The file exists in every case, so "a.wav" being absent cannot be the cause of a failure, and
  // the listing at the end proves that no copy was made.
  MakeWave(QStringLiteral("a.wav"), 4410);
  QStringList args;
  for (const char* a : GetParam().args) args << QString::fromUtf8(a);
  const TRun r = Run(args);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("使い方: varnelo-cli"))) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QString::fromUtf16(GetParam().complaint))) << r.err.toStdString();
  EXPECT_EQ(r.out, QString());
  EXPECT_EQ(ListFiles(dir_.path()), std::vector<std::string>{"a.wav"});
}

// Each complaint is a fragment specific to its mistake, so a case fails if the usage text appears
// for another reason. "InfoWithOutput" names ".", a folder that exists, leaving the combination of
// options as the error. The case names become test names, so they must stay unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, CliUsageTest,
    testing::Values(UsageCase{"NoArguments", {}, u"MS"},
                    UsageCase{"NoFile", {"250"}, u"WAV ファイル"},
                    UsageCase{"CorrectionNotANumber", {"12ms", "a.wav"}, u"「12ms」"},
                    UsageCase{"UnknownOption", {"-x", "250", "a.wav"}, u"「-x」"},
                    UsageCase{"OutputWithoutFolder", {"-o"}, u"-o"},
                    UsageCase{"OutputFolderMissing", {"-o", "nowhere", "250", "a.wav"}, u"「nowhere」"},
                    UsageCase{"InfoWithOutput", {"-i", "-o", ".", "a.wav"}, u"-i"},
                    UsageCase{"InfoWithoutFile", {"-i"}, u"WAV ファイル"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST_F(CliTest, InterruptLeavesNoPartialFile) {
  // Big enough that the copy is still running when the signal arrives.
  TWaveFixture w;
  // 150u << 20 is 157,286,400 bytes of sample data.
  w.Data = Bytes(150u << 20, 0x11);
  const QString source = Path(QStringLiteral("long.wav"));
  WriteFile(source, w.Build());
  // This is the name the copy corrected by 1 would get. Planting a file there shows that an
  // interrupted run leaves an earlier result as it was.
  const QString earlier = Path(QStringLiteral("long (1ms).wav"));
  WriteFile(earlier, Bytes(10, 0x77));

  // Both rounds share the folder, so the second also depends on the first having left it
  // unchanged.
  for (int signal : {SIGINT, SIGTERM}) {
    QProcess p;
    p.start(QStringLiteral(VARNELO_CLI), {QStringLiteral("1"), source});
    ASSERT_TRUE(p.waitForStarted());
    // Signal once the copy is being written: the process holds a file open
    // in the folder besides the source (the copy has no name until it is
    // complete, so the folder listing cannot show it).
    bool writing = false;
    // The pauses alone add up to 20000 * 200 microseconds, or 4 seconds, before the test gives up.
    for (int i = 0; i < 20000 && !writing && p.state() == QProcess::Running; ++i) {
      writing = IsWritingInto(p.processId(), dir_.path(), source);
      if (!writing) QThread::usleep(200);
    }
    // A signal sent before writing began would leave the folder unchanged anyway and prove nothing
    // about cleaning up.
    ASSERT_TRUE(writing) << "the copy was not seen running";
    ::kill(static_cast<pid_t>(p.processId()), signal);
    ASSERT_TRUE(p.waitForFinished(60000));
    const TRun r = Finish(p);
    // Together with the message checked next, this shows that the program reacts to the signal and
    // still dies of it: the default action alone would print nothing, and an ordinary exit would
    // not count as a crash.
    EXPECT_TRUE(r.crashed) << "ends by the signal, as the shell expects";
    EXPECT_TRUE(r.err.contains(QStringLiteral("中断されました"))) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    // An exact listing catches leftovers under any name, including temporary ones.
    EXPECT_EQ(ListFiles(dir_.path()), (std::vector<std::string>{"long (1ms).wav", "long.wav"}));
    EXPECT_EQ(ReadFile(earlier), Bytes(10, 0x77));
  }
}

}  // namespace
