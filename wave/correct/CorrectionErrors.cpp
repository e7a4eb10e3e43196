// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/correct/CorrectionErrors.h"

#include <QCoreApplication>

namespace wave {

// Builds the translated messages for refused corrections and throws or constructs the errors that
// carry them. The two "asked" texts name a correction as the user gave it, and
// ECorrectionBeyondSource sets such a text into its own message. The error classes also keep the
// values behind the message, so a handler can read them without parsing it. The Raise functions
// serve the parsers and never return.
QString ZeroCorrectionText(std::int32_t n, std::uint32_t sampleRate) {
  if (n == 0) return QCoreApplication::translate("Correction", "補正時間が 0 ミリ秒です");
  // Zero milliseconds is reported ahead of a zero rate, so a call with both gets the message about
  // the time.
  if (sampleRate == 0) return QCoreApplication::translate("Correction", "WAV ファイルが読み込まれていないか、サンプリング周波数が 0 Hz です");
  // What remains is a rate of 1 to 999 Hz, where rate / 1000 in whole numbers is 0 frames per
  // millisecond.
  return QCoreApplication::translate("Correction", "サンプリング周波数 %1 Hz は 1000 Hz 未満です").arg(sampleRate);
}

QString ZeroFramesText() { return QCoreApplication::translate("Correction", "補正フレーム数が 0 です"); }

// The sign shows on the milliseconds only, since `frames` is an unsigned magnitude: n = -250 at
// 48000 Hz comes with 12000.
QString MillisecondsAskedText(std::int32_t n, std::uint64_t frames) {
  return QCoreApplication::translate("Correction", "%1 ミリ秒（%2 フレーム）").arg(n).arg(frames);
}

// Here the count keeps its sign, so shortening by 2400 frames reads -2400.
QString FramesAskedText(std::int64_t k) { return QCoreApplication::translate("Correction", "%1 フレーム").arg(k); }

// The base class is constructed before the members, so the message has read `asked` by the time
// asked_ takes it over. The same order holds for the moved strings in the constructors below.
ECorrectionBeyondSource::ECorrectionBeyondSource(QString asked, bool lengthen, std::uint64_t frames,
                                                 std::uint64_t sourceFrames)
    : ERangeError((lengthen ? QCoreApplication::translate("Correction", "補正 %1 は元のデータのフレーム数（%2）より多くのフレームを繰り返すことになります")
                            : QCoreApplication::translate("Correction", "補正 %1 では 1 フレームも残りません（元のデータは %2 フレーム）"))
                      .arg(asked)
                      .arg(sourceFrames)),
      asked_(std::move(asked)),
      lengthen_(lengthen),
      frames_(frames),
      sourceFrames_(sourceFrames) {}

EPackedCoding::EPackedCoding(QString coding)
    : ERangeError(
          QCoreApplication::translate("Correction", "符号化方式 %1 は 1 ブロックに多くのサンプルを詰めるため、フレーム単位では補正できません")
              .arg(coding)),
      coding_(std::move(coding)) {}

ETooManyFrames::ETooManyFrames(QString frames)
    : ERangeError(QCoreApplication::translate("Correction", "補正のフレーム数 %1 は 64 ビットの範囲を超えています").arg(frames)),
      frames_(std::move(frames)) {}

ETooLargeForRifx::ETooLargeForRifx(std::uint64_t dataSize)
    : ERangeError(QCoreApplication::translate("Correction", "補正後のデータサイズ %1 バイトは RIFX 形式の上限（4 GiB）を超えます").arg(dataSize)),
      dataSize_(dataSize) {}

// A conversion error takes the offending text as a value besides the message; the range errors
// below take the message alone.
void RaiseNotANumber(const QString& text) {
  throw platform::EConvertError(text, QCoreApplication::translate("Correction", "「%1」は数値として読めません").arg(text));
}

void RaiseZeroDenominator(const QString& ratio) {
  throw platform::ERangeError(QCoreApplication::translate("Correction", "比率「%1」の分母が 0 です").arg(ratio));
}

void RaiseRatioNotPositive(const QString& ratio) {
  throw platform::ERangeError(QCoreApplication::translate("Correction", "比率「%1」は 0 より大きくなければなりません").arg(ratio));
}

void RaisePpmTooSmall(const QString& ppm) {
  throw platform::ERangeError(QCoreApplication::translate("Correction", "ppm「%1」は -1000000 より大きくなければなりません").arg(ppm));
}

void RaiseSyncTimesEqual() {
  throw platform::ERangeError(QCoreApplication::translate("Correction", "同期点の時刻が同じです（A = C または B = D）"));
}

void RaiseNotSyncPoints(const QString& text) {
  throw platform::EConvertError(text, QCoreApplication::translate("Correction", "「%1」は A=B,C=D の形ではありません").arg(text));
}

void RaiseSyncReversed() { throw platform::ERangeError(QCoreApplication::translate("Correction", "同期点の順序が音声と映像で逆です")); }

}  // namespace wave
