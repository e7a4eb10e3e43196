#include "platform/Errors.h"

namespace platform {

Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toStdString()) {}

EFOpenError::EFOpenError(const QString& path, const QString& reason)
    : Exception(QStringLiteral("ファイル「%1」を開けません: %2").arg(path, reason)) {}

EFCreateError::EFCreateError(const QString& path, const QString& reason)
    : Exception(QStringLiteral("ファイル「%1」を作成できません: %2").arg(path, reason)) {}

EReadError::EReadError(const QString& path, const QString& reason)
    : Exception(QStringLiteral("ファイル「%1」を読み込めません: %2").arg(path, reason)) {}

EWriteError::EWriteError(const QString& path, const QString& reason)
    : Exception(QStringLiteral("ファイル「%1」に書き込めません: %2").arg(path, reason)) {}

EDivByZero::EDivByZero(const QString& what)
    : Exception(QStringLiteral("0 で割り算をしようとしました（%1）").arg(what)) {}

}  // namespace platform
