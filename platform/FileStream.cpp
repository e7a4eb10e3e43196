#include "platform/FileStream.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/uio.h>

namespace platform {
namespace {

// A created file's bytes are handed to the device in runs of this size as
// they are written.
constexpr std::int64_t kWriteBackRun = std::int64_t{8} << 20;

QString NativeName(const QString& fileName) { return QDir::toNativeSeparators(fileName); }

}  // namespace

TFileStream::TFileStream(const QString& fileName, Mode mode) : fileName_(fileName), mode_(mode) {
  // Unbuffered: the callers move data in large blocks of their own, and an
  // error must surface at the call that caused it, not at a later flush.
  if (mode == Mode::OpenRead) {
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
      throw EFOpenError(NativeName(fileName), file->errorString());
    file_ = std::move(file);
  } else {
    auto file = std::make_unique<QSaveFile>(fileName);
    // Never fall back to writing the final file in place: that would leave a
    // half-written file behind on failure.
    file->setDirectWriteFallback(false);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
      throw EFCreateError(NativeName(fileName), file->errorString());
    file_ = std::move(file);
  }
}

TFileStream::~TFileStream() = default;  // QSaveFile discards an uncommitted file

std::int64_t TFileStream::Size() const { return file_->size(); }

void TFileStream::Seek(std::int64_t offset) {
  if (!file_->seek(offset)) {
    const QString reason = file_->errorString();
    if (mode_ == Mode::OpenRead) throw EReadError(NativeName(fileName_), reason);
    throw EWriteError(NativeName(fileName_), reason);
  }
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  auto* out = static_cast<char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const qint64 n = file_->read(out + done, count - done);
    if (n < 0) throw EReadError(NativeName(fileName_), file_->errorString());
    if (n == 0) break;
    done += n;
  }
  return done;
}

void TFileStream::ReadBuffer(void* buffer, std::int64_t count) {
  const std::int64_t got = Read(buffer, count);
  if (got != count)
    throw EReadError(NativeName(fileName_),
                     QStringLiteral("ファイルが途中で終わっています（%1 バイト中 %2 バイトしか読めません）")
                         .arg(count)
                         .arg(got));
}

void TFileStream::Write(const void* buffer, std::int64_t count) {
  const TByteRun run{buffer, static_cast<std::size_t>(count)};
  WriteGather(&run, 1);
}

void TFileStream::WriteGather(const TByteRun* runs, std::size_t count) {
  // Straight to the descriptor: the file is unbuffered, so Qt holds nothing
  // back that these bytes could overtake.
  const int fd = file_->handle();
  std::vector<iovec> pending;
  pending.reserve(std::min<std::size_t>(count, IOV_MAX));
  std::size_t next = 0;
  while (next < count || !pending.empty()) {
    while (next < count && pending.size() < IOV_MAX) {
      if (runs[next].Size > 0) pending.push_back({const_cast<void*>(runs[next].Data), runs[next].Size});
      ++next;
    }
    if (pending.empty()) break;
    const ssize_t n = ::writev(fd, pending.data(), static_cast<int>(pending.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      throw EWriteError(NativeName(fileName_), QString::fromLocal8Bit(std::strerror(error)));
    }
    written_ += n;
    // Drop what was written; a partial write leaves the rest for the next call.
    auto written = static_cast<std::size_t>(n);
    std::size_t done = 0;
    while (done < pending.size() && written >= pending[done].iov_len) written -= pending[done++].iov_len;
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done));
    if (written > 0) {
      pending.front().iov_base = static_cast<char*>(pending.front().iov_base) + written;
      pending.front().iov_len -= written;
    }
  }
  if (mode_ == Mode::Create && written_ - writeBackFrom_ >= kWriteBackRun) StartWriteBack();
}

// Commit() flushes the whole file to the device before the file takes its
// name. Starting that early, run by run, lets the device write while the
// rest is still being copied, so the flush at the end waits for little more
// than the last run. Only a start: a failure shows at the flush, which
// reports it.
void TFileStream::StartWriteBack() {
  ::sync_file_range(file_->handle(), writeBackFrom_, written_ - writeBackFrom_, SYNC_FILE_RANGE_WRITE);
  writeBackFrom_ = written_;
}

void TFileStream::Commit() {
  if (mode_ != Mode::Create) throw std::logic_error("Commit() on a stream opened for reading");
  auto& file = static_cast<QSaveFile&>(*file_);
  if (!file.commit()) {
    if (file.error() == QFileDevice::RenameError)
      throw EFCreateError(NativeName(fileName_), file.errorString());
    throw EWriteError(NativeName(fileName_), file.errorString());
  }
}

}  // namespace platform
