// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/AlignErrors.h"

#include <QCoreApplication>

namespace align {

namespace {

// Builds the translated text of each alignment failure and keeps values such as scores and names
// beside it for callers. Each constructor passes the finished text to the Exception base, so the
// wording is fixed in the language current when the error is raised. Numbers are rounded in the
// text only; the stored members keep full precision.
QString ReferenceErrorText(EReferenceError::TWhat what, const QString& reference, const QString& detail) {
  switch (what) {
    case EReferenceError::TWhat::Open:
      // One arg call fills both markers in a single pass, so a file name that itself contains %2
      // is left as it is.
      return QCoreApplication::translate("Align", "参照 %1 を開けません: %2").arg(reference, detail);
    case EReferenceError::TWhat::NoAudio:
      return QCoreApplication::translate("Align", "参照 %1 に音声のストリームがありません").arg(reference);
    case EReferenceError::TWhat::NotAudio:
      // Here detail fills the stream's place in the text, not a reason.
      return QCoreApplication::translate("Align", "参照 %1 のストリーム %2 は音声ではありません").arg(reference, detail);
    case EReferenceError::TWhat::Decode:
      return QCoreApplication::translate("Align", "参照 %1 を復号できません: %2").arg(reference, detail);
  }
  return {};
}

}  // namespace

// The base is initialised before the members, so the text is built while reference and detail
// still hold their strings; the moves come after.
EReferenceError::EReferenceError(TWhat what, QString reference, QString detail)
    : Exception(ReferenceErrorText(what, reference, detail)),
      what_(what),
      reference_(std::move(reference)),
      detail_(std::move(detail)) {}

ENoCommonSound::ENoCommonSound(double bestScore)
    : Exception(QCoreApplication::translate("Align", "REF と共通の音がありません: 最大のピークはノイズの %1 倍")
                    .arg(bestScore, 0, 'f', 1)),
      bestScore_(bestScore) {}

EDriftBeyondRange::EDriftBeyondRange(double ppm, double limitPpm)
    : Exception(QCoreApplication::translate("Align", "REF に対する時計のずれ %1 ppm は測れる範囲（±%2 ppm）を超えています")
                    .arg(QString::number(ppm, 'f', 1), QString::number(limitPpm, 'f', 0))),
      ppm_(ppm) {}

// The base needs its text as one expression, so a lambda called on the spot holds the switch.
ETooShortToAlign::ETooShortToAlign(TWhat what, double seconds, double leastSeconds)
    : Exception([&] {
        // Three decimals keep a very short length readable: 0.04 s shows as 0.040, where one
        // decimal would show 0.0.
        const QString s = QString::number(seconds, 'f', 3), least = QString::number(leastSeconds, 'f', 1);
        switch (what) {
          case TWhat::Take:
            return QCoreApplication::translate("Align", "テイクが短すぎて照合できません（%1 秒、%2 秒以上が必要です）").arg(s, least);
          case TWhat::Reference:
            return QCoreApplication::translate("Align", "REF が短すぎて照合できません（%1 秒、%2 秒以上が必要です）").arg(s, least);
          // Overlap leaves the switch for the return below it, so the lambda returns a text on
          // every path.
          case TWhat::Overlap:
            break;
        }
        return QCoreApplication::translate("Align", "テイクと REF の重なりが短すぎて照合できません（%1 秒、%2 秒以上が必要です）").arg(s, least);
      }()),
      what_(what),
      seconds_(seconds) {}

EResamplerError::EResamplerError(unsigned rate)
    : Exception(QCoreApplication::translate("Align", "解析用のリサンプラーを %1 Hz で用意できません").arg(rate)) {}

EResamplerError::EResamplerError(unsigned rate, const QString& detail)
    : Exception(QCoreApplication::translate("Align", "解析用のリサンプラーが %1 Hz の音を変換できません: %2")
                    .arg(rate)
                    .arg(detail)) {}

}  // namespace align
