// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/WaveTexts.h"

#include "platform/Errors.h"
#include "platform/Translate.h"
#include "wave/WaveFormat.h"

#include <QCoreApplication>

namespace wave {
namespace {

constexpr std::uint32_t kSecondsPerHour = 3600;
constexpr std::uint32_t kSecondsPerMinute = 60;

// The names are fixed and not translated. A count of 0 falls to the default too and shows as
// "0ch".
QString ChannelName(std::uint16_t channels) {
  switch (channels) {
    case 1: return QStringLiteral("mono");
    case 2: return QStringLiteral("stereo");
    default: return QString::number(channels) + QStringLiteral("ch");
  }
}

}  // namespace

// At 44100 Hz, 164296800 frames leave 24300 over; the other 164272500 make 3725 seconds, which
// split into 1 hour, 2 minutes and 5 seconds.
TPlayingTime SplitFrames(std::uint64_t frames, std::uint32_t sampleRate) {
  TPlayingTime t;
  // This must come before the plain division below, which relies on its check for a zero rate. The
  // cast loses nothing, as a remainder is smaller than the 32-bit rate.
  t.Leftover = static_cast<std::uint32_t>(
      platform::ModOrRaise<std::uint64_t>(frames, sampleRate, ZeroSampleRateText()));
  const std::uint64_t totalSeconds = (frames - t.Leftover) / sampleRate;
  t.Hours = totalSeconds / kSecondsPerHour;
  // Under 3600, so it fits 32 bits whatever the hour count: 3725 seconds leave 125, which is 2
  // minutes and 5 seconds.
  const auto rest = static_cast<std::uint32_t>(totalSeconds % kSecondsPerHour);
  t.Minutes = rest / kSecondsPerMinute;
  t.Seconds = rest % kSecondsPerMinute;
  return t;
}

// Integer division drops the partial frame: 10 bytes at a block align of 4 are 2 frames. The block
// align is checked first, so when both divisors are 0 the error names that one.
TPlayingTime SplitPlayingTime(std::uint64_t dataSize, std::uint16_t blockAlign,
                              std::uint32_t sampleRate) {
  const std::uint64_t frames = platform::DivideOrRaise<std::uint64_t>(
      dataSize, blockAlign, ZeroBlockAlignText());
  return SplitFrames(frames, sampleRate);
}

// The width is a minimum only. At 192000 Hz a leftover of 150000 takes six digits, so the code
// cannot always be cut apart by position.
QString MakeTimeCode(std::uint64_t dataSize, std::uint16_t blockAlign, std::uint32_t sampleRate) {
  const TPlayingTime t = SplitPlayingTime(dataSize, blockAlign, sampleRate);
  // "%.2d%.2d%.2d%.5d": each field zero-filled to its width, a longer one in full.
  const QChar zero(u'0');
  // Each arg call fills the lowest marker still left, so the calls must stay in the order of the
  // fields.
  return QStringLiteral("%1%2%3%4")
      .arg(static_cast<qulonglong>(t.Hours), 2, 10, zero)
      .arg(t.Minutes, 2, 10, zero)
      .arg(t.Seconds, 2, 10, zero)
      .arg(t.Leftover, 5, 10, zero);
}

// Either call below may raise EDivByZero: PlayingFrames for the value it divides by, then
// SplitFrames for a zero sample rate.
QString MakePlayingTimeText(const TWaveInfo& info) {
  // The fields are taken as numbers, not read back from the fixed-width
  // code, so an hour count of 100 or more still gives the right minutes.
  const TPlayingTime t = SplitFrames(PlayingFrames(info), info.Header.SampleRate);
  // Hours are folded into the minutes, as the text has no hour field: 1 hour and 2 minutes show as
  // 62.
  const std::uint64_t totalMinutes = t.Hours * 60 + t.Minutes;
  return QCoreApplication::translate("WaveTexts", "演奏時間:%1分%2秒")
      .arg(QString::number(totalMinutes), QString::number(t.Seconds));
}

QString MakeAttributeText(const TWaveHeader& header) {
  return QCoreApplication::translate("WaveTexts", "WAV属性:%1/%2bit/%3Hz")
      .arg(ChannelName(header.Channels), QString::number(header.BitsPerSample), QString::number(header.SampleRate));
}

// The divisor texts are functions and not constants, so the translation is looked up at the time
// of each call.
QString ZeroBlockAlignText() { return QCoreApplication::translate("WaveTexts", "ブロックサイズ（1 フレームのバイト数）が 0 です"); }

QString ZeroByteRateText() { return QCoreApplication::translate("WaveTexts", "平均バイト数（1 秒あたり）が 0 です"); }

QString ZeroSampleRateText() { return QCoreApplication::translate("WaveTexts", "サンプリング周波数が 0 Hz です"); }

// Call this only for a correction that came to no frame. The last text is returned for every
// nonzero n and rate without testing the rate, so 44100 Hz would be reported as under 1000 Hz too.
// At 800 Hz, 1 ms is 0.8 of a frame. With n 0 and no rate, the text about n wins.
QString ZeroCorrectionText(std::int32_t n, std::uint32_t sampleRate) {
  if (n == 0) return QCoreApplication::translate("WaveTexts", "補正時間が 0 ミリ秒です");
  if (sampleRate == 0) return QCoreApplication::translate("WaveTexts", "WAV ファイルが読み込まれていないか、サンプリング周波数が 0 Hz です");
  return QCoreApplication::translate("WaveTexts", "サンプリング周波数 %1 Hz は 1000 Hz 未満です").arg(sampleRate);
}

QString ZeroFramesText() { return QCoreApplication::translate("WaveTexts", "補正フレーム数が 0 です"); }

// Only the milliseconds can show a minus sign, since the frame count is unsigned.
QString MillisecondsAskedText(std::int32_t n, std::uint64_t frames) {
  return QCoreApplication::translate("WaveTexts", "%1 ミリ秒（%2 フレーム）").arg(n).arg(frames);
}

QString FramesAskedText(std::int64_t k) { return QCoreApplication::translate("WaveTexts", "%1 フレーム").arg(k); }

// The message shows the correction as asked and the source's frame count; `frames` is kept for
// callers only. The base class is built before the members, so the text reads `asked` before the
// move empties it. The other errors here that move their arguments rely on the same order.
ECorrectionBeyondSource::ECorrectionBeyondSource(QString asked, bool lengthen, std::uint64_t frames,
                                                 std::uint64_t sourceFrames)
    : ERangeError((lengthen ? QCoreApplication::translate("WaveTexts", "補正 %1 は元のデータのフレーム数（%2）より多くのフレームを繰り返すことになります")
                            : QCoreApplication::translate("WaveTexts", "補正 %1 では 1 フレームも残りません（元のデータは %2 フレーム）"))
                      .arg(asked)
                      .arg(sourceFrames)),
      asked_(std::move(asked)),
      lengthen_(lengthen),
      frames_(frames),
      sourceFrames_(sourceFrames) {}

EFramePackedCoding::EFramePackedCoding(QString coding)
    : ERangeError(
          QCoreApplication::translate("WaveTexts", "符号化方式 %1 は 1 ブロックに多くのサンプルを詰めるため、フレーム単位では補正できません")
              .arg(coding)),
      coding_(std::move(coding)) {}

ETooManyFrames::ETooManyFrames(QString frames)
    : ERangeError(QCoreApplication::translate("WaveTexts", "補正のフレーム数 %1 は 64 ビットの範囲を超えています").arg(frames)),
      frames_(std::move(frames)) {}

ETooLargeForRifx::ETooLargeForRifx(std::uint64_t dataSize)
    : ERangeError(QCoreApplication::translate("WaveTexts", "補正後のデータサイズ %1 バイトは RIFX 形式の上限（4 GiB）を超えます").arg(dataSize)),
      dataSize_(dataSize) {}

// Both values go in through one arg call, which replaces the markers in a single pass. With
// chained calls, a file name containing "%2" would have the tag name put into it.
EWaveFormatError::EWaveFormatError(platform::TPath path, QString missingTag)
    : Exception(QCoreApplication::translate("WaveTexts", "「%1」は WAV ファイルとして読めません:「%2」タグが見つかりません")
                    .arg(path.Display(), missingTag)),
      path_(std::move(path)),
      missingTag_(std::move(missingTag)) {}

// The exception carries the rejected text on its own as well as within the message.
void RaiseNotANumber(const QString& text) {
  throw platform::EConvertError(text, QCoreApplication::translate("WaveTexts", "「%1」は数値として読めません").arg(text));
}

void RaiseZeroDenominator(const QString& ratio) {
  throw platform::ERangeError(QCoreApplication::translate("WaveTexts", "比率「%1」の分母が 0 です").arg(ratio));
}

void RaiseRatioNotPositive(const QString& ratio) {
  throw platform::ERangeError(QCoreApplication::translate("WaveTexts", "比率「%1」は 0 より大きくなければなりません").arg(ratio));
}

// At -1000000 ppm the factor 1 + ppm / 1000000 is 0, and below that it is negative, so no length
// would be left.
void RaisePpmTooSmall(const QString& ppm) {
  throw platform::ERangeError(QCoreApplication::translate("WaveTexts", "ppm「%1」は -1000000 より大きくなければなりません").arg(ppm));
}

// Equal times on one side give a span of 0, from which no usable ratio can be formed.
void RaiseSyncTimesEqual() {
  throw platform::ERangeError(QCoreApplication::translate("WaveTexts", "同期点の時刻が同じです（A = C または B = D）"));
}

void RaiseSyncReversed() { throw platform::ERangeError(QCoreApplication::translate("WaveTexts", "同期点の順序が音声と映像で逆です")); }

namespace {

// What `detail` means depends on the case: the reason for Open and Decode, the stream for
// NotAudio. NoAudio leaves it out of the text.
QString ReferenceErrorText(EReferenceError::TWhat what, const QString& reference, const QString& detail) {
  switch (what) {
    case EReferenceError::TWhat::Open:
      return QCoreApplication::translate("WaveTexts", "参照 %1 を開けません: %2").arg(reference, detail);
    case EReferenceError::TWhat::NoAudio:
      return QCoreApplication::translate("WaveTexts", "参照 %1 に音声のストリームがありません").arg(reference);
    case EReferenceError::TWhat::NotAudio:
      return QCoreApplication::translate("WaveTexts", "参照 %1 のストリーム %2 は音声ではありません").arg(reference, detail);
    case EReferenceError::TWhat::Decode:
      return QCoreApplication::translate("WaveTexts", "参照 %1 を復号できません: %2").arg(reference, detail);
  }
  // Reached only by a value outside the enumerators. As the switch has no default, compilers can
  // warn when a new enumerator lacks its text.
  return {};
}

}  // namespace

EReferenceError::EReferenceError(TWhat what, QString reference, QString detail)
    : Exception(ReferenceErrorText(what, reference, detail)),
      what_(what),
      reference_(std::move(reference)),
      detail_(std::move(detail)) {}

// The text rounds to one decimal, so 3.14159 reads 3.1, while BestScore() keeps the full value.
ENoCommonSound::ENoCommonSound(double bestScore)
    : Exception(QCoreApplication::translate("WaveTexts", "REF と共通の音がありません: 最大のピークはノイズの %1 倍")
                    .arg(bestScore, 0, 'f', 1)),
      bestScore_(bestScore) {}

// The limit is shown without decimals and after a ± sign, so it should be passed as a positive
// number. It lives on only in the message; the measured drift is kept unrounded.
EDriftBeyondRange::EDriftBeyondRange(double ppm, double limitPpm)
    : Exception(QCoreApplication::translate("WaveTexts", "REF に対する時計のずれ %1 ppm は測れる範囲（±%2 ppm）を超えています")
                    .arg(QString::number(ppm, 'f', 1), QString::number(limitPpm, 'f', 0))),
      ppm_(ppm) {}

}  // namespace wave
