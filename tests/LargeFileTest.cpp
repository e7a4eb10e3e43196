// Sources past 2 GiB and near 4 GiB, where 32-bit positions and sizes would
// wrap. The sources are sparse; the copies are real, so they go to a
// memory-backed folder when there is one.

#include "tests/QStringPrinter.h"
#include "tests/WaveFixture.h"
#include "wave/CorrectedWave.h"
#include "wave/WaveReader.h"
#include "wave/WaveTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testing_support::Bytes;
using testing_support::TWaveFixture;

// A folder with room for a source's blocks and a full copy of `bytes`.
QString RoomyFolder(std::int64_t bytes) {
  for (const QString& candidate : {QStringLiteral("/dev/shm"), QDir::tempPath()}) {
    const QStorageInfo storage(candidate);
    if (storage.isValid() && storage.bytesAvailable() > bytes + (std::int64_t{1} << 30)) return candidate;
  }
  return QString();
}

Bytes ReadAt(const QString& path, std::int64_t offset, std::int64_t count) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || !f.seek(offset)) return {};
  const QByteArray bytes = f.read(count);
  return Bytes(bytes.begin(), bytes.end());
}

struct LargeCase {
  friend std::ostream& operator<<(std::ostream& os, const LargeCase& c) { return os << c.name; }
  const char* name;
  std::uint32_t dataSize;  // 16-bit stereo at 44.1 kHz
  std::int32_t n;
  const char16_t* playingTime;
};

class LargeFileTest : public testing::TestWithParam<LargeCase> {};

TEST_P(LargeFileTest, LoadsAndCopiesToTheFarEnd) {
  const LargeCase& c = GetParam();
  const QString base = RoomyFolder(c.dataSize);
  if (base.isEmpty()) GTEST_SKIP() << "no folder with room for a " << c.dataSize << "-byte copy";
  QTemporaryDir dir(base + QStringLiteral("/varnelo-large-XXXXXX"));
  ASSERT_TRUE(dir.isValid());
  const QString source = dir.filePath(QStringLiteral("big.wav"));
  const QString output = dir.filePath(QStringLiteral("big (%1ms).wav").arg(c.n));

  // The header, a hole, and numbered frames at the far end.
  TWaveFixture w;
  w.StatedDataSize = c.dataSize;
  testing_support::WriteFile(source, w.Build());
  const std::int64_t end = 44 + static_cast<std::int64_t>(c.dataSize);
  const Bytes tail = testing_support::NumberedFrames(1024, 4);
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(end - static_cast<std::int64_t>(tail.size())));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(tail.data()), static_cast<qint64>(tail.size())),
              static_cast<qint64>(tail.size()));
  }

  const wave::TWaveInfo info = wave::ReadWaveInfo(source);
  EXPECT_EQ(info.Header.DataSize, c.dataSize);
  EXPECT_EQ(wave::MakePlayingTimeText(info), QString::fromUtf16(c.playingTime));

  wave::WriteCorrectedWave(info, source, output, c.n);
  const wave::TCorrectionPlan plan = wave::PlanCorrection(info, c.n);
  EXPECT_EQ(QFileInfo(output).size(), 44 + static_cast<std::int64_t>(plan.NewSize));
  // The last frames of the source stand unchanged at the end of the copy.
  const std::int64_t restBytes = static_cast<std::int64_t>(plan.Rest * 4);
  ASSERT_GT(restBytes, 0);
  const std::int64_t outEnd = QFileInfo(output).size();
  EXPECT_EQ(ReadAt(output, outEnd - restBytes, restBytes), ReadAt(source, end - restBytes, restBytes));
  EXPECT_EQ(testing_support::U32At(ReadAt(output, 0, 44), 40), plan.NewSize);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LargeFileTest,
    testing::Values(
        LargeCase{"JustOverTwoGiB", (std::uint32_t{1} << 31) + (2u << 20), 1, u"演奏時間:203分5秒"},
        LargeCase{"NearFourGiB", 0xFFFF0000u, -1, u"演奏時間:405分47秒"}),
    [](const testing::TestParamInfo<LargeCase>& info) { return info.param.name; });

}  // namespace
