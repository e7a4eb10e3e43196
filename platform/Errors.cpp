// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"

#include "platform/Translate.h"

#include <QCoreApplication>

#include <cstring>

namespace platform {
namespace {

// Builds the message for each error while the error is constructed, so its language is the one
// current at that moment. A file error is worded from the inside out: the type name goes into the
// reason, the reason into the sentence about the path, and the base class keeps the result as both
// QString and UTF-8.
QString FileTypeName(TFileType type) {
  switch (type) {
    case TFileType::Folder: return QCoreApplication::translate("Errors", "フォルダ");
    case TFileType::Pipe: return QCoreApplication::translate("Errors", "名前付きパイプ");
    case TFileType::Socket: return QCoreApplication::translate("Errors", "ソケット");
    case TFileType::Device: return QCoreApplication::translate("Errors", "デバイス");
    case TFileType::Other: break;
  }
  return QCoreApplication::translate("Errors", "特殊なファイル");
}

QString FileMessage(EFileError::TOperation operation, const TPath& path, const TFileReason& reason) {
  const char* pattern = nullptr;
  switch (operation) {
    case EFileError::TOperation::Open: pattern = QT_TRANSLATE_NOOP("Errors", "ファイル「%1」を開けません: %2"); break;
    case EFileError::TOperation::Create: pattern = QT_TRANSLATE_NOOP("Errors", "ファイル「%1」を作成できません: %2"); break;
    case EFileError::TOperation::Read: pattern = QT_TRANSLATE_NOOP("Errors", "ファイル「%1」を読み込めません: %2"); break;
    case EFileError::TOperation::Write: pattern = QT_TRANSLATE_NOOP("Errors", "ファイル「%1」に書き込めません: %2"); break;
  }
  // Both arguments go in together, so a path that itself contains "%2" is not taken for a
  // placeholder.
  return QCoreApplication::translate("Errors", pattern).arg(path.Display(), ReasonText(reason));
}

}  // namespace

// The message_ member is declared before utf8_, so it is already filled when utf8_ is made from
// it; the parameter has been moved from by then.
Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toStdString()) {}

EConvertError::EConvertError(const QString& text)
    : Exception(QCoreApplication::translate("Errors", "「%1」は有効な整数ではありません").arg(text)), text_(text) {}

EConvertError::EConvertError(QString text, QString message) : Exception(std::move(message)), text_(std::move(text)) {}

QString ReasonText(const TFileReason& reason) {
  switch (reason.Kind) {
    case TFileReason::TKind::System:
      // The C library's own text, in the language of the user's locale.
      return QString::fromLocal8Bit(std::strerror(reason.Errno));
    case TFileReason::TKind::EndedEarly:
      // Chained calls fill the lowest placeholder first: with Wanted 100 and Got 40, %1 becomes
      // 100 and %2 becomes 40.
      return QCoreApplication::translate("Errors", "ファイルが途中で終わっています（%1 バイト中 %2 バイトしか読めません）")
          .arg(reason.Wanted)
          .arg(reason.Got);
    case TFileReason::TKind::NotRegular:
      return QCoreApplication::translate("Errors", "通常のファイルではありません（%1）").arg(FileTypeName(reason.Type));
    case TFileReason::TKind::SymbolicLink:
      return QCoreApplication::translate("Errors", "シンボリックリンクです。リンクもリンク先も書き換えません");
    case TFileReason::TKind::SourceItself:
      return QCoreApplication::translate("Errors", "元のファイルそのものです。元のファイルは書き換えません");
    case TFileReason::TKind::Described:
      break;
  }
  return reason.Text;
}

// The base is built before the members, so FileMessage reads path and reason while they still hold
// their values; the moves come afterwards.
EFileError::EFileError(TOperation operation, TPath path, TFileReason reason)
    : Exception(FileMessage(operation, path, reason)),
      operation_(operation),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

// Here too the message is formatted before the text is moved into what_.
EDivByZero::EDivByZero(QString what)
    : Exception(QCoreApplication::translate("Errors", "0 で割り算をしようとしました（%1）").arg(what)), what_(std::move(what)) {}

EAbort::EAbort() : Exception(QCoreApplication::translate("Errors", "中断しました")) {}

}  // namespace platform
