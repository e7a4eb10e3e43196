// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Messages.h"

#include "platform/Translate.h"

#include <QCoreApplication>


QString NoDestinationMessage() {
  return QCoreApplication::translate("Unit1", "保存先フォルダが指定されていません。保存先フォルダを選んでください");
}

QString NoSuchFolderMessage(const QString& typed) {
  return QCoreApplication::translate("FileFolder", "%1 ディレクトリは存在しません").arg(typed);
}
