// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Messages.h"

#include "platform/Translate.h"

#include <QCoreApplication>

#include <iterator>


// Builds the user-visible texts by looking up a Japanese source text in a translation context and
// filling its numbered places with the caller's values. The source text is both the lookup key and
// what is shown when no translation is found, so rewording one here detaches it from its
// translations. Nothing translated is kept between calls, so each call follows the translators
// installed at that moment. The functions hold no state and check none of the values they are
// given.
QString NoDestinationMessage() {
  return QCoreApplication::translate("Unit1", "保存先フォルダが指定されていません。保存先フォルダを選んでください");
}

QString NoValueMessage() {
  return QCoreApplication::translate("Unit1", "補正の値が指定されていません。補正の値を入れてください");
}

// Only "%1" is a place to fill; the last percent sign stays as text, so 42 gives "処理中 42%".
QString ProcessingMessage(int percent) { return QCoreApplication::translate("Unit1", "処理中 %1%").arg(percent); }

QString FinishedMessage() { return QCoreApplication::translate("Unit1", "終わりました"); }

QString NoSuchCameraFileMessage(const QString& value) {
  return QCoreApplication::translate("Unit1", "%1 というファイルはありません。比べるファイルを選んでください").arg(value);
}

// UpdatePlan picks this text when the change is 0 frames, a case PlanMessage cannot take because
// its `every` comes from dividing by that change.
QString NoFrameChangedMessage(const QString& copy) {
  return QCoreApplication::translate("Unit1", "フレームは変えずにコピーします → %1").arg(copy);
}

QString NoSuchFolderMessage(const QString& typed) {
  return QCoreApplication::translate("FileFolder", "%1 ディレクトリは存在しません").arg(typed);
}

QString PlanMessage(std::int64_t frames, const QString& seconds, std::uint64_t every, const QString& copy) {
  // All four values go in with one arg call, so a file name that itself contains "%1" is not
  // filled in again. The sign is always written: 120 frames read "+120".
  return QCoreApplication::translate("Unit1", "%1 フレーム（%2 秒）、%3 フレームに 1 か所 → %4")
      .arg(QString::asprintf("%+lld", static_cast<long long>(frames)), seconds, QString::number(every), copy);
}

QString AlreadyOfTheLengthMessage() {
  return QCoreApplication::translate("Unit1", "既に目標の長さです。コピーは作りません");
}

QString AligningMessage(int percent) { return QCoreApplication::translate("Unit1", "照合中 %1%").arg(percent); }

QString AlignmentMessage(double offsetSeconds, double driftPpm) {
  // Signs as --plan gives them, the minus a true minus sign.
  const QString minus = QStringLiteral("\u2212");
  // Six decimals and a forced sign: 2.4999871 becomes "+2.499987". Only the hyphen is replaced, so
  // the plus sign stays as printed.
  const QString offset = QString::asprintf("%+.6f", offsetSeconds).replace(u'-', minus);
  // One decimal, so a small negative drift keeps its sign after rounding: -0.04 reads as a minus
  // sign and "0.0".
  const QString drift = QString::asprintf("%+.1f", driftPpm).replace(u'-', minus);
  return QCoreApplication::translate("Unit1", "オフセット %1 秒、ずれ %2 ppm").arg(offset, drift);
}

QString NoCommandLineMessage(const QString& program, const QString& why) {
  return QCoreApplication::translate("Unit1", "%1 を起動できません: %2").arg(program, why);
}

QString NameNotTextMessage(const QString& file) {
  return QCoreApplication::translate("Unit1", "%1 は名前が UTF-8 でないので、映像の音と照合できません").arg(file);
}

namespace {

// Takes a source text chosen at run time; the literal must be marked with QT_TRANSLATE_NOOP where
// it stands for the translation tools to collect it.
QString Day(const char* text) { return QCoreApplication::translate("DayWindow", text); }

}  // namespace

QString DayColumnTitle(int column) {
  // The order is the column order. The table holds source texts, not translations, so being static
  // does not fix the language at the first call.
  static const char* const kTitles[] = {
      QT_TRANSLATE_NOOP("DayWindow", "テイク"),       QT_TRANSLATE_NOOP("DayWindow", "クリップ"),
      QT_TRANSLATE_NOOP("DayWindow", "オフセット (秒)"), QT_TRANSLATE_NOOP("DayWindow", "ドリフト (ppm)"),
      QT_TRANSLATE_NOOP("DayWindow", "スコア"),       QT_TRANSLATE_NOOP("DayWindow", "レコーダーの誤差 (秒)"),
      QT_TRANSLATE_NOOP("DayWindow", "見つけ方"),     QT_TRANSLATE_NOOP("DayWindow", "状態"),
  };
  // Columns 0 to 7 have a title; -1 or 8 gives an empty string instead of a read outside the
  // table.
  return column >= 0 && column < static_cast<int>(std::size(kTitles)) ? Day(kTitles[column]) : QString();
}

QString FoundByText(const QString& foundBy) {
  if (foundBy == QLatin1String("timecode")) return QCoreApplication::translate("DayWindow", "タイムコードの位置で音を確認");
  if (foundBy == QLatin1String("timecode_only")) return QCoreApplication::translate("DayWindow", "タイムコードだけ");
  if (foundBy == QLatin1String("search")) return QCoreApplication::translate("DayWindow", "一日の音から探索");
  // A word not listed above is shown untranslated rather than dropped.
  return foundBy;
}

QString SyncedText() { return QCoreApplication::translate("DayWindow", "同期"); }
QString SyncedOtherCameraText() { return QCoreApplication::translate("DayWindow", "同期、ほかのカメラにも"); }
QString SyncedPassedOverText(const QString& clip, const QString& forClip) {
  // Both names are filled in together, so a "%2" inside the first is left alone.
  return QCoreApplication::translate("DayWindow", "同期、%1 は同じ時刻の %2 に譲りました").arg(clip, forClip);
}
QString RefusedText(const QString& reason) { return QCoreApplication::translate("DayWindow", "照合できません: %1").arg(reason); }
QString NoTakeMatchedText() { return QCoreApplication::translate("DayWindow", "どのテイクとも合いません"); }
QString PassedOverFileText(const QString& reason) { return QCoreApplication::translate("DayWindow", "参照にしません: %1").arg(reason); }
QString WrittenText() { return QCoreApplication::translate("DayWindow", "書きました"); }
QString NotWrittenText(const QString& reason) { return QCoreApplication::translate("DayWindow", "書けませんでした: %1").arg(reason); }
QString DayMeasuringMessage(const QString& word, int percent) {
  // A given word replaces the general text and is shown as it comes, so it must already be in the
  // user's language.
  return word.isEmpty() ? QCoreApplication::translate("DayWindow", "照合中 %1%").arg(percent) : QStringLiteral("%1 %2%").arg(word).arg(percent);
}
QString DayWritingMessage(int percent) { return QCoreApplication::translate("DayWindow", "書き出し中 %1%").arg(percent); }
QString DayMeasuredMessage(int takes, int synced, int refused, int unmatched) {
  // Each arg fills the lowest number still open, so the calls must follow %1 to %4 even where a
  // translation orders them differently. Takes 5, synced 3, refused 2 and unmatched 1 fill them in
  // that order.
  return QCoreApplication::translate("DayWindow", "テイク %1 件: 同期 %2、照合できない %3。どのテイクとも合わないクリップ %4 本")
      .arg(takes)
      .arg(synced)
      .arg(refused)
      .arg(unmatched);
}
QString DayWrittenMessage(int copies, int timelines, int synced) {
  return QCoreApplication::translate("DayWindow", "書きました: コピー %1、タイムライン %2、同期したクリップ %3").arg(copies).arg(timelines).arg(synced);
}
QString DayFailedMessage(const QString& why) { return QCoreApplication::translate("DayWindow", "できませんでした: %1").arg(why); }
// The text says that no files are left behind, so it fits only after the job's output has been
// removed.
QString CancelledMessage() { return QCoreApplication::translate("DayWindow", "中止しました。ファイルは残していません"); }
QString NoCamerasMessage() { return QCoreApplication::translate("DayWindow", "カメラのフォルダかファイルを加えてください"); }
QString NoTakesMessage() { return QCoreApplication::translate("DayWindow", "テイクのファイルかフォルダを加えてください"); }
