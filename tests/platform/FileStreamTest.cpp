// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "tests/FileSizeLimit.h"
#include "tests/ThinVolume.h"
#include "tests/WaveFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include "tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::TFileStream;
using testing_support::Bytes;
using testing_support::ListFiles;
using testing_support::ReadFile;
using testing_support::WriteFile;
using Mode = TFileStream::Mode;

// Each test gets a fresh folder of its own, which QTemporaryDir removes with its contents when the
// fixture goes. A listing of it therefore shows only what the test made or what a stream left
// behind.
class FileStreamTest : public testing::Test {
protected:
  QString PathOf(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(FileStreamTest, OpenErrorNamesThePathAndReason) {
  const QString path = PathOf(QStringLiteral("missing.wav"));
  try {
    TFileStream s(path, Mode::OpenRead);
    FAIL() << "opened a missing file";
  } catch (const platform::EFOpenError& e) {
    EXPECT_EQ(e.Path(), platform::TPath(path));
    EXPECT_EQ(e.Reason().Kind, platform::TFileReason::TKind::System);
    // ENOENT has to reach the caller as the system gave it, beside the Kind that says the reason
    // is a system error.
    EXPECT_EQ(e.Reason().Errno, ENOENT);
    EXPECT_TRUE(e.Message().contains(path)) << e.what();
  }
}

TEST_F(FileStreamTest, CreateErrorNamesThePath) {
  // The parent folder is never made, so the constructor itself has to fail; nothing is written in
  // this test.
  const QString path = PathOf(QStringLiteral("no-such-folder/out.wav"));
  try {
    TFileStream s(path, Mode::Create);
    FAIL() << "created a file in a missing folder";
  } catch (const platform::EFCreateError& e) {
    EXPECT_TRUE(e.Message().contains(path)) << e.what();
  }
}

TEST_F(FileStreamTest, CommitReplacesAnEarlierFile) {
  const QString path = PathOf(QStringLiteral("out.wav"));
  WriteFile(path, Bytes(100, 0x11));
  {
    // The block ends the stream before the folder is listed, so a temporary that outlived the
    // stream would show up as a second name.
    TFileStream s(path, Mode::Create);
    s.Write("new", 3);
    s.Commit();
  }
  // Three bytes take the place of a hundred: a tail of 0x11 here would mean the earlier file was
  // written over in place and not replaced.
  EXPECT_EQ(ReadFile(path), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(ListFiles(dir_.path()), std::vector<std::string>{"out.wav"});
}

TEST_F(FileStreamTest, UncommittedStreamLeavesNoFileAndKeepsTheEarlierOne) {
  const QString fresh = PathOf(QStringLiteral("fresh.wav"));
  const QString earlier = PathOf(QStringLiteral("earlier.wav"));
  WriteFile(earlier, Bytes(100, 0x11));
  {
    // Neither stream is committed, so the end of the block has to throw both away. One name is new
    // and the other has an earlier file, which must come through with all its 100 bytes.
    TFileStream a(fresh, Mode::Create);
    TFileStream b(earlier, Mode::Create);
    a.Write("partial", 7);
    b.Write("partial", 7);
  }
  EXPECT_EQ(ListFiles(dir_.path()), std::vector<std::string>{"earlier.wav"});
  EXPECT_EQ(ReadFile(earlier), Bytes(100, 0x11));
}

TEST_F(FileStreamTest, WriteThatCannotWriteEverythingRaises) {
  const QString path = PathOf(QStringLiteral("full.wav"));
  // The outcome comes back as a number, not as an assertion inside the callback: 0 for the right
  // error, 1 if the write passed, 2 if the message does not name the path.
  const int result = testing_support::RunWithFileSizeLimit(4096, [&] {
    TFileStream s(path, Mode::Create);
    // 10000 bytes do not fit under the limit of 4096, so the system may take the first part and
    // refuse the rest. A write that is only partly done must raise as well.
    const Bytes block(10000, 0x22);
    try {
      s.Write(block.data(), static_cast<std::int64_t>(block.size()));
    } catch (const platform::EWriteError& e) {
      return e.Message().contains(path) ? 0 : 2;
    }
    return 1;
  });
  EXPECT_EQ(result, 0) << "1: the write passed, 2: the message lacks the path";
  EXPECT_TRUE(ListFiles(dir_.path()).empty());
}

TEST_F(FileStreamTest, ReadsAtPositionsPastFourGiB) {
  // A sparse file: only its last bytes take space.
  const QString path = PathOf(QStringLiteral("big.bin"));
  // This is 5368709123. The tail starts at 5368709119, which cut to 32 bits would be 1073741823, a
  // place in the hole where zeros are read. The cast comes before the shift because 5 << 30 does
  // not fit in an int.
  const std::int64_t end = (std::int64_t{5} << 30) + 3;
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Seeking past the end of the empty file and then writing leaves a hole in front, and the four
    // bytes finish exactly at the intended size.
    ASSERT_TRUE(f.seek(end - 4));
    ASSERT_EQ(f.write("tail", 4), 4);
  }
  TFileStream s(path, Mode::OpenRead);
  EXPECT_EQ(s.Size(), end);
  // Eight zeroed bytes: the four that are read are followed by a zero, which the string comparison
  // below needs.
  char got[8] = {};
  s.Seek(end - 4);
  EXPECT_EQ(s.Read(got, sizeof got), 4) << "a read at the end returns what is there";
  EXPECT_STREQ(got, "tail");
  // The read before this moved the position to the end, so it is set back. Read returns a short
  // count, while ReadBuffer must deliver all eight bytes asked for or raise, and only four are
  // there.
  s.Seek(end - 4);
  EXPECT_THROW(s.ReadBuffer(got, sizeof got), platform::EReadError);
}

// ---- Outputs: the flush decides, links and the source are never written --

TEST(ThinVolumeTest, FlushThatFailsLeavesNoFile) {
  testing_support::TThinVolume volume;
  // Where the volume cannot be set up, the test is skipped with the reason and does not fail.
  if (!volume.IsReady()) GTEST_SKIP() << volume.WhyNot().toStdString();
  const QString path = volume.Folder() + QStringLiteral("/copy.wav");
  const Bytes block(1 << 20, 0x5A);
  try {
    TFileStream s(path, Mode::Create);
    // 30 MiB: the file system takes it all into its cache, the 8 MiB behind it cannot.
    for (int i = 0; i < 30; ++i) s.Write(block.data(), static_cast<std::int64_t>(block.size()));
    // The error may come from a Write or from here, and the handler takes both. What must not
    // happen is that Commit returns normally with data that never reached the volume.
    s.Commit();
    FAIL() << "a copy whose flush failed was committed";
  } catch (const platform::EWriteError& e) {
    EXPECT_TRUE(e.Message().contains(path)) << e.what();
  }
  // The stream was destroyed while the exception left the try block, so by now its temporary must
  // be gone too.
  EXPECT_TRUE(ListFiles(volume.Folder()).empty());
}

struct ProtectedNameCase {
  // Without this, GoogleTest would print a failing parameter as raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const ProtectedNameCase& c) { return os << c.name; }
  const char* name;
  // Makes the output name `out` in `dir`, beside the file `source`.
  std::function<void(const QString& dir, const QString& source, const QString& out)> make;
  platform::TFileReason::TKind reason;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in testing::Test a second
// time, beside the one FileStreamTest already has.
class ProtectedNameTest : public FileStreamTest, public testing::WithParamInterface<ProtectedNameCase> {};

TEST_P(ProtectedNameTest, IsRefusedAndLeftAsItWas) {
  const QString source = PathOf(QStringLiteral("a.wav"));
  const QString out = PathOf(QStringLiteral("a (5ms).wav"));
  WriteFile(source, Bytes(100, 0x11));
  // An ASSERT that fails inside make returns from make only; the failure is recorded, but the rest
  // of this test still runs.
  GetParam().make(dir_.path(), source, out);
  // Listed after make, so the prepared links are part of the expected state. An equal listing at
  // the end shows that no link was removed and no temporary stayed.
  const auto before = ListFiles(dir_.path());
  TFileStream in(source, Mode::OpenRead);
  try {
    // The identity of the open source goes in with the output name, so that an output that is the
    // same file under another name can be told apart from an ordinary earlier file, which may be
    // replaced.
    TFileStream s(out, Mode::Create, in.Id());
    s.Write("new", 3);
    s.Commit();
    FAIL() << "wrote through the protected name";
  } catch (const platform::EFCreateError& e) {
    EXPECT_EQ(e.Path(), platform::TPath(out));
    EXPECT_EQ(e.Reason().Kind, GetParam().reason) << e.what();
  }
  EXPECT_EQ(ReadFile(source), Bytes(100, 0x11));
  EXPECT_EQ(ListFiles(dir_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProtectedNameTest,
    testing::Values(
        ProtectedNameCase{"LinkToTheSource",
                          [](const QString&, const QString& source, const QString& out) {
                            // A relative link target is resolved from the folder that holds the
                            // link, so this leads to the source. The expected reason is still
                            // SymbolicLink, not SourceItself: being a link is enough for refusal.
                            ASSERT_EQ(::symlink("a.wav", out.toUtf8().constData()), 0);
                            (void)source;
                          },
                          platform::TFileReason::TKind::SymbolicLink},
        ProtectedNameCase{"DanglingLink",
                          [](const QString& dir, const QString&, const QString& out) {
                            // Nothing is ever made at the target. A check that follows links would
                            // report the output name as free, so the link itself has to be looked
                            // at.
                            ASSERT_EQ(::symlink((dir + QStringLiteral("/elsewhere.wav")).toUtf8().constData(),
                                                out.toUtf8().constData()),
                                      0);
                          },
                          platform::TFileReason::TKind::SymbolicLink},
        ProtectedNameCase{"HardLinkOfTheSource",
                          [](const QString&, const QString& source, const QString& out) {
                            // A hard link is a regular file like any other; only its identity,
                            // shared with the source, gives it away.
                            ASSERT_EQ(::link(source.toUtf8().constData(), out.toUtf8().constData()), 0);
                          },
                          platform::TFileReason::TKind::SourceItself},
        ProtectedNameCase{"TheSourceItself",
                          [](const QString&, const QString& source, const QString& out) {
                            // The real file moves to the output name first, which frees the source
                            // name for a link back to it. Opening the source then follows that
                            // link, so the output is no link but is the very file being read.
                            ASSERT_EQ(::rename(source.toUtf8().constData(), out.toUtf8().constData()), 0);
                            ASSERT_EQ(::symlink("a (5ms).wav", source.toUtf8().constData()), 0);
                          },
                          platform::TFileReason::TKind::SourceItself}),
    [](const testing::TestParamInfo<ProtectedNameCase>& info) { return info.param.name; });

// The output name is free when the constructor looks at it and becomes a link only afterwards, so
// the check has to be made again in Commit. The link's target must keep its ten bytes.
TEST_F(FileStreamTest, LinkMadeDuringTheCopyIsRefusedAtCommit) {
  const QString target = PathOf(QStringLiteral("target.wav"));
  const QString out = PathOf(QStringLiteral("out.wav"));
  WriteFile(target, Bytes(10, 0x33));
  TFileStream s(out, Mode::Create);
  s.Write("new", 3);
  ASSERT_EQ(::symlink("target.wav", out.toUtf8().constData()), 0);
  EXPECT_THROW(s.Commit(), platform::EFCreateError);
  EXPECT_EQ(ReadFile(target), Bytes(10, 0x33));
}

// ---- Sources: regular files only, refused at once ---------------------------

struct NotRegularCase {
  friend std::ostream& operator<<(std::ostream& os, const NotRegularCase& c) { return os << c.name; }
  const char* name;
  std::function<QString(const QString& dir)> make;  // returns the path to open
  // Compared with the Type in the error's reason, so that the user can be told what was found and
  // not only that it is no regular file.
  platform::TFileType kind;
};

class NotRegularTest : public FileStreamTest, public testing::WithParamInterface<NotRegularCase> {};

TEST_P(NotRegularTest, IsRefusedNamingWhatItIs) {
  const QString path = GetParam().make(dir_.path());
  try {
    TFileStream s(path, Mode::OpenRead);
    FAIL() << "opened " << path.toStdString();
  } catch (const platform::EFOpenError& e) {
    EXPECT_EQ(e.Path(), platform::TPath(path));
    EXPECT_EQ(e.Reason().Kind, platform::TFileReason::TKind::NotRegular) << e.what();
    EXPECT_EQ(e.Reason().Type, GetParam().kind) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotRegularTest,
    testing::Values(
        // Opening a pipe with no writer would wait for ever.
        NotRegularCase{"Fifo",
                       [](const QString& dir) {
                         const QString path = dir + QStringLiteral("/f.wav");
                         // EXPECT and not ASSERT, because a failing ASSERT returns without a value
                         // and this lambda has to return the path.
                         EXPECT_EQ(::mkfifo(path.toUtf8().constData(), 0600), 0);
                         return path;
                       },
                       platform::TFileType::Pipe},
        NotRegularCase{"Folder", [](const QString& dir) { return dir; }, platform::TFileType::Folder},
        NotRegularCase{"Zero", [](const QString&) { return QStringLiteral("/dev/zero"); }, platform::TFileType::Device},
        NotRegularCase{"Random", [](const QString&) { return QStringLiteral("/dev/urandom"); }, platform::TFileType::Device}),
    [](const testing::TestParamInfo<NotRegularCase>& info) { return info.param.name; });

// ---- Names at the folder's length limit, and named temporaries --------------

class TemporaryKindTest : public FileStreamTest, public testing::WithParamInterface<bool> {
protected:
  // The switch is static and so outlives the single test. TearDown sets it back even after a
  // failed assertion, or later tests would run with named temporaries.
  void SetUp() override { TFileStream::ForceNamedTemporaries(GetParam()); }
  void TearDown() override { TFileStream::ForceNamedTemporaries(false); }
};

// The second round replaces the file of the first. A named temporary cannot simply put its prefix
// before the full name: ".varnelo-" has 9 bytes, and 9 + 255 is over the limit of 255.
TEST_P(TemporaryKindTest, LongestNameCanBeReplacedAgain) {
  const QString name = QString(251, u'n') + QStringLiteral(".wav");  // 255 bytes
  const QString path = PathOf(name);
  for (const char* text : {"first", "second"}) {
    TFileStream s(path, Mode::Create);
    s.Write(text, static_cast<std::int64_t>(std::strlen(text)));
    s.Commit();
    EXPECT_EQ(ReadFile(path), Bytes(text, text + std::strlen(text)));
  }
  EXPECT_EQ(ListFiles(dir_.path()), std::vector<std::string>{name.toStdString()});
}

TEST_P(TemporaryKindTest, NameTooLongIsRefusedBeforeWriting) {
  const QString path = PathOf(QString(252, u'n') + QStringLiteral(".wav"));  // 256 bytes
  try {
    // No Write follows, so the refusal must come from the constructor, before a long copy is spent
    // on a name that cannot be used.
    TFileStream s(path, Mode::Create);
    FAIL() << "created a file whose name the folder cannot hold";
  } catch (const platform::EFCreateError& e) {
    EXPECT_EQ(e.Reason().Errno, ENAMETOOLONG) << e.what();
  }
  EXPECT_TRUE(ListFiles(dir_.path()).empty());
}

TEST_P(TemporaryKindTest, TemporaryIsHiddenOursAndRemoved) {
  const QString path = PathOf(QStringLiteral("take1 (5ms).wav"));
  {
    TFileStream s(path, Mode::Create);
    s.Write("partial", 7);
    const auto during = ListFiles(dir_.path());
    if (GetParam()) {
      ASSERT_EQ(during.size(), 1u);
      // rfind with position 0 matches at the very start only, so this asks whether the name begins
      // with the prefix.
      EXPECT_EQ(during[0].rfind(".varnelo-", 0), 0u) << during[0];
      EXPECT_NE(during[0].find("take1 (5ms).wav"), std::string::npos) << during[0];
    } else {
      // With the switch off, the listing has to stay empty even while the stream holds written
      // data.
      EXPECT_TRUE(during.empty()) << "an unnamed temporary";
    }
  }
  EXPECT_TRUE(ListFiles(dir_.path()).empty()) << "an abandoned copy leaves nothing";
}

INSTANTIATE_TEST_SUITE_P(Kinds, TemporaryKindTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Named" : "Unnamed");
                         });

}  // namespace
