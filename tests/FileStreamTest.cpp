/*
 * Exercises TFileStream against real files in a temporary folder. A stream opened with Create
 * leaves the target path as it was until Commit, so the tests compare the folder's listing and
 * contents after the stream is gone. Failures are judged by exception type and by what the message
 * says. The full-disk case runs in a child process, and its verdict comes back as an exit status.
 */
#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "tests/FileSizeLimit.h"
#include "tests/WaveFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include "tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using platform::TFileStream;
using testing_support::Bytes;
using testing_support::ListFiles;
using testing_support::ReadFile;
using testing_support::WriteFile;
using Mode = TFileStream::Mode;

// Each test has its own folder, deleted along with dir_, which is why a test can demand an exact
// listing.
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
    EXPECT_TRUE(e.Message().contains(path)) << e.what();
    EXPECT_TRUE(e.Message().contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << e.what();
  }
}

TEST_F(FileStreamTest, CreateErrorNamesThePath) {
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
    TFileStream s(path, Mode::Create);
    s.Write("new", 3);
    s.Commit();
  }
  EXPECT_EQ(ReadFile(path), (Bytes{'n', 'e', 'w'}));
  // The exact listing also shows that no working file is left beside the committed one.
  EXPECT_EQ(ListFiles(dir_.path()), std::vector<std::string>{"out.wav"});
}

TEST_F(FileStreamTest, UncommittedStreamLeavesNoFileAndKeepsTheEarlierOne) {
  const QString fresh = PathOf(QStringLiteral("fresh.wav"));
  const QString earlier = PathOf(QStringLiteral("earlier.wav"));
  WriteFile(earlier, Bytes(100, 0x11));
  {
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
  // At most 4096 of the 10000 bytes fit. Checks made in the child would be lost to the parent, so
  // the body returns a code instead.
  const int result = testing_support::RunWithFileSizeLimit(4096, [&] {
    TFileStream s(path, Mode::Create);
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
  // The tail starts at 5368709119. Cut to 32 bits that would be 1073741823, inside the hole, and
  // the read would give zeros.
  const std::int64_t end = (std::int64_t{5} << 30) + 3;
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.seek(end - 4));
    ASSERT_EQ(f.write("tail", 4), 4);
  }
  TFileStream s(path, Mode::OpenRead);
  EXPECT_EQ(s.Size(), end);
  char got[8] = {};
  s.Seek(end - 4);
  EXPECT_EQ(s.Read(got, sizeof got), 4) << "a read at the end returns what is there";
  EXPECT_STREQ(got, "tail");
  // The short read moved the position to the end, so it is set back; ReadBuffer then wants 8 bytes
  // where 4 remain.
  s.Seek(end - 4);
  EXPECT_THROW(s.ReadBuffer(got, sizeof got), platform::EReadError);
}

}  // namespace
