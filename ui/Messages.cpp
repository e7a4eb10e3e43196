#include "ui/Messages.h"

#include "platform/Translate.h"

using platform::Translate;

QString NoDestinationMessage() {
  return Translate("Unit1", "保存先フォルダが指定されていません。保存先フォルダを選んでください");
}

QString NoSuchFolderMessage(const QString& typed) {
  return Translate("FileFolder", "%1 ディレクトリは存在しません").arg(typed);
}
