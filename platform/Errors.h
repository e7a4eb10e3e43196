// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The error classes the program raises. Every failure surfaces as one of
// these. Each carries its data (the path, the system's error number, the
// text or value at fault) and a message for the user in the current
// language, formatted from that data; the platform's own messages are all
// formatted in Errors.cpp.

#include "platform/Path.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <string>

namespace platform {

class Exception : public std::exception {
public:
  explicit Exception(QString message);
  const QString& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

private:
  QString message_;
  std::string utf8_;
};

// A text that is not the kind of value asked for.
class EConvertError : public Exception {
public:
  // `text` is not an integer (the platform's own parsing).
  explicit EConvertError(const QString& text);
  // `text` is not what another layer's parser wanted; `message` says so.
  EConvertError(QString text, QString message);
  const QString& Text() const noexcept { return text_; }

private:
  QString text_;
};

// What kind of thing stands at a name that is not a regular file.
enum class TFileType { Folder, Pipe, Socket, Device, Other };

// Why a file operation failed.
struct TFileReason {
  enum class TKind {
    System,        // the system refused: Errno
    EndedEarly,    // the file held only Got of the Wanted bytes
    NotRegular,    // the name is no regular file but a Type
    SymbolicLink,  // an output name that is a symbolic link
    SourceItself,  // an output name that is the source file
    Described,     // found by another layer, which gives the Text
  };
  TKind Kind = TKind::System;
  int Errno = 0;
  std::int64_t Wanted = 0;
  std::int64_t Got = 0;
  TFileType Type = TFileType::Other;
  QString Text;

  static TFileReason System(int error) {
    TFileReason r;
    r.Errno = error;
    return r;
  }
  static TFileReason EndedEarly(std::int64_t wanted, std::int64_t got) {
    TFileReason r = Of(TKind::EndedEarly);
    r.Wanted = wanted;
    r.Got = got;
    return r;
  }
  static TFileReason NotRegular(TFileType type) {
    TFileReason r = Of(TKind::NotRegular);
    r.Type = type;
    return r;
  }
  static TFileReason Of(TKind kind) {
    TFileReason r;
    r.Kind = kind;
    return r;
  }
  static TFileReason Described(QString text) {
    TFileReason r = Of(TKind::Described);
    r.Text = std::move(text);
    return r;
  }
};

// The reason as the user reads it.
QString ReasonText(const TFileReason& reason);

// A file that could not be opened, created, read or written.
class EFileError : public Exception {
public:
  enum class TOperation { Open, Create, Read, Write };
  EFileError(TOperation operation, TPath path, TFileReason reason);
  TOperation Operation() const noexcept { return operation_; }
  const TPath& Path() const noexcept { return path_; }
  const TFileReason& Reason() const noexcept { return reason_; }

private:
  TOperation operation_;
  TPath path_;
  TFileReason reason_;
};

// A file that cannot be opened for reading.
class EFOpenError : public EFileError {
public:
  EFOpenError(TPath path, TFileReason reason) : EFileError(TOperation::Open, std::move(path), std::move(reason)) {}
};

// A file that cannot be created (or its replacement cannot be put in place).
class EFCreateError : public EFileError {
public:
  EFCreateError(TPath path, TFileReason reason)
      : EFileError(TOperation::Create, std::move(path), std::move(reason)) {}
};

// A read that failed, or came up short where the full count was required.
class EReadError : public EFileError {
public:
  EReadError(TPath path, TFileReason reason) : EFileError(TOperation::Read, std::move(path), std::move(reason)) {}
};

// A write that could not write its full count (disk full, I/O error), or
// whose data could not be made durable.
class EWriteError : public EFileError {
public:
  EWriteError(TPath path, TFileReason reason) : EFileError(TOperation::Write, std::move(path), std::move(reason)) {}
};

// A division whose divisor is zero; What says, in the user's language,
// which value was zero.
class EDivByZero : public Exception {
public:
  explicit EDivByZero(QString what);
  const QString& What() const noexcept { return what_; }

private:
  QString what_;
};

// Ends a handler quietly: the error report shows nothing for it.
class EAbort : public Exception {
public:
  EAbort();
};

[[noreturn]] inline void Abort() { throw EAbort(); }

// A value outside the range the operation can handle; the layer that found
// it formats the message, and may derive a class that carries the values.
class ERangeError : public Exception {
public:
  using Exception::Exception;
};

// Integer division that raises EDivByZero instead of dividing by zero, which
// C++ leaves undefined. `what` names the zero divisor for the message.
template <typename T>
T DivideOrRaise(T dividend, T divisor, const QString& what) {
  if (divisor == 0) throw EDivByZero(what);
  return dividend / divisor;
}

template <typename T>
T ModOrRaise(T dividend, T divisor, const QString& what) {
  if (divisor == 0) throw EDivByZero(what);
  return dividend % divisor;
}

}  // namespace platform
