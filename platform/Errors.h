#pragma once
// The error classes the program raises. Every failure surfaces as one of
// these; the message is the user-visible text (Japanese), naming what failed
// and, where the system gave one, its reason.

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

// A text that is not the kind of value asked for (integer parsing).
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A file that cannot be opened for reading.
class EFOpenError : public Exception {
public:
  EFOpenError(const QString& path, const QString& reason);
};

// A file that cannot be created (or its replacement cannot be put in place).
class EFCreateError : public Exception {
public:
  EFCreateError(const QString& path, const QString& reason);
};

// A read that failed, or came up short where the full count was required.
class EReadError : public Exception {
public:
  EReadError(const QString& path, const QString& reason);
};

// A write that could not write its full count (disk full, I/O error).
class EWriteError : public Exception {
public:
  EWriteError(const QString& path, const QString& reason);
};

// A division whose divisor is zero; `what` says which value was zero.
class EDivByZero : public Exception {
public:
  explicit EDivByZero(const QString& what);
};

// Ends a handler quietly: the error report shows nothing for it.
class EAbort : public Exception {
public:
  EAbort() : Exception(QStringLiteral("中断しました")) {}
};

[[noreturn]] inline void Abort() { throw EAbort(); }

// A value outside the range the operation can handle.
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
