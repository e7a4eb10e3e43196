// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built varnelo-cli as a user would, on files made here.

#include "tests/QStringPrinter.h"
#include "tests/Shell.h"
#include "tests/ThinVolume.h"
#include "tests/WaveFixture.h"
#include "cli/Options.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/format/WaveReader.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// varnelo-cli speaks the user's language. These tests read its texts in
// Japanese, the language they are written in, unless a test sets another.
const bool kCliInJapanese = qputenv("LANGUAGE", "ja");

using testing_support::Bytes;
using testing_support::ListFiles;
using testing_support::NumberedFrames;
using testing_support::ReadFile;
using testing_support::TWaveFixture;
using testing_support::WriteFile;

// What one finished run left behind. The defaults describe a run that gave no result, so an exit
// code of -1 cannot be taken for the program's own 0, 1 or 2.
struct TRun {
  int exitCode = -1;
  // True when a signal ended the process. In that case exitCode tells nothing, so a test of an
  // interrupt reads this field instead.
  bool crashed = false;
  QString out;
  QString err;
};

// Gives each test a temporary folder of its own and the means to fill it and to run the program in
// it. The runs use that folder as their working directory, so a relative name on the command line
// and Path(name) lead to the same file.
class CliTest : public testing::Test {
protected:
  QString Path(const QString& name) const { return dir_.filePath(name); }

  // Writes the fixture's default format, 16-bit stereo at 44100 Hz, so 4 bytes a frame: 44100
  // frames are one second and 176400 bytes of data. The frames are numbered, so a copy with a
  // wrong frame repeated or dropped differs from the expected bytes. A folder named in `name` must
  // already exist.
  QString MakeWave(const QString& name, std::uint64_t frames) {
    TWaveFixture w;
    w.Data = NumberedFrames(frames, 4);
    WriteFile(Path(name), w.Build());
    return Path(name);
  }

  // Runs the program to its end with pipes for all three standard streams, so it sees no terminal.
  // The environment is the test's own, LANGUAGE included. A run past 60 seconds is recorded as a
  // failure, but the test goes on and its later checks then read an unfinished process.
  TRun Run(const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    p.start(QStringLiteral(VARNELO_CLI), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return Finish(p);
  }

  // Collects the result of a process that has ended; the tests that start their own QProcess use
  // it too. Decoding as UTF-8 replaces invalid bytes, so names that are not UTF-8 have to be
  // checked through RunRaw.
  static TRun Finish(QProcess& p) {
    TRun r;
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
  }

  // What the wave core itself writes for `source` corrected by `n`.
  static Bytes CoreCopy(const platform::TPath& source, std::int32_t n) {
    // A folder apart from the test's own, so that the reference copy does not show up when a test
    // lists its files. It is removed on return, which is why the bytes are read and returned
    // rather than a path.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("core.wav"));
    wave::WriteCorrectedWave(wave::ReadWaveInfo(source), source, out, n);
    return ReadFile(out);
  }

  // Runs `varnelo-cli ARGS` through bash, so ARGS may spell any bytes
  // ($'caf\xe9.wav'), in the locale `lang`; the output is kept as bytes.
  struct TRawRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
  };
  // `args` goes to the shell unquoted, since the shell has to expand the $'...' forms; the caller
  // quotes what needs it. LC_ALL is removed because it outranks LANG and would undo `lang`.
  TRawRun RunRaw(const QString& args, const QString& lang = QStringLiteral("C.UTF-8")) {
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LC_ALL"));
    env.insert(QStringLiteral("LANG"), lang);
    p.setProcessEnvironment(env);
    // With exec the program takes the place of bash, so the exit status, or a death by signal, is
    // the program's own. Both values are filled in by one arg() call, so a percent sign followed
    // by a digit within `args` is not taken for a place to fill.
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"), QStringLiteral("exec '%1' %2").arg(QStringLiteral(VARNELO_CLI), args)});
    EXPECT_TRUE(p.waitForFinished(60000));
    // A run ended by a signal gives -1, which no check of an exit code here accepts.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
  }

  // A wave file of `frames` numbered frames under a name of any bytes.
  QByteArray MakeWaveBytes(const QByteArray& name, std::uint64_t frames, std::size_t first = 0) {
    TWaveFixture w;
    // Makes `first` frames too many and cuts them off the front, so the file starts at another
    // number. With 4410 frames and a `first` of 7, 4417 are made and 28 bytes erased, leaving 4410
    // that begin at frame 7. Files of equal length can so be told apart by content.
    w.Data = NumberedFrames(frames + first, 4);
    w.Data.erase(w.Data.begin(), w.Data.begin() + static_cast<std::ptrdiff_t>(4 * first));
    // The name is joined as bytes and passed straight to open(), since a QString could not carry a
    // byte such as 0xE9 standing alone through to the file system.
    const QByteArray path = dir_.path().toUtf8() + '/' + name;
    const Bytes bytes = w.Build();
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    return path;
  }

  // Reads a file whose name may be any bytes. One that cannot be opened gives an empty result,
  // which differs from every real copy, so a missing copy fails the comparison without a check of
  // its own.
  static Bytes ReadBytesNamed(const QByteArray& path) {
    Bytes bytes;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0) return bytes;
    char block[65536];
    // Ends at the end of the file and on a read error alike; after an error the bytes read so far
    // are returned and the comparison fails on them.
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) bytes.insert(bytes.end(), block, block + n);
    ::close(fd);
    return bytes;
  }

  // A header, then 16 GiB of nothing (a sparse file) and no data tag: the
  // search for it reads to the end, long enough to be interrupted.
  QString MakeSearchedFile(const QString& name) {
    TWaveFixture w;
    Bytes header = w.Build();
    // The fixture's header is 44 bytes: 12 of RIFF and WAVE, 24 of the fmt chunk, 8 of the data
    // tag and its size. Cutting at 36 keeps the format and drops the data tag.
    header.resize(36);
    const QString path = Path(name);
    WriteFile(path, header);
    // Here truncate() lengthens the file, from 36 bytes to 17179869184. The added range reads as
    // zeros and takes no disk blocks where the file system supports sparse files.
    EXPECT_EQ(::truncate(path.toUtf8().constData(), std::int64_t{16} << 30), 0);
    return path;
  }

  // Removed with what it holds when the test ends. Qt cannot remove names that are not valid text,
  // so a test that makes such files clears them itself first.
  QTemporaryDir dir_;
};

// Two files of different length in one run, each compared byte for byte with what the core writes
// for it. The second name has two dots: just the last extension is set apart, so the correction
// goes in before ".wav". A plus sign typed before milliseconds does not show in the name.
TEST_F(CliTest, CorrectsEveryFileLikeTheCore) {
  const QString a = MakeWave(QStringLiteral("a.wav"), 44100);
  const QString b = MakeWave(QStringLiteral("b.take.wav"), 88200);
  const TRun r = Run({QStringLiteral("+100"), a, b});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The copies are printed one a line in the order of the arguments, with the folder as it was
  // given: an absolute source yields an absolute path.
  EXPECT_EQ(r.out, Path(QStringLiteral("a (100ms).wav")) + u'\n' +
                       Path(QStringLiteral("b.take (100ms).wav")) + u'\n');
  EXPECT_EQ(r.err, QString()) << "no progress display when stderr is not a terminal";
  EXPECT_EQ(ReadFile(Path(QStringLiteral("a (100ms).wav"))), CoreCopy(a, 100));
  EXPECT_EQ(ReadFile(Path(QStringLiteral("b.take (100ms).wav"))), CoreCopy(b, 100));
}

// --progress: the progress as plain lines, one for each update, for a
// program that runs varnelo-cli and reads them; the copy is the same.
TEST_F(CliTest, ProgressAsLinesWhenAsked) {
  const QString a = MakeWave(QStringLiteral("a.wav"), 441000);
  const TRun r = Run({QStringLiteral("--progress"), QStringLiteral("+100"), a});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, Path(QStringLiteral("a (100ms).wav")) + u'\n');
  const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
  // Stops here if there are no lines, since the loop below would pass over an empty list without
  // checking anything.
  ASSERT_FALSE(lines.isEmpty());
  // The path stands between \Q and \E so that its dots and other signs are matched literally. One
  // word may come before the percentage, so both "a.wav: 40%" and "a.wav: word 40%" fit, after the
  // full path.
  for (const QString& line : lines)
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\Q%1\\E: (\\S+ )?\\d+%$").arg(a)).match(line).hasMatch()) << line.toStdString();
  EXPECT_EQ(ReadFile(Path(QStringLiteral("a (100ms).wav"))), CoreCopy(a, 100));
}

// Uses one error message as the probe for the language chosen. The source holds 100 frames and the
// correction asks for 1000 ms, which counts as 44000 frames because a millisecond at 44100 Hz is
// taken as 44 whole frames. That is more than can be repeated, so the run fails with a known text.
TEST_F(CliTest, SpeaksTheUsersLanguage) {
  const QString source = MakeWave(QStringLiteral("a.wav"), 100);
  // LANGUAGE is a list in order of preference and goes before LANG: "fr:ja" passes over French and
  // settles on Japanese, and "en" wins over a Japanese LANG. Without LANGUAGE, LANG decides, and
  // C.UTF-8 gives English.
  const struct {
    const char* language;  // LANGUAGE; empty: unset
    const char* lang;      // LANG
    const char16_t* said;
  } cases[] = {
      {"ja", "C.UTF-8", u"補正 1000 ミリ秒（44000 フレーム） は元のデータのフレーム数（100）より多くのフレームを繰り返すことになります"},
      {"", "ja_JP.UTF-8", u"補正 1000 ミリ秒（44000 フレーム） は元のデータのフレーム数（100）より多くのフレームを繰り返すことになります"},
      {"fr:ja", "C.UTF-8", u"補正 1000 ミリ秒（44000 フレーム） は元のデータのフレーム数（100）より多くのフレームを繰り返すことになります"},
      {"", "C.UTF-8", u"The correction of 1000 ms (44000 frames) would repeat more frames than the source holds (100)"},
      {"en", "ja_JP.UTF-8", u"The correction of 1000 ms (44000 frames) would repeat more frames than the source holds (100)"},
  };
  for (const auto& c : cases) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // All three variables are cleared first, LANGUAGE among them because this test program sets it
    // to Japanese for its children. Any one left over would decide the language in place of the
    // case's values.
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.remove(QStringLiteral("LANGUAGE"));
    if (*c.language) env.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.language));
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VARNELO_CLI), {QStringLiteral("1000"), source});
    ASSERT_TRUE(p.waitForFinished(60000));
    const TRun r = Finish(p);
    // Exit status 1 stands for a file that failed; 2 is kept for a command line that is wrong.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("varnelo-cli: %1: %2\n").arg(source, QString::fromUtf16(c.said)))
        << c.language << " " << c.lang;
  }
}

TEST_F(CliTest, NegativeCorrectionNeedsNoDoubleDash) {
  const QString a = MakeWave(QStringLiteral("a.wav"), 44100);
  // The folder for -o has to exist before the run: a missing one is a usage error, not something
  // the program creates.
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("out")));
  const TRun r = Run({QStringLiteral("-o"), Path(QStringLiteral("out")), QStringLiteral("-250"), a});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString out = Path(QStringLiteral("out/a (-250ms).wav"));
  EXPECT_EQ(r.out, out + u'\n');
  EXPECT_EQ(ReadFile(out), CoreCopy(a, -250));

  // After "--" the correction may still come first. "$10" is hexadecimal, so it means 16 and the
  // copy is named with 16ms.
  const TRun dashed = Run({QStringLiteral("--"), QStringLiteral("$10"), QStringLiteral("a.wav")});
  EXPECT_EQ(dashed.exitCode, 0) << dashed.err.toStdString();
  EXPECT_EQ(dashed.out, QStringLiteral("a (16ms).wav\n")) << "a relative source, a relative copy";
}

TEST_F(CliTest, BadFileAmongGoodOnesIsReportedAndSkipped) {
  const QString a = MakeWave(QStringLiteral("a.wav"), 44100);
  const QString bad = Path(QStringLiteral("notes.wav"));
  // 100 bytes of one letter form no chunk at all, so the reader's complaint is about the missing
  // format chunk.
  WriteFile(bad, Bytes(100, 'x'));
  const QString c = MakeWave(QStringLiteral("c.wav"), 44100);
  const TRun r = Run({QStringLiteral("50"), a, bad, c});
  // One failed file makes the whole run exit with 1 although both others were copied. The bad file
  // stands in the middle so that the test sees the run carry on after it.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, Path(QStringLiteral("a (50ms).wav")) + u'\n' + Path(QStringLiteral("c (50ms).wav")) + u'\n');
  EXPECT_TRUE(r.err.startsWith(QStringLiteral("varnelo-cli: ") + bad + QStringLiteral(": "))) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("「fmt 」"))) << r.err.toStdString();
  // One line for the one failure: the good files add nothing to standard error.
  EXPECT_EQ(r.err.count(u'\n'), 1);
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("notes (50ms).wav"))));
}

// One minute of sound, 2646000 frames of 4 bytes, gives the 10584000 bytes in the chunk list and
// the playing time of 1 minute 0 seconds. The text is compared whole, spaces and line ends
// included.
TEST_F(CliTest, InfoShowsTheWindowsTexts) {
  const QString a = MakeWave(QStringLiteral("a.wav"), 44100 * 60);
  const TRun r = Run({QStringLiteral("-i"), a});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, a + QStringLiteral("\n演奏時間:1分0秒\nWAV属性:stereo/16bit/44100Hz\n"
                                      "チャンク: fmt  16, data 10584000\n"));
  // Asking for information leaves the folder with the source alone.
  EXPECT_EQ(ListFiles(dir_.path()), std::vector<std::string>{"a.wav"});
}

TEST_F(CliTest, InfoSaysWhatTheReaderMended) {
  TWaveFixture w;
  w.Data = NumberedFrames(203, 4);  // 812 bytes, stated as 1000
  w.StatedDataSize = 1000;
  WriteFile(Path(QStringLiteral("cut.wav")), w.Build());
  // The chunk list keeps the size the header states, 1000, and a line of its own tells that it was
  // cut to the 812 bytes present. Both numbers have to show, or a user could not tell the file
  // from a sound one.
  const TRun r = Run({QStringLiteral("-i"), QStringLiteral("cut.wav")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.endsWith(QStringLiteral("チャンク: fmt  16, data 1000\n"
                                            "データの大きさ 1000 はファイルの残り 812 に切り詰めました\n")))
      << r.out.toStdString();
}

// A varnelo-cli without its alignment module still copies, and a run that
// measures says which module it lacks and where it looked.
TEST_F(CliTest, MissingAlignModuleIsNamed) {
  // The program is copied into a bin folder with no lib folder beside it. It looks for the module
  // relative to its own place, so the module of the build is not found from here.
  const QString alone = Path(QStringLiteral("alone"));
  ASSERT_TRUE(QDir().mkpath(alone + QStringLiteral("/bin")));
  const QString program = alone + QStringLiteral("/bin/varnelo-cli");
  ASSERT_TRUE(QFile::copy(QStringLiteral(VARNELO_CLI), program));
  const QString a = MakeWave(QStringLiteral("a.wav"), 44100);
  QProcess p;
  // The same file serves as reference and as source: the run ends before either matters. The paths
  // are absolute because this process is not given the test's folder to work in.
  p.start(program, {QStringLiteral("--align-to"), a, a});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 1);
  const QString err = QString::fromUtf8(p.readAllStandardError());
  EXPECT_TRUE(err.contains(QStringLiteral("varnelo-align.so"))) << err.toStdString();
  // The folder is reported as the program put it together, with ".." left in, so the expected text
  // is not a normalized path.
  EXPECT_TRUE(err.contains(alone + QStringLiteral("/bin/../lib"))) << err.toStdString();
  // The same QProcess can be started again once the first run has ended. This run measures nothing
  // and so does not need the module.
  p.start(program, {QStringLiteral("10"), a});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

TEST_F(CliTest, PlainCopyCarriesNoChunk) {
  TWaveFixture w;
  w.Data = NumberedFrames(4410, 4);
  w.BeforeFmt = {{"bext", Bytes(602, 0)}};
  w.AfterData = {{"LIST", Bytes(12, 'i')}};
  WriteFile(Path(QStringLiteral("a.wav")), w.Build());
  const TRun plain = Run({QStringLiteral("--plain"), QStringLiteral("10"), QStringLiteral("a.wav")});
  EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
  // 10 ms are 440 frames, so 4410 become 4850, at 4 bytes each. With the 44-byte header that is
  // the entire file, 19444 bytes, and neither bext nor LIST has been carried over.
  EXPECT_EQ(ReadFile(Path(QStringLiteral("a (10ms).wav"))).size(), 44u + 4 * 4850);
  // Takes the same output name as the plain run and replaces its copy, so the size checked above
  // has to be read before this run.
  const TRun full = Run({QStringLiteral("10"), QStringLiteral("a.wav")});
  EXPECT_EQ(full.exitCode, 0) << full.err.toStdString();
  EXPECT_EQ(ReadFile(Path(QStringLiteral("a (10ms).wav"))), CoreCopy(Path(QStringLiteral("a.wav")), 10));
  // bext with its line of coding history (67 bytes and a pad byte), then the LIST chunk.
  EXPECT_EQ(ReadFile(Path(QStringLiteral("a (10ms).wav"))).size(), 44u + 4 * 4850 + 610 + 68 + 20);
  // The chunks are listed in the order they stand in the source, with the size of their content:
  // 602 for bext, 4410 frames of 4 bytes for the data.
  const TRun info = Run({QStringLiteral("-i"), QStringLiteral("a.wav")});
  EXPECT_TRUE(info.out.endsWith(QStringLiteral("チャンク: bext 602, fmt  16, data 17640, LIST 12\n")))
      << info.out.toStdString();
}

TEST_F(CliTest, HelpAndVersion) {
  const TRun help = Run({QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0);
  // A sample of the help's words, among them the heading of its examples. The test that compares
  // the help with the option table covers the full set.
  for (const char* option : {"-o DIR", "-i", "--help", "--version", "例:"})
    EXPECT_TRUE(help.out.contains(QString::fromUtf8(option))) << option;
  const TRun version = Run({QStringLiteral("--version")});
  EXPECT_EQ(version.exitCode, 0);
  // The version is part of the expected text, so this line changes with every release of the
  // program.
  EXPECT_EQ(version.out, QStringLiteral("varnelo-cli 1.13\n"));
}

// A command line that has to be turned down before any work starts. The name becomes part of the
// test's name, so it takes letters and digits alone and has to be unique within its table.
struct UsageCase {
  // Without this operator googletest would print a failing parameter as raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const UsageCase& c) { return os << c.name; }
  const char* name;
  std::vector<const char*> args;
  // A part of the message that tells this fault from the others: mostly the option or, between
  // corner brackets, the word as the user typed it.
  const char16_t* complaint;
};

class CliUsageTest : public CliTest, public testing::WithParamInterface<UsageCase> {};

// Shared by two tables, Table and Forms. The valid a.wav is there so that the fault lies in the
// command line and not in a missing source; that nothing is printed or written shows that the
// whole line is judged before the first copy.
TEST_P(CliUsageTest, ExitsWithUsage) {
  MakeWave(QStringLiteral("a.wav"), 4410);
  QStringList args;
  for (const char* a : GetParam().args) args << QString::fromUtf8(a);
  const TRun r = Run(args);
  // 2 tells a wrong command line from a file that failed, which is 1. The usage text is expected
  // together with the complaint.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.err.contains(QStringLiteral("使い方: varnelo-cli"))) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QString::fromUtf16(GetParam().complaint))) << r.err.toStdString();
  EXPECT_EQ(r.out, QString());
  EXPECT_EQ(ListFiles(dir_.path()), std::vector<std::string>{"a.wav"});
}

// The bare number counts as one form of correction, so "-5" beside "--to" makes two, before or
// after the file. In the reversed sync, A=B,C=D is 0=1,1=0.5: the ratio is (0.5 - 1) / (1 - 0) =
// -0.5, which no file could satisfy.
INSTANTIATE_TEST_SUITE_P(
    Table, CliUsageTest,
    testing::Values(UsageCase{"NoArguments", {}, u"MS"},
                    UsageCase{"NoFile", {"250"}, u"WAV ファイル"},
                    UsageCase{"CorrectionNotANumber", {"12ms", "a.wav"}, u"「12ms」"},
                    UsageCase{"UnknownOption", {"-x", "250", "a.wav"}, u"「-x」"},
                    UsageCase{"OutputWithoutFolder", {"-o"}, u"-o"},
                    UsageCase{"OutputFolderMissing", {"-o", "nowhere", "250", "a.wav"}, u"「nowhere」"},
                    UsageCase{"InfoWithOutput", {"-i", "-o", ".", "a.wav"}, u"-i"},
                    UsageCase{"InfoWithoutFile", {"-i"}, u"WAV ファイル"},
                    UsageCase{"InfoWithPlain", {"-i", "--plain", "a.wav"}, u"--plain"},
                    // Any other word beginning with "-" is an option, wherever it stands.
                    UsageCase{"UnknownOptionAfterTheFile", {"250", "a.wav", "--dry"}, u"「--dry」"},
                    UsageCase{"FileNamedLikeAnOption", {"250", "-a.wav"}, u"「-a.wav」"},
                    UsageCase{"OutputTwice", {"-o", ".", "-o", ".", "250", "a.wav"}, u"「-o」"},
                    UsageCase{"PlanTwice", {"--plan", "250", "a.wav", "--plan"}, u"「--plan」"},
                    UsageCase{"SmoothBothWays", {"--smooth", "--smooth-separate", "5", "a.wav"}, u"--smooth-separate"},
                    UsageCase{"CorrectionAndForm", {"-5", "--to", "5", "a.wav"}, u"一つだけ"},
                    UsageCase{"FormAndCorrectionAfter", {"--to", "5", "a.wav", "-5"}, u"一つだけ"},
                    UsageCase{"TwoCorrections", {"-5", "a.wav", "-7"}, u"一つだけ"},
                    // A ratio of 0 or less in seconds is known before any file is read.
                    UsageCase{"SyncReversedInSeconds", {"--sync", "0=1,1=0.5", "a.wav"}, u"--sync"},
                    UsageCase{"InfoWithCorrection", {"-i", "a.wav", "-250"}, u"-i"},
                    UsageCase{"AlignAndAnotherForm", {"--align-to", "ref.mov", "--ppm", "3", "a.wav"}, u"一つだけ"},
                    UsageCase{"RefStreamWithoutAlign", {"--ref-stream", "1", "250", "a.wav"}, u"--ref-stream は --align-to"},
                    UsageCase{"AlignSeparateWithoutAlign", {"--align-separate", "--ppm", "3", "a.wav"}, u"--align-separate"},
                    UsageCase{"NoTimecodeGuessWithoutAlign", {"--no-timecode-guess", "250", "a.wav"}, u"--no-timecode-guess は --align-to"},
                    UsageCase{"SameCameraBeforeAnyCamera", {"--same-camera", "b.mov", "--align-to", "a.mov", "a.wav"},
                              u"--same-camera b.mov: そのカメラの --align-to の後"},
                    UsageCase{"RefStreamNegative", {"--align-to", "ref.mov", "--ref-stream", "-1", "a.wav"}, u"--ref-stream"},
                    // A timeline's form comes from its name, and it needs the copies placed.
                    UsageCase{"TimelineOfAnotherKind", {"--align-to", "ref.mov", "--timeline", "day.edl", "a.wav"}, u".otio"},
                    // Several forms in one run, but not one file twice.
                    UsageCase{"SameTimelineTwice",
                              {"--align-to", "ref.mov", "--timeline", "day.otio", "--timeline", "day.xml", "--timeline", "day.otio", "a.wav"},
                              u"--timeline day.otio が二度あります"},
                    UsageCase{"FcpxmlVersionUnknown", {"--align-to", "ref.mov", "--timeline", "day.fcpxml", "--fcpxml-version", "1.12", "a.wav"},
                              u"FCPXML の版 1.12 は書けません"},
                    UsageCase{"FcpxmlVersionWithoutFcpxml", {"--align-to", "ref.mov", "--timeline", "day.xml", "--fcpxml-version", "1.13", "a.wav"},
                              u"--fcpxml-version は .fcpxml の --timeline と共に使います"},
                    UsageCase{"TimelineWithoutAlign", {"--timeline", "day.xml", "--ppm", "3", "a.wav"}, u"--timeline は --align-to"},
                    UsageCase{"TimelineWithPlan", {"--plan", "--align-to", "ref.mov", "--timeline", "day.mlt", "a.wav"}, u"「--plan」と「--timeline」"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

// Options may stand before, between and after the files and the
// correction, as with every GNU program; after "--" every word is a file or
// the correction, and "./-name" names a file beginning with "-".
struct OrderCase {
  friend std::ostream& operator<<(std::ostream& os, const OrderCase& c) { return os << c.name; }
  const char* name;
  std::vector<const char*> args;
  // Files in the folder `out` are listed with "out/" before them. The order is by bytes, so
  // "-b.wav" comes before "a.wav", and "a (5ms).wav" too, since a space sorts before a dot.
  std::vector<std::string> files;  // in the folder afterwards, sorted
  // nullptr marks the case that prints a plan instead of a path.
  const char* out;                 // standard output
};

class CliOrderTest : public CliTest, public testing::WithParamInterface<OrderCase> {};

TEST_P(CliOrderTest, OptionsAnywhere) {
  const OrderCase& c = GetParam();
  MakeWave(QStringLiteral("a.wav"), 4410);
  MakeWave(QStringLiteral("-b.wav"), 4410);
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("out")));
  QStringList args;
  for (const char* a : c.args) args << QString::fromUtf8(a);
  const TRun r = Run(args);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The plan's case asks for -50 ms of a file at 44100 Hz; at 44 frames a millisecond that is a K
  // of -2200.
  if (c.out) EXPECT_EQ(r.out, QString::fromUtf8(c.out));
  else EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object().value("K").toInteger(), -2200) << r.out.toStdString();
  std::vector<std::string> files = ListFiles(dir_.path());
  for (const std::string& f : ListFiles(dir_.path() + QStringLiteral("/out"))) files.push_back("out/" + f);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, c.files);
}

// The ratio 1.001 turns 4410 frames into 4414.41, so the copy gains 4. The length 0.2 s is 8820
// frames, 4410 more than the file has.
INSTANTIATE_TEST_SUITE_P(
    Table, CliOrderTest,
    testing::Values(
        // nullptr: one line of JSON, and nothing written.
        OrderCase{"PlanAfterTheCorrection", {"-50", "--plan", "a.wav"}, {"-b.wav", "a.wav"}, nullptr},
        OrderCase{"OutputAfterTheFile", {"--frames", "1", "a.wav", "-o", "out"},
                  {"-b.wav", "a.wav", "out/a (+1 frame).wav"}, "out/a (+1 frame).wav\n"},
        OrderCase{"CorrectionAfterTheFile", {"a.wav", "-5"}, {"-b.wav", "a (-5ms).wav", "a.wav"}, "a (-5ms).wav\n"},
        OrderCase{"OutputBetween", {"5", "-o", "out", "a.wav"}, {"-b.wav", "a.wav", "out/a (5ms).wav"},
                  "out/a (5ms).wav\n"},
        OrderCase{"DashDashFile", {"5", "--", "-b.wav"}, {"-b (5ms).wav", "-b.wav", "a.wav"}, "-b (5ms).wav\n"},
        OrderCase{"DotSlashFile", {"5", "./-b.wav"}, {"-b (5ms).wav", "-b.wav", "a.wav"}, "./-b (5ms).wav\n"},
        OrderCase{"PlusOnEveryForm", {"--ratio", "+1.001", "a.wav"}, {"-b.wav", "a (+4 frames).wav", "a.wav"},
                  "a (+4 frames).wav\n"},
        OrderCase{"PlusOnTheLength", {"--to=+0.2", "a.wav"}, {"-b.wav", "a (+4410 frames).wav", "a.wav"},
                  "a (+4410 frames).wav\n"}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// The help names every option of the table, and no other.
TEST_F(CliTest, HelpListsTheOptionsOfTheTable) {
  const TRun help = Run({QStringLiteral("--help")});
  ASSERT_EQ(help.exitCode, 0);
  QStringList inHelp;
  // The lookbehind keeps a match from starting inside a word, so "--align-to" is taken whole and
  // its "-to" is not found as an option again. Negative numbers do not match, since a small letter
  // has to follow the hyphens.
  static const QRegularExpression option(QStringLiteral("(?<![\\w/-])(--?[a-z][a-z-]*)"));
  for (auto it = option.globalMatch(help.out); it.hasNext();) {
    const QString name = it.next().captured(1);
    if (!inHelp.contains(name)) inHelp << name;
  }
  QStringList inTable;
  // Names from the table are not thinned out as those from the help are, so a name entered twice
  // in the table fails the comparison.
  for (const TOptionRow& row : OptionTable()) inTable << QString::fromLatin1(row.Name);
  inHelp.sort();
  inTable.sort();
  EXPECT_EQ(inHelp, inTable);
}

// ---- Interrupts ------------------------------------------------------------------

// Whether process `pid` has `file` open.
bool HasOpen(qint64 pid, const QString& file) {
  // Linux shows each open descriptor of a process as a link in this folder. For a process that has
  // ended the folder is gone, the list is empty and the answer is false.
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  // System is needed for the links to pipes and sockets, whose targets are no paths. The targets
  // of files are absolute, so `file` has to be given as an absolute path.
  for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
    if (fd.symLinkTarget() == file) return true;
  return false;
}

struct TInterruptCase {
  const char* Name;
  int Signal;
  // What the run is doing when the signal comes; it selects the files made, the command line and
  // the way to see that the work has begun.
  enum TWhere { Copying, Loading, InTheTakePass } Where;
};

class CliInterruptTest : public CliTest, public testing::WithParamInterface<TInterruptCase> {};

// An interrupt while a copy is written, while a long load searches a file,
// or in the pass that reads every header first: the run ends by the signal
// (as the shell expects), says where, and leaves no file behind. Each
// signal is sent only once the run is seen at that work, never to a
// process that has already ended.
TEST_P(CliInterruptTest, EndsTheRunAndLeavesNoFile) {
  const TInterruptCase& c = GetParam();
  QStringList args;
  QString busyWith;  // the file the run holds open while at the work
  std::vector<std::string> files;
  if (c.Where == TInterruptCase::Copying) {
    // Big enough that the copy is still running when the signal arrives;
    // an earlier file of the copy's name stays as it was.
    TWaveFixture w;
    w.Data = Bytes(150u << 20, 0x11);
    WriteFile(Path(QStringLiteral("long.wav")), w.Build());
    WriteFile(Path(QStringLiteral("long (1ms).wav")), Bytes(10, 0x77));
    args = {QStringLiteral("1"), QStringLiteral("long.wav")};
    files = {"long (1ms).wav", "long.wav"};
  } else {
    // The search through 16 GiB keeps the run busy with this file. With -i that is the load
    // itself; with --smooth and two files it is the first pass over the headers, before any copy.
    busyWith = MakeSearchedFile(QStringLiteral("huge.wav"));
    MakeWave(QStringLiteral("b.wav"), 4410);
    args = c.Where == TInterruptCase::Loading ? QStringList{QStringLiteral("-i"), QStringLiteral("huge.wav")}
                                              : QStringList{QStringLiteral("--smooth"), QStringLiteral("5"), QStringLiteral("huge.wav"),
                                                            QStringLiteral("b.wav")};
    files = {"b.wav", "huge.wav"};
  }
  QProcess p;
  p.setWorkingDirectory(dir_.path());
  p.start(QStringLiteral(VARNELO_CLI), args);
  // The process has no id to look up in /proc until it has started.
  ASSERT_TRUE(p.waitForStarted());
  // A copy holds a file open in the folder beside its source (it has no
  // name until it is complete, so the folder listing cannot show it); a
  // load holds the file it searches.
  const auto busy = [&] {
    return c.Where == TInterruptCase::Copying ? testing_support::IsWritingInto(p.processId(), dir_.path(), Path(QStringLiteral("long.wav")))
                                              : HasOpen(p.processId(), busyWith);
  };
  // This has to end the test when it fails: Qt gives 0 as the id of a process that is gone, and
  // kill() with 0 signals the caller's whole process group, the test runner included.
  ASSERT_TRUE(testing_support::SeenAtWork(p, busy)) << "the run was not seen at its work, or has already ended";
  ::kill(static_cast<pid_t>(p.processId()), c.Signal);
  ASSERT_TRUE(p.waitForFinished(60000));
  const TRun r = Finish(p);
  // An ordinary exit with an error status would not do here: the run has to die of the signal
  // itself, which Qt reports as a crash.
  EXPECT_TRUE(r.crashed) << "ends by the signal: " << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(c.Where == TInterruptCase::Copying ? QStringLiteral("中断されました")
                                                                 : QStringLiteral("huge.wav: 中断されました")))
      << r.err.toStdString();
  // A copy's path is printed once the copy is complete, so an interrupted one prints nothing.
  EXPECT_EQ(r.out, QString());
  EXPECT_EQ(ListFiles(dir_.path()), files) << "no file copied, nor a temporary";
  if (c.Where == TInterruptCase::Copying) {
    EXPECT_EQ(ReadFile(Path(QStringLiteral("long (1ms).wav"))), Bytes(10, 0x77));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CliInterruptTest,
                         testing::Values(TInterruptCase{"CopyOnSigint", SIGINT, TInterruptCase::Copying},
                                         TInterruptCase{"CopyOnSigterm", SIGTERM, TInterruptCase::Copying},
                                         TInterruptCase{"LongLoad", SIGINT, TInterruptCase::Loading},
                                         TInterruptCase{"TakePass", SIGINT, TInterruptCase::InTheTakePass}),
                         [](const testing::TestParamInfo<TInterruptCase>& info) { return info.param.Name; });

// ---- Names are bytes ----------------------------------------------------------

class CliLocaleTest : public CliTest, public testing::WithParamInterface<const char*> {};

TEST_P(CliLocaleTest, NamesAreKeptByteForByte) {
  const QString lang = QString::fromLatin1(GetParam());
  // 0xE9 alone and 0xFF are not valid UTF-8, while the third name is. The files begin at frames 0,
  // 7, 9 and 3, so a copy made from the wrong one shows in its bytes.
  const QByteArray latin = MakeWaveBytes("caf\xe9.wav", 4410);
  const QByteArray ff = MakeWaveBytes("\xff.wav", 4410, 7);
  const QByteArray japanese = MakeWaveBytes("\xe3\x83\x86\xe3\x82\xa4\xe3\x82\xaf.wav", 4410, 9);
  // What a name mangled to text would name instead.
  const QByteArray decoy = MakeWaveBytes("caf\xef\xbf\xbd.wav", 4410, 3);
  const Bytes decoyBefore = ReadBytesNamed(decoy);

  const TRawRun r = RunRaw(QStringLiteral("5 $'caf\\xe9.wav' $'\\xff.wav' テイク.wav"), lang);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The paths of copies go to standard output as raw bytes, so another program can use them. The
  // information and error texts further down show the byte as \xE9 instead.
  EXPECT_EQ(r.out, QByteArray("caf\xe9 (5ms).wav\n\xff (5ms).wav\n") + QStringLiteral("テイク (5ms).wav\n").toUtf8());
  const QByteArray folder = dir_.path().toUtf8() + '/';
  EXPECT_EQ(ReadBytesNamed(folder + "caf\xe9 (5ms).wav"), CoreCopy(platform::TPath::FromBytes(latin), 5));
  EXPECT_EQ(ReadBytesNamed(folder + "\xff (5ms).wav"), CoreCopy(platform::TPath::FromBytes(ff), 5));
  EXPECT_EQ(ReadBytesNamed(folder + QStringLiteral("テイク (5ms).wav").toUtf8()),
            CoreCopy(platform::TPath::FromBytes(japanese), 5));
  EXPECT_EQ(ReadBytesNamed(decoy), decoyBefore);
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("caf\uFFFD (5ms).wav"))));

  const TRawRun info = RunRaw(QStringLiteral("-i $'caf\\xe9.wav'"), lang);
  EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
  EXPECT_TRUE(info.out.startsWith("caf\\xE9.wav\n")) << info.out.toStdString();
  const TRawRun missing = RunRaw(QStringLiteral("5 $'no\\xe9.wav'"), lang);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.startsWith("varnelo-cli: no\\xE9.wav: ")) << missing.err.toStdString();
  testing_support::RemoveFilesIn(dir_.path());  // Qt cannot name them to remove them
}

INSTANTIATE_TEST_SUITE_P(Locales, CliLocaleTest, testing::Values("C", "C.UTF-8"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // Test names may not hold a dot or a hyphen, so "C.UTF-8" is renamed;
                           // the second character tells it from plain "C".
                           return std::string(info.param[0] == 'C' && info.param[1] == 0 ? "C" : "CUtf8");
                         });

TEST_F(CliTest, SameOutputTwiceInOneRunIsRefused) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("d1")));
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("d2")));
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("out")));
  // The two sources share a file name but not a length, 44100 against 22050 frames, so the last
  // check would notice if the second had replaced the first one's copy.
  const QString first = MakeWave(QStringLiteral("d1/t.wav"), 44100);
  MakeWave(QStringLiteral("d2/t.wav"), 22050);
  const TRun r = Run({QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("-250"),
                      QStringLiteral("d1/t.wav"), QStringLiteral("d2/t.wav")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, QStringLiteral("out/t (-250ms).wav\n"));
  EXPECT_TRUE(r.err.startsWith(QStringLiteral("varnelo-cli: d2/t.wav: "))) << r.err.toStdString();
  // The refusal names the earlier source whose copy already has that path.
  EXPECT_TRUE(r.err.contains(QStringLiteral("「d1/t.wav」"))) << r.err.toStdString();
  EXPECT_EQ(ReadFile(Path(QStringLiteral("out/t (-250ms).wav"))), CoreCopy(first, -250));
}

// ---- Sources that are no regular files, disks that fail late -------------------

struct NotRegularSourceCase {
  friend std::ostream& operator<<(std::ostream& os, const NotRegularSourceCase& c) { return os << c.name; }
  const char* name;
  const char* source;  // relative to the test's folder
  const char16_t* kind;
};

class CliNotRegularTest : public CliTest, public testing::WithParamInterface<NotRegularSourceCase> {};

// Opening a named pipe without a writer waits, and /dev/zero has no end, so a run that tried to
// read these would reach the 60-second limit. The kind is expected in the message, not a general
// system error.
TEST_P(CliNotRegularTest, IsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(Path(QStringLiteral("f.wav")).toUtf8().constData(), 0600), 0);
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder.wav")));
  const QString source = QString::fromUtf8(GetParam().source);
  const TRun r = Run({QStringLiteral("5"), source});  // stdin is a pipe here
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.startsWith(QStringLiteral("varnelo-cli: ") + source + QStringLiteral(": "))) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QString::fromUtf16(GetParam().kind))) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains(QStringLiteral("Unknown error"))) << r.err.toStdString();
  EXPECT_EQ(r.out, QString());
}

// /dev/stdin is whatever the run was given as standard input. Run gives it a pipe, hence the same
// word as for the named pipe.
INSTANTIATE_TEST_SUITE_P(
    Table, CliNotRegularTest,
    testing::Values(NotRegularSourceCase{"Fifo", "f.wav", u"名前付きパイプ"},
                    NotRegularSourceCase{"Folder", "folder.wav", u"フォルダ"},
                    NotRegularSourceCase{"DevZero", "/dev/zero", u"デバイス"},
                    NotRegularSourceCase{"DevUrandom", "/dev/urandom", u"デバイス"},
                    NotRegularSourceCase{"DevStdin", "/dev/stdin", u"名前付きパイプ"}),
    [](const testing::TestParamInfo<NotRegularSourceCase>& info) { return info.param.name; });

TEST_F(CliTest, FailedFlushIsAFailure) {
  testing_support::TThinVolume volume;
  // A system where the volume cannot be set up skips the test and prints the reason.
  if (!volume.IsReady()) GTEST_SKIP() << volume.WhyNot().toStdString();
  TWaveFixture w;
  w.Data = Bytes(30u << 20, 0x11);
  const QString source = Path(QStringLiteral("big.wav"));
  WriteFile(source, w.Build());
  const TRun r = Run({QStringLiteral("-o"), volume.Folder(), QStringLiteral("5"), source});
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  // A copy whose flush fails counts as not made: its path is not printed, and nothing of it stays
  // on the volume.
  EXPECT_EQ(r.out, QString());
  EXPECT_TRUE(r.err.contains(volume.Folder() + QStringLiteral("/big (5ms).wav"))) << r.err.toStdString();
  EXPECT_TRUE(ListFiles(volume.Folder()).empty());
}

// ---- Corrections in every form the help offers ----------------------------------

struct HexCase {
  friend std::ostream& operator<<(std::ostream& os, const HexCase& c) { return os << c.name; }
  const char* name;
  const char* word;
  const char16_t* output;
};

class CliHexTest : public CliTest, public testing::WithParamInterface<HexCase> {};

// After the minus, "$", "x" and "0x" introduce hexadecimal digits: -$A is -10, -x10 and -0x10 are
// -16. A bare "-x" has no digits and is refused as an unknown option.
TEST_P(CliHexTest, NegativeHexadecimalIsACorrection) {
  MakeWave(QStringLiteral("a.wav"), 44100);
  const TRun r = Run({QString::fromUtf8(GetParam().word), QStringLiteral("a.wav")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, QString::fromUtf16(GetParam().output) + u'\n');
}

INSTANTIATE_TEST_SUITE_P(Table, CliHexTest,
                         testing::Values(HexCase{"Dollar", "-$A", u"a (-10ms).wav"},
                                         HexCase{"X", "-x10", u"a (-16ms).wav"},
                                         HexCase{"ZeroX", "-0x10", u"a (-16ms).wav"},
                                         HexCase{"Decimal", "-7", u"a (-7ms).wav"}),
                         [](const testing::TestParamInfo<HexCase>& info) { return info.param.name; });

// ---- Corrections as lengths, ratios, sync points and frames ----------------------

// One second at 48 kHz, 16-bit stereo, with a bext chunk (its fixed
// fields, then a line of coding history) before the format and a LIST
// chunk after the data.
QString MakeSecondAt48k(const QString& path) {
  TWaveFixture w;
  w.SampleRate = 48000;
  // 48000 frames of 4 bytes a second; it has to follow the sample rate set above.
  w.ByteRate = 192000;
  Bytes bext(602, 0);
  const std::string history = "A=PCM,F=48000,W=16,M=stereo,T=recorder\r\n";
  bext.insert(bext.end(), history.begin(), history.end());
  w.BeforeFmt = {{"bext", bext}};
  w.Data = NumberedFrames(48000, 4);
  w.AfterData = {{"LIST", Bytes(12, 'i')}};
  WriteFile(path, w.Build());
  return path;
}

struct FormCase {
  friend std::ostream& operator<<(std::ostream& os, const FormCase& c) { return os << c.name; }
  const char* name;
  std::vector<const char*> form;
  const char* output;
  std::int64_t k;
  // The part before the colon is also the label that the core is given for the expected copy.
  const char* history;  // the copy's line of coding history after "T=varnelo "
};

class CliFormTest : public CliTest, public testing::WithParamInterface<FormCase> {};

// Each form asks for 1.05 s, 50 400 frames: 2400 more.
TEST_P(CliFormTest, GivesTheExactChangeAndNamesIt) {
  const FormCase& c = GetParam();
  MakeSecondAt48k(Path(QStringLiteral("a.wav")));
  // --like goes by duration, not by frames: 46305 / 44100 is 1.05 s, which is 50400 frames at 48
  // kHz.
  TWaveFixture other;  // 1.05 s at 44.1 kHz
  other.Data = NumberedFrames(46305, 4);
  WriteFile(Path(QStringLiteral("other.wav")), other.Build());
  QStringList args;
  for (const char* a : c.form) args << QString::fromUtf8(a);
  const TRun r = Run(args + QStringList{QStringLiteral("a.wav")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, QString::fromUtf8(c.output) + u'\n');
  const wave::TWaveInfo info = wave::ReadWaveInfo(Path(QStringLiteral("a.wav")));
  QTemporaryDir core;
  const QString expected = core.filePath(QStringLiteral("core.wav"));
  const std::string history = std::string(c.history);
  // Cuts "+2400 frames: 2400 frames repeated" at the colon and passes "+2400 frames"; the core
  // adds the rest of the line itself.
  wave::WriteCorrectedWave(info, Path(QStringLiteral("a.wav")), expected, wave::PlanFrames(info, c.k),
                           QByteArray::fromStdString(history.substr(0, history.find(':'))));
  const Bytes copy = ReadFile(Path(QString::fromUtf8(c.output)));
  const std::string text(copy.begin(), copy.end());
  // The new line has to follow the recorder's directly, so the old history is kept and added to.
  EXPECT_NE(text.find("T=recorder\r\nA=PCM,F=48000,W=16,M=stereo,T=varnelo " + history + "\r\n"), std::string::npos);
  const testing_support::TFoundChunk data = testing_support::FindChunk(copy, "data");
  EXPECT_EQ(data.Size, (48000 + c.k) * 4);
  EXPECT_EQ(copy, ReadFile(expected));
}

// 48000 × 21/20, a change of 50000 parts per million and a sync slope of 1.05 all give 50400
// frames. The millisecond form reaches the same 2400 as 50 × 48 but keeps its own file name and
// history text.
INSTANTIATE_TEST_SUITE_P(
    Table, CliFormTest,
    testing::Values(
        FormCase{"Frames", {"--frames", "2400"}, "a (+2400 frames).wav", 2400, "+2400 frames: 2400 frames repeated"},
        FormCase{"FramesWithEquals", {"--frames=-1"}, "a (-1 frame).wav", -1, "-1 frame: 1 frame left out"},
        FormCase{"OneFrame", {"--frames", "+1"}, "a (+1 frame).wav", 1, "+1 frame: 1 frame repeated"},
        FormCase{"To", {"--to", "1.05"}, "a (+2400 frames).wav", 2400, "+2400 frames: 2400 frames repeated"},
        FormCase{"ToFrames", {"--to=50400f"}, "a (+2400 frames).wav", 2400, "+2400 frames: 2400 frames repeated"},
        FormCase{"Like", {"--like", "other.wav"}, "a (+2400 frames).wav", 2400, "+2400 frames: 2400 frames repeated"},
        FormCase{"Ratio", {"--ratio", "21/20"}, "a (+2400 frames).wav", 2400, "+2400 frames: 2400 frames repeated"},
        FormCase{"Ppm", {"--ppm", "50000"}, "a (+2400 frames).wav", 2400, "+2400 frames: 2400 frames repeated"},
        FormCase{"Sync", {"--sync", "0=0,1=1.05"}, "a (+2400 frames).wav", 2400, "+2400 frames: 2400 frames repeated"},
        FormCase{"Milliseconds", {"50"}, "a (50ms).wav", 2400, "+50 ms: 2400 frames repeated"}),
    [](const testing::TestParamInfo<FormCase>& info) { return info.param.name; });

TEST_F(CliTest, FileAlreadyOfTheTargetLengthGetsNoCopy) {
  MakeSecondAt48k(Path(QStringLiteral("a.wav")));
  // 0:01 is one second, the 48000 frames the file already has. Nothing to do is a success with a
  // note on standard error.
  for (const QStringList& form : {QStringList{QStringLiteral("--frames"), QStringLiteral("0")},
                                  QStringList{QStringLiteral("--to"), QStringLiteral("0:01")}}) {
    const TRun r = Run(form + QStringList{QStringLiteral("a.wav")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("varnelo-cli: a.wav: "))) << r.err.toStdString();
    EXPECT_EQ(ListFiles(dir_.path()), std::vector<std::string>{"a.wav"});
  }
}

TEST_F(CliTest, SyncPrintsTheOffsetThatRemains) {
  MakeSecondAt48k(Path(QStringLiteral("a.wav")));
  // The slope is (1.1 - 0.6) / (1 - 0.5) = 1, and the offset at A is 0.6 - 0.5.
  const TRun r = Run({QStringLiteral("--sync"), QStringLiteral("0.5=0.6,1=1.1"), QStringLiteral("a.wav")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // A ratio of 1: nothing to change, and all of the 0.1 s stays at A.
  EXPECT_EQ(r.out, QString());
  EXPECT_TRUE(r.err.contains(QStringLiteral("varnelo-cli: a.wav: offset at A: +0.100000 s\n"))) << r.err.toStdString();
}

// Changes past the file or past 64 bits are the file's failure, exit 1,
// never a wrapped count or a copy.
TEST_F(CliTest, HugeChangesFailWithoutACopy) {
  MakeSecondAt48k(Path(QStringLiteral("a.wav")));
  // The first count is the largest signed 64-bit number, so adding it to 48000 would overflow; the
  // second does not fit in 64 bits at all. The last two would leave a copy of no frames.
  for (const QStringList& form :
       {QStringList{QStringLiteral("--frames"), QStringLiteral("9223372036854775807")},
        QStringList{QStringLiteral("--frames"), QStringLiteral("-99999999999999999999")},
        QStringList{QStringLiteral("--ratio"), QStringLiteral("379981184767579685.576675443558300423")},
        QStringList{QStringLiteral("--ppm"), QStringLiteral("114845059574281334.999441014506108217")},
        QStringList{QStringLiteral("--to"), QStringLiteral("0")}, QStringList{QStringLiteral("--frames"), QStringLiteral("-48000")}}) {
    const TRun r = Run(form + QStringList{QStringLiteral("a.wav")});
    EXPECT_EQ(r.exitCode, 1) << form.join(u' ').toStdString() << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("varnelo-cli: a.wav: "))) << r.err.toStdString();
    EXPECT_EQ(ListFiles(dir_.path()), std::vector<std::string>{"a.wav"}) << form.join(u' ').toStdString();
  }
}

TEST_F(CliTest, FrameChangePastTheFileIsThatFilesFailure) {
  MakeSecondAt48k(Path(QStringLiteral("a.wav")));
  MakeWave(QStringLiteral("long.wav"), 441000);
  // 100000 frames cannot be taken from the 48000 of a.wav, but long.wav has 441000 and is still
  // copied after the failure.
  const TRun r = Run({QStringLiteral("--frames"), QStringLiteral("-100000"), QStringLiteral("a.wav"),
                      QStringLiteral("long.wav")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, QStringLiteral("long (-100000 frames).wav\n"));
  EXPECT_TRUE(r.err.startsWith(QStringLiteral("varnelo-cli: a.wav: "))) << r.err.toStdString();
}

// -1000000 parts per million is a ratio of 0, and equal audio times would divide by zero. A bad
// --like file belongs to the command line, so it gives 2 and not the 1 of a bad source.
INSTANTIATE_TEST_SUITE_P(
    Forms, CliUsageTest,
    testing::Values(UsageCase{"TwoForms", {"--frames", "1", "--ppm", "2", "a.wav"}, u"一つだけ"},
                    UsageCase{"SameFormTwice", {"--frames", "1", "--frames=2", "a.wav"}, u"一つだけ"},
                    UsageCase{"FormWithoutValue", {"--to"}, u"--to"},
                    UsageCase{"RatioZero", {"--ratio", "0", "a.wav"}, u"--ratio"},
                    UsageCase{"RatioNotANumber", {"--ratio", "fast", "a.wav"}, u"「fast」"},
                    UsageCase{"PpmAtMinusAMillion", {"--ppm", "-1000000", "a.wav"}, u"--ppm"},
                    UsageCase{"SyncSameAudioTimes", {"--sync", "1=1,1=2", "a.wav"}, u"--sync"},
                    UsageCase{"SyncMalformed", {"--sync", "1=1", "a.wav"}, u"A=B,C=D"},
                    UsageCase{"MalformedDuration", {"--to", "1:75:00", "a.wav"}, u"「1:75:00」"},
                    UsageCase{"LikeMissingFile", {"--like", "none.wav", "a.wav"}, u"none.wav"},
                    UsageCase{"LikeNotAWave", {"--like", "/etc/passwd", "a.wav"}, u"--like"},
                    UsageCase{"FramesNotANumber", {"--frames", "1.5", "a.wav"}, u"「1.5」"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

// --plan says exactly what a real run then does.
TEST_F(CliTest, PlanMatchesTheRealRun) {
  MakeSecondAt48k(Path(QStringLiteral("a.wav")));
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("out")));
  const QStringList args{QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("--sync"),
                         QStringLiteral("0=0,1=1.05"), QStringLiteral("a.wav")};
  const TRun plan = Run(QStringList{QStringLiteral("--plan")} + args);
  EXPECT_EQ(plan.exitCode, 0) << plan.err.toStdString();
  EXPECT_EQ(ListFiles(Path(QStringLiteral("out"))), std::vector<std::string>{}) << "a plan writes nothing";
  const QStringList lines = plan.out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1);
  QJsonParseError error;
  const QJsonObject o = QJsonDocument::fromJson(lines[0].toUtf8(), &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[0].toStdString();
  // QJsonObject returns its keys sorted, capitals first, so this fixes the set of keys and not the
  // order in the text.
  EXPECT_EQ(o.keys(), (QStringList{"K", "S", "change_seconds", "chunks", "edits_per_second", "frames_after",
                                   "frames_before", "offset_seconds", "output", "placement", "rate", "source"}));
  EXPECT_EQ(o.value("placement").toString(), QStringLiteral("even"));
  EXPECT_EQ(o.value("source").toString(), QStringLiteral("a.wav"));
  EXPECT_EQ(o.value("rate").toInt(), 48000);
  EXPECT_EQ(o.value("frames_before").toInt(), 48000);
  EXPECT_EQ(o.value("frames_after").toInt(), 50400);
  EXPECT_EQ(o.value("K").toInt(), 2400);
  // One edit for every 20 source frames: 48000 / 2400.
  EXPECT_EQ(o.value("S").toInt(), 20);
  EXPECT_DOUBLE_EQ(o.value("edits_per_second").toDouble(), 2400.0);
  // The change is an exact fraction in lowest terms, 2400/48000, written as a string so that no
  // rounding enters.
  EXPECT_EQ(o.value("change_seconds").toString(), QStringLiteral("1/20"));
  EXPECT_DOUBLE_EQ(o.value("offset_seconds").toDouble(), 0.0);
  const QJsonArray chunks = o.value("chunks").toArray();
  ASSERT_EQ(chunks.size(), 2);
  // A rebuilt bext (one more line of history) is "kept" to the user.
  EXPECT_EQ(chunks[0].toObject(), (QJsonObject{{"id", "bext"}, {"action", "kept"}}));
  EXPECT_EQ(chunks[1].toObject(), (QJsonObject{{"id", "LIST"}, {"action", "kept"}}));

  const TRun real = Run(args);
  EXPECT_EQ(real.exitCode, 0) << real.err.toStdString();
  EXPECT_EQ(real.out, o.value("output").toString() + u'\n');
  const Bytes copy = ReadFile(Path(o.value("output").toString()));
  // The data size stands at byte 40 although the source has bext first: the copy begins with the
  // plain 44-byte header.
  EXPECT_EQ(testing_support::U32At(copy, 40), 50400u * 4);

  // A file already of the target length: K 0, no output; the millisecond form plans too.
  const TRun none = Run({QStringLiteral("--plan"), QStringLiteral("--frames"), QStringLiteral("0"), QStringLiteral("a.wav")});
  const QJsonObject zero = QJsonDocument::fromJson(none.out.toUtf8()).object();
  EXPECT_EQ(zero.value("K").toInt(), 0);
  // A missing key would be undefined rather than null, so the key has to be present.
  EXPECT_TRUE(zero.value("output").isNull());
  const TRun ms = Run({QStringLiteral("--plan"), QStringLiteral("-10"), QStringLiteral("a.wav")});
  const QJsonObject shorter = QJsonDocument::fromJson(ms.out.toUtf8()).object();
  EXPECT_EQ(shorter.value("K").toInt(), -480);
  EXPECT_EQ(shorter.value("output").toString(), QStringLiteral("a (-10ms).wav"));
  EXPECT_EQ(shorter.value("change_seconds").toString(), QStringLiteral("-1/100"));
  EXPECT_EQ(ListFiles(dir_.path()), std::vector<std::string>{"a.wav"});
}

}  // namespace

// ---- Smooth placement ---------------------------------------------------------

namespace {

// A wave file of NumberedNoise in the fixture's default format, or with
// another format tag.
void WriteNumberedNoise(const QString& path, std::uint64_t frames, std::uint32_t seed, std::uint16_t formatTag = 1) {
  TWaveFixture w;
  // Changes the tag alone; the rest of the header and the samples stay as they are.
  w.FormatTag = formatTag;
  w.Data = testing_support::NumberedNoise(frames, seed);
  WriteFile(path, w.Build());
}

using testing_support::NumberedNoiseOrigins;

}  // namespace

TEST_F(CliTest, SmoothKeepsTheTracksOfOneTakeAligned) {
  const QString t1 = Path(QStringLiteral("t1.wav"));
  const QString t2 = Path(QStringLiteral("t2.wav"));
  WriteNumberedNoise(t1, 20000, 7);
  WriteNumberedNoise(t2, 20000, 8);
  const QString o1 = Path(QStringLiteral("t1 (+37 frames).wav"));
  const QString o2 = Path(QStringLiteral("t2 (+37 frames).wav"));

  const TRun together = Run({QStringLiteral("--smooth"), QStringLiteral("--frames"), QStringLiteral("37"), t1, t2});
  ASSERT_EQ(together.exitCode, 0) << together.err.toStdString();
  EXPECT_EQ(together.out, o1 + u'\n' + o2 + u'\n') << "named as the even copies are";
  // Taken now because the runs below write copies of the same names over these.
  const auto aligned1 = NumberedNoiseOrigins(ReadFile(o1));
  EXPECT_EQ(aligned1, NumberedNoiseOrigins(ReadFile(o2))) << "one set of edit frames for the take";

  const TRun separate =
      Run({QStringLiteral("--smooth-separate"), QStringLiteral("--frames"), QStringLiteral("37"), t1, t2});
  ASSERT_EQ(separate.exitCode, 0) << separate.err.toStdString();
  // The two files have different noise, so placing each by its own gives different edit frames.
  EXPECT_NE(NumberedNoiseOrigins(ReadFile(o1)), NumberedNoiseOrigins(ReadFile(o2))) << "each file placed on its own noise";

  const TRun even = Run({QStringLiteral("--frames"), QStringLiteral("37"), t1});
  ASSERT_EQ(even.exitCode, 0) << even.err.toStdString();
  EXPECT_NE(NumberedNoiseOrigins(ReadFile(o1)), aligned1) << "the default keeps the even frames";
  EXPECT_EQ(ReadFile(o1), [&] {
    const wave::TWaveInfo info = wave::ReadWaveInfo(t1);
    const QString core = Path(QStringLiteral("core.wav"));
    wave::WriteCorrectedWave(info, t1, core, wave::PlanFrames(info, 37), "+37 frames");
    return ReadFile(core);
  }());
}

TEST_F(CliTest, PlanTellsThePlacement) {
  // A null option stands for a run without --smooth. The file is rewritten for each case under one
  // name.
  const struct {
    const char* option;
    std::uint16_t formatTag;
    const char* placement;
  } cases[] = {
      {"--smooth", 1, "smooth"},
      {"--smooth=2", 1, "smooth"},
      {"--smooth=24f", 1, "smooth"},
      {nullptr, 1, "even"},
      {"--smooth", 6, "even"},  // A-law: its samples are not decoded
  };
  for (const auto& c : cases) {
    WriteNumberedNoise(Path(QStringLiteral("a.wav")), 1000, 1, c.formatTag);
    QStringList args{QStringLiteral("--plan"), QStringLiteral("--frames"), QStringLiteral("5"),
                     QStringLiteral("a.wav")};
    if (c.option) args.prepend(QString::fromLatin1(c.option));
    const TRun r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o.value("placement").toString(), QString::fromLatin1(c.placement)) << (c.option ? c.option : "none");
  }
  const TRun bad = Run({QStringLiteral("--smooth=x"), QStringLiteral("5"), QStringLiteral("a.wav")});
  EXPECT_EQ(bad.exitCode, 2);
}

// A track whose samples are not decoded still takes its take's smooth
// frames, and --plan says so; --smooth-separate leaves it even.
TEST_F(CliTest, PlanTellsTheTakesPlacementForEveryTrack) {
  WriteNumberedNoise(Path(QStringLiteral("pcm.wav")), 1000, 1, 1);
  WriteNumberedNoise(Path(QStringLiteral("alaw.wav")), 1000, 2, 6);
  // The A-law file is given second, so its plan is the second line. Together with the PCM track it
  // is smooth; on its own it falls back to even.
  for (const auto& [option, placement] : {std::pair{"--smooth", "smooth"}, std::pair{"--smooth-separate", "even"}}) {
    const TRun r = Run({QString::fromLatin1(option), QStringLiteral("--plan"), QStringLiteral("--frames"),
                        QStringLiteral("5"), QStringLiteral("pcm.wav"), QStringLiteral("alaw.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(lines[1].toUtf8()).object().value("placement").toString(),
              QString::fromLatin1(placement))
        << option;
  }
}
