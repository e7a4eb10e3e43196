#include "wave/WaveTexts.h"

#include "platform/Errors.h"
#include "platform/Format.h"
#include "wave/WaveFormat.h"

namespace wave {
namespace {

using platform::Decimal;

constexpr std::uint32_t kSecondsPerHour = 3600;
constexpr std::uint32_t kSecondsPerMinute = 60;

QString ChannelName(std::uint16_t channels) {
  switch (channels) {
    case 1: return QStringLiteral("mono");
    case 2: return QStringLiteral("stereo");
    default: return Decimal(channels) + QStringLiteral("ch");
  }
}

}  // namespace

TPlayingTime SplitFrames(std::uint64_t frames, std::uint32_t sampleRate) {
  TPlayingTime t;
  t.Leftover = static_cast<std::uint32_t>(
      platform::ModOrRaise<std::uint64_t>(frames, sampleRate, QStringLiteral("サンプリング周波数が 0 Hz です")));
  const std::uint64_t totalSeconds = (frames - t.Leftover) / sampleRate;
  t.Hours = totalSeconds / kSecondsPerHour;
  const auto rest = static_cast<std::uint32_t>(totalSeconds % kSecondsPerHour);
  t.Minutes = rest / kSecondsPerMinute;
  t.Seconds = rest % kSecondsPerMinute;
  return t;
}

TPlayingTime SplitPlayingTime(std::uint64_t dataSize, std::uint16_t blockAlign,
                              std::uint32_t sampleRate) {
  const std::uint64_t frames = platform::DivideOrRaise<std::uint64_t>(
      dataSize, blockAlign, QStringLiteral("ブロックサイズ（1 フレームのバイト数）が 0 です"));
  return SplitFrames(frames, sampleRate);
}

QString MakeTimeCode(std::uint64_t dataSize, std::uint16_t blockAlign, std::uint32_t sampleRate) {
  const TPlayingTime t = SplitPlayingTime(dataSize, blockAlign, sampleRate);
  return platform::Format(QStringLiteral("%.2d%.2d%.2d%.5d"),
                          {static_cast<std::int64_t>(t.Hours), t.Minutes, t.Seconds, t.Leftover});
}

QString MakePlayingTimeText(const TWaveInfo& info) {
  // The fields are taken as numbers, not read back from the fixed-width
  // code, so an hour count of 100 or more still gives the right minutes.
  const TPlayingTime t = SplitFrames(PlayingFrames(info), info.Header.SampleRate);
  const std::uint64_t totalMinutes = t.Hours * 60 + t.Minutes;
  return QStringLiteral("演奏時間:") + Decimal(static_cast<std::int64_t>(totalMinutes)) +
         QStringLiteral("分") + Decimal(t.Seconds) + QStringLiteral("秒");
}

QString MakeAttributeText(const TWaveHeader& header) {
  return QStringLiteral("WAV属性:") + ChannelName(header.Channels) + QStringLiteral("/") +
         Decimal(header.BitsPerSample) + QStringLiteral("bit/") + Decimal(header.SampleRate) +
         QStringLiteral("Hz");
}

}  // namespace wave
