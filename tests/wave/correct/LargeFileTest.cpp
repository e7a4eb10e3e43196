// SPDX-License-Identifier: GPL-3.0-or-later
// Sources past 2 GiB and near 4 GiB, where 32-bit positions and sizes would
// wrap. The sources are sparse; the copies are real, so they go to a
// memory-backed folder when there is one.

#include "tests/QStringPrinter.h"
#include "tests/WaveFixture.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/format/WaveReader.h"
#include "wave/format/WaveTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include "tests/Readers.h"

#include <gtest/gtest.h>

#include <optional>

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
  const char* form;          // of the source
  std::uint64_t dataSize;    // 16-bit stereo at 44.1 kHz
  std::int64_t statedSize;   // what the source's header says; -1: dataSize
  std::int32_t n;
  const char16_t* playingTime;
  bool rf64Copy;             // whether the copy needs the 64-bit form
};

class LargeFileTest : public testing::TestWithParam<LargeCase> {};

std::uint64_t U64At(const Bytes& b, std::size_t at) {
  return std::uint64_t{testing_support::U32At(b, at)} | std::uint64_t{testing_support::U32At(b, at + 4)} << 32;
}

TEST_P(LargeFileTest, LoadsAndCopiesToTheFarEnd) {
  const LargeCase& c = GetParam();
  const QString base = RoomyFolder(static_cast<std::int64_t>(c.dataSize));
  if (base.isEmpty()) GTEST_SKIP() << "no folder with room for a " << c.dataSize << "-byte copy";
  QTemporaryDir dir(base + QStringLiteral("/varnelo-large-XXXXXX"));
  ASSERT_TRUE(dir.isValid());
  const QString source = dir.filePath(QStringLiteral("big.wav"));
  const QString output = dir.filePath(QStringLiteral("big (%1ms).wav").arg(c.n));

  // The header, a hole, and numbered frames at the far end.
  TWaveFixture w;
  w.Form = c.form;
  w.StatedDataSize = c.statedSize < 0 ? static_cast<std::int64_t>(c.dataSize) : c.statedSize;
  const Bytes header = w.Build();
  testing_support::WriteFile(source, header);
  const std::int64_t end = static_cast<std::int64_t>(header.size() + c.dataSize);
  const Bytes tail = testing_support::NumberedFrames(1024, 4);
  {
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(end - static_cast<std::int64_t>(tail.size())));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(tail.data()), static_cast<qint64>(tail.size())),
              static_cast<qint64>(tail.size()));
  }

  const wave::TWaveInfo info = wave::ReadWaveInfo(source);
  EXPECT_EQ(info.DataSize, c.dataSize);
  EXPECT_EQ(wave::MakePlayingTimeText(info), QString::fromUtf16(c.playingTime));

  wave::WriteCorrectedWave(info, source, output, c.n);
  const wave::TCorrectionPlan plan = wave::PlanCorrection(info, c.n);
  const Bytes outHeader = ReadAt(output, 0, 80);
  const std::int64_t outEnd = QFileInfo(output).size();
  if (c.rf64Copy) {
    EXPECT_EQ(std::string(outHeader.begin(), outHeader.begin() + 4), "RF64");
    EXPECT_EQ(std::string(outHeader.begin() + 12, outHeader.begin() + 16), "ds64");
    EXPECT_EQ(U64At(outHeader, 20), static_cast<std::uint64_t>(outEnd) - 8) << "RIFF size";
    EXPECT_EQ(U64At(outHeader, 28), plan.NewSize);
    EXPECT_EQ(U64At(outHeader, 36), plan.NewSize / 4) << "frames";
    EXPECT_EQ(std::string(outHeader.begin() + 72, outHeader.begin() + 76), "data");
    EXPECT_EQ(outEnd, 80 + static_cast<std::int64_t>(plan.NewSize));
  } else {
    EXPECT_EQ(std::string(outHeader.begin(), outHeader.begin() + 4), "RIFF");
    EXPECT_EQ(testing_support::U32At(outHeader, 40), plan.NewSize);
    EXPECT_EQ(outEnd, 44 + static_cast<std::int64_t>(plan.NewSize));
  }
  // The last edit falls on the last frame: lengthening writes it twice,
  // shortening leaves it out; the frames before it, back to the edit
  // before, stand unchanged (at least S - 1 of them, or S when shortening).
  const Bytes last = ReadAt(source, end - 4, 4);
  const std::int64_t keptFrames = std::min<std::int64_t>(static_cast<std::int64_t>(plan.Lengthen ? plan.S - 1 : plan.S), 1000);
  ASSERT_GT(keptFrames, 0);
  const std::int64_t keptBytes = 4 * keptFrames;
  if (plan.Lengthen) {
    EXPECT_EQ(ReadAt(output, outEnd - 8, 4), last);
    EXPECT_EQ(ReadAt(output, outEnd - 4, 4), last);
    EXPECT_EQ(ReadAt(output, outEnd - 8 - keptBytes, keptBytes), ReadAt(source, end - 4 - keptBytes, keptBytes));
  } else {
    EXPECT_EQ(ReadAt(output, outEnd - keptBytes, keptBytes), ReadAt(source, end - 4 - keptBytes, keptBytes));
  }
  // What independent readers make of the copy's header (not sox, which
  // reads an RF64 file through to count it).
  for (const auto& view : {testing_support::FfprobeView(output), testing_support::SoundfileView(output)})
    if (view) {
      EXPECT_EQ(view->Frames, plan.NewFrames);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LargeFileTest,
    testing::Values(
        LargeCase{"JustOverTwoGiB", "RIFF", (std::uint64_t{1} << 31) + (2u << 20), -1, 1, u"演奏時間:203分5秒", false},
        LargeCase{"NearFourGiB", "RIFF", 0xFFFF0000u, -1, -1, u"演奏時間:405分47秒", false},
        // An hour of audio must not be lost to a 32-bit size.
        LargeCase{"Rf64OfFiveGiB", "RF64", std::uint64_t{5} << 30, -1, -10, u"演奏時間:507分14秒", true},
        // A writer that streamed and never came back: the data runs to the end.
        LargeCase{"UnfinishedRiffPastFourGiB", "RIFF", 4831838208u, 0xFFFFFFFF, 10, u"演奏時間:456分31秒", true}),
    [](const testing::TestParamInfo<LargeCase>& info) { return info.param.name; });

}  // namespace
