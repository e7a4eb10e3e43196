// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/format/WaveTexts.h"

#include "platform/Errors.h"
#include "wave/format/Coding.h"
#include "wave/format/FormatErrors.h"

#include <QCoreApplication>

namespace wave {
namespace {

// Turns the numbers read from a wave file into display text: a playing time, a digit code, a
// format summary and a sentence for each repair. For the times, a frame count is split once into
// hours, minutes, seconds and leftover frames, and the text functions format those parts. The
// digit code gets its frames from data size and block align, while the playing time text takes
// them from PlayingFrames.
constexpr std::uint32_t kSecondsPerHour = 3600;
constexpr std::uint32_t kSecondsPerMinute = 60;

// Counts other than 1 and 2 keep their number, so 6 gives "6ch" and 0 gives "0ch".
QString ChannelName(std::uint16_t channels) {
  switch (channels) {
    case 1: return QStringLiteral("mono");
    case 2: return QStringLiteral("stereo");
    default: return QString::number(channels) + QStringLiteral("ch");
  }
}

}  // namespace

TPlayingTime SplitFrames(std::uint64_t frames, std::uint32_t sampleRate) {
  TPlayingTime t;
  t.Leftover = static_cast<std::uint32_t>(
      platform::ModOrRaise<std::uint64_t>(frames, sampleRate, ZeroSampleRateText()));
  // The remainder must be taken first: its zero check on sampleRate also guards this plain
  // division. At 44100 Hz, 10000000 frames leave 33400 over and give 226 seconds, so 0 h 3 min 46
  // s.
  const std::uint64_t totalSeconds = (frames - t.Leftover) / sampleRate;
  t.Hours = totalSeconds / kSecondsPerHour;
  const auto rest = static_cast<std::uint32_t>(totalSeconds % kSecondsPerHour);
  t.Minutes = rest / kSecondsPerMinute;
  t.Seconds = rest % kSecondsPerMinute;
  return t;
}

TPlayingTime SplitPlayingTime(std::uint64_t dataSize, std::uint16_t blockAlign,
                              std::uint32_t sampleRate) {
  // Bytes short of a whole frame are dropped: 10 bytes at a block align of 4 count as 2 frames.
  const std::uint64_t frames = platform::DivideOrRaise<std::uint64_t>(
      dataSize, blockAlign, ZeroBlockAlignText());
  return SplitFrames(frames, sampleRate);
}

QString MakeTimeCode(std::uint64_t dataSize, std::uint16_t blockAlign, std::uint32_t sampleRate) {
  const TPlayingTime t = SplitPlayingTime(dataSize, blockAlign, sampleRate);
  // "%.2d%.2d%.2d%.5d": each field zero-filled to its width, a longer one in full.
  const QChar zero(u'0');
  // 0 h 3 min 46 s and 33400 frames give "00034633400". From 100 hours, or with a leftover of
  // 100000 or more, the code grows longer, so its fields have no fixed positions.
  return QStringLiteral("%1%2%3%4")
      .arg(static_cast<qulonglong>(t.Hours), 2, 10, zero)
      .arg(t.Minutes, 2, 10, zero)
      .arg(t.Seconds, 2, 10, zero)
      .arg(t.Leftover, 5, 10, zero);
}

QString MakePlayingTimeText(const TWaveInfo& info) {
  // The fields are taken as numbers, not read back from the fixed-width
  // code, so an hour count of 100 or more still gives the right minutes.
  const TPlayingTime t = SplitFrames(PlayingFrames(info), info.Header.SampleRate);
  // Hours are folded into minutes, so 1 h 2 min 5 s shows as 62 minutes 5 seconds; leftover frames
  // are dropped, not rounded.
  const std::uint64_t totalMinutes = t.Hours * 60 + t.Minutes;
  return QCoreApplication::translate("WaveTexts", "演奏時間:%1分%2秒")
      .arg(QString::number(totalMinutes), QString::number(t.Seconds));
}

QString MakeAttributeText(const TWaveHeader& header) {
  return QCoreApplication::translate("WaveTexts", "WAV属性:%1/%2bit/%3Hz")
      .arg(ChannelName(header.Channels), QString::number(header.BitsPerSample), QString::number(header.SampleRate));
}

QString RepairText(const TRepair& repair) {
  const auto n = [](std::uint64_t v) { return QString::number(static_cast<qulonglong>(v)); };
  switch (repair.Kind) {
    case TRepair::TKind::BlockAlignDerived:
      return QCoreApplication::translate("WaveTexts", "ブロックサイズ 0 を %1 バイト（チャンネル数 × 1 サンプルのバイト数）としました")
          .arg(n(repair.Value));
    case TRepair::TKind::DataClamped:
      return QCoreApplication::translate("WaveTexts", "データの大きさ %1 はファイルの残り %2 に切り詰めました")
          .arg(n(repair.Stated), n(repair.Value));
    case TRepair::TKind::DataToEnd:
      return QCoreApplication::translate("WaveTexts", "データの大きさが書かれていません（0xFFFFFFFF）: ファイルの終わりまでの %1 バイトとしました")
          .arg(n(repair.Value));
    case TRepair::TKind::NoRiffHeader:
      // Stated is not shown because this search starts at offset 0. Passing both values in one arg
      // call keeps a percent sign in the tag from being read as a placeholder.
      return QCoreApplication::translate("WaveTexts", "RIFF ヘッダーがありません: タグ「%1」をオフセット %2 に見つけました")
          .arg(TagText(repair.Tag), n(repair.Value));
    case TRepair::TKind::WalkBroken:
      return QCoreApplication::translate("WaveTexts", "チャンクの並びがオフセット %1 で壊れています: タグ「%2」をオフセット %3 に見つけました")
          .arg(n(repair.Stated), TagText(repair.Tag), n(repair.Value));
  }
  return {};
}

}  // namespace wave
