// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Messages.h"

#include "platform/Translate.h"

#include <QCoreApplication>


QString NoDestinationMessage() {
  return QCoreApplication::translate("Unit1", "保存先フォルダが指定されていません。保存先フォルダを選んでください");
}

QString NoValueMessage() {
  return QCoreApplication::translate("Unit1", "補正の値が指定されていません。補正の値を入れてください");
}

QString ProcessingMessage(int percent) { return QCoreApplication::translate("Unit1", "処理中 %1%").arg(percent); }

QString FinishedMessage() { return QCoreApplication::translate("Unit1", "終わりました"); }

QString NoSuchCameraFileMessage(const QString& value) {
  return QCoreApplication::translate("Unit1", "%1 というファイルはありません。比べるファイルを選んでください").arg(value);
}

QString NoFrameChangedMessage(const QString& copy) {
  return QCoreApplication::translate("Unit1", "フレームは変えずにコピーします → %1").arg(copy);
}

QString NoSuchFolderMessage(const QString& typed) {
  return QCoreApplication::translate("FileFolder", "%1 ディレクトリは存在しません").arg(typed);
}

QString PlanMessage(std::int64_t frames, const QString& seconds, std::uint64_t every, const QString& copy) {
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
  const QString offset = QString::asprintf("%+.6f", offsetSeconds).replace(u'-', minus);
  const QString drift = QString::asprintf("%+.1f", driftPpm).replace(u'-', minus);
  return QCoreApplication::translate("Unit1", "オフセット %1 秒、ずれ %2 ppm").arg(offset, drift);
}

QString NoCommandLineMessage(const QString& program, const QString& why) {
  return QCoreApplication::translate("Unit1", "%1 を起動できません: %2").arg(program, why);
}

QString NameNotTextMessage(const QString& file) {
  return QCoreApplication::translate("Unit1", "%1 は名前が UTF-8 でないので、映像の音と照合できません").arg(file);
}
