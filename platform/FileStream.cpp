// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileStream.h"

#include "platform/Errors.h"
#include "platform/PathParts.h"

#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform {
namespace {

// A created file's bytes are handed to the device in runs of this size as
// they are written.
constexpr std::int64_t kWriteBackRun = std::int64_t{8} << 20;

// Temporaries that have to be named are hidden and carry our mark, so that
// one left by a killed run is recognisably ours: ".varnelo-" + a random
// part + "-" + as much of the final name as the folder's length limit allows.
constexpr char kTemporaryMark[] = ".varnelo-";
constexpr int kTemporaryRandomDigits = 8;
constexpr int kTemporaryAttempts = 100;

std::atomic<bool> forceNamedTemporaries{false};

TFileType TypeOf(mode_t mode) {
  if (S_ISDIR(mode)) return TFileType::Folder;
  if (S_ISFIFO(mode)) return TFileType::Pipe;
  if (S_ISSOCK(mode)) return TFileType::Socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return TFileType::Device;
  return TFileType::Other;
}

// `name` cut to at most `limit` bytes, never inside a UTF-8 sequence.
QByteArray CutName(const QByteArray& name, qsizetype limit) {
  if (name.size() <= limit) return name;
  qsizetype cut = std::max<qsizetype>(limit, 0);
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.left(cut);
}

}  // namespace

std::optional<TFileId> FileIdOf(const TPath& path) {
  struct stat st {};
  if (::lstat(path.CStr(), &st) != 0) return std::nullopt;
  return TFileId{st.st_dev, st.st_ino};
}

bool IsFolder(const TPath& path) {
  struct stat st {};
  return ::stat(path.CStr(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<TPath> FolderFiles(const TPath& folder) {
  DIR* opened = ::opendir(folder.CStr());
  if (!opened) throw EFOpenError(folder, TFileReason::System(errno));
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, ::closedir);
  const QByteArray prefix = IncludeTrailingDelimiter(folder).Bytes();
  std::vector<QByteArray> names;
  for (;;) {
    errno = 0;  // readdir tells its end and its failure apart only by errno
    const dirent* entry = ::readdir(dir.get());
    if (!entry) break;
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!IsFolder(TPath::FromBytes(prefix + name))) names.push_back(name);
  }
  if (errno != 0) throw EFOpenError(folder, TFileReason::System(errno));
  std::sort(names.begin(), names.end());
  std::vector<TPath> files;
  for (const QByteArray& name : names) files.push_back(TPath::FromBytes(prefix + name));
  return files;
}

void TFileStream::ForceNamedTemporaries(bool force) { forceNamedTemporaries = force; }

TFileStream::TFileStream(const TPath& path, Mode mode, std::optional<TFileId> keep)
    : path_(path), mode_(mode), keep_(keep) {
  try {
    if (mode == Mode::OpenRead) {
      OpenForReading();
    } else {
      CreateTemporary();
    }
  } catch (...) {
    Discard();
    throw;
  }
}

TFileStream::~TFileStream() { Discard(); }

void TFileStream::Discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporaryName_.isEmpty()) ::unlinkat(folderFd_, temporaryName_.constData(), 0);
  temporaryName_.clear();
  if (folderFd_ >= 0) ::close(folderFd_);
  folderFd_ = -1;
}

void TFileStream::OpenForReading() {
  // Without O_NONBLOCK, opening a pipe would wait for a writer, for ever.
  fd_ = ::open(path_.CStr(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) throw EFOpenError(path_, TFileReason::System(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw EFOpenError(path_, TFileReason::System(errno));
  if (!S_ISREG(st.st_mode)) throw EFOpenError(path_, TFileReason::NotRegular(TypeOf(st.st_mode)));
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
    throw EFOpenError(path_, TFileReason::System(errno));
}

void TFileStream::CreateTemporary() {
  const QByteArray& bytes = path_.Bytes();
  const qsizetype slash = bytes.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : bytes.left(slash);
  name_ = bytes.mid(slash + 1);
  if (name_.isEmpty() || name_ == "." || name_ == "..")
    throw EFCreateError(path_, TFileReason::System(EISDIR));
  folderFd_ = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) throw EFCreateError(path_, TFileReason::System(errno));
  // Refused before anything is copied: a name the folder cannot hold would
  // otherwise fail only at the very end.
  const long nameMax = ::fpathconf(folderFd_, _PC_NAME_MAX);
  if (name_.size() > (nameMax > 0 ? nameMax : NAME_MAX))
    throw EFCreateError(path_, TFileReason::System(ENAMETOOLONG));
  CheckFinalName();

  if (!forceNamedTemporaries) {
    fd_ = ::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
    // Only a file system without unnamed files falls back to a named one.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      throw EFCreateError(path_, TFileReason::System(errno));
  }
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const QByteArray name = NewTemporaryName();
    fd_ = ::openat(folderFd_, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      temporaryName_ = name;
      return;
    }
    if (errno != EEXIST) throw EFCreateError(path_, TFileReason::System(errno));
  }
  throw EFCreateError(path_, TFileReason::System(EEXIST));
}

QByteArray TFileStream::NewTemporaryName() const {
  const long nameMax = ::fpathconf(folderFd_, _PC_NAME_MAX);
  const qsizetype limit = nameMax > 0 ? nameMax : NAME_MAX;
  QByteArray name = kTemporaryMark;
  name += QByteArray::number(QRandomGenerator::global()->generate(), 16)
              .rightJustified(kTemporaryRandomDigits, '0');
  name += '-';
  return name + CutName(name_, limit - name.size());
}

// The final name must not be a link (writing there would replace whatever
// it points to, the source perhaps) nor the file we must keep.
void TFileStream::CheckFinalName() const {
  struct stat st {};
  if (::fstatat(folderFd_, name_.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    throw EFCreateError(path_, TFileReason::System(errno));
  }
  if (S_ISLNK(st.st_mode))
    throw EFCreateError(path_, TFileReason::Of(TFileReason::TKind::SymbolicLink));
  if (S_ISDIR(st.st_mode)) throw EFCreateError(path_, TFileReason::System(EISDIR));
  if (keep_ && TFileId{st.st_dev, st.st_ino} == *keep_)
    throw EFCreateError(path_, TFileReason::Of(TFileReason::TKind::SourceItself));
}

std::int64_t TFileStream::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    if (mode_ == Mode::OpenRead) throw EReadError(path_, TFileReason::System(errno));
    RaiseWriteError(errno);
  }
  return st.st_size;
}

TFileId TFileStream::Id() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw EReadError(path_, TFileReason::System(errno));
  return {st.st_dev, st.st_ino};
}

void TFileStream::RaiseWriteError(int error) const {
  throw EWriteError(path_, TFileReason::System(error));
}

void TFileStream::Seek(std::int64_t offset) {
  if (::lseek(fd_, offset, SEEK_SET) < 0) {
    if (mode_ == Mode::OpenRead) throw EReadError(path_, TFileReason::System(errno));
    RaiseWriteError(errno);
  }
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  auto* out = static_cast<char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, out + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(path_, TFileReason::System(errno));
    if (n == 0) break;
    done += n;
  }
  return done;
}

void TFileStream::ReadBuffer(void* buffer, std::int64_t count) {
  const std::int64_t got = Read(buffer, count);
  if (got != count)
    throw EReadError(path_, TFileReason::EndedEarly(count, got));
}

void TFileStream::Write(const void* buffer, std::int64_t count) {
  const TByteRun run{buffer, static_cast<std::size_t>(count)};
  WriteGather(&run, 1);
}

void TFileStream::WriteGather(const TByteRun* runs, std::size_t count) {
  std::vector<iovec> pending;
  pending.reserve(std::min<std::size_t>(count, IOV_MAX));
  std::size_t next = 0;
  while (next < count || !pending.empty()) {
    while (next < count && pending.size() < IOV_MAX) {
      if (runs[next].Size > 0) pending.push_back({const_cast<void*>(runs[next].Data), runs[next].Size});
      ++next;
    }
    if (pending.empty()) break;
    const ssize_t n = ::writev(fd_, pending.data(), static_cast<int>(pending.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RaiseWriteError(n < 0 ? errno : ENOSPC);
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

bool TFileStream::CopyFrom(const TFileStream& source, std::int64_t offset, std::int64_t count) {
  loff_t from = offset;
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::copy_file_range(source.fd_, &from, fd_, nullptr, static_cast<std::size_t>(count - done), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && done == 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS))
      return false;
    if (n < 0) RaiseWriteError(errno);
    if (n == 0)
      throw EReadError(source.path_, TFileReason::EndedEarly(count, done));
    done += n;
    written_ += n;
  }
  if (written_ - writeBackFrom_ >= kWriteBackRun) StartWriteBack();
  return true;
}

// Commit() flushes the whole file to the device before the file takes its
// name. Starting that early, run by run, lets the device write while the
// rest is still being copied, so the flush at the end waits for little more
// than the last run. Only a start: a failure shows at the flush, which
// reports it.
void TFileStream::StartWriteBack() {
  ::sync_file_range(fd_, writeBackFrom_, written_ - writeBackFrom_, SYNC_FILE_RANGE_WRITE);
  writeBackFrom_ = written_;
}

bool TFileStream::OnNetworkFileSystem() const {
  // The magic numbers of linux/magic.h and the SMB client's.
  constexpr std::uint32_t kNfs = 0x6969, kSmb = 0x517B, kCifs = 0xFF534D42, kSmb2 = 0xFE534D42;
  struct statfs fs {};
  if (::fstatfs(fd_, &fs) != 0) return false;
  const auto type = static_cast<std::uint32_t>(fs.f_type);
  return type == kNfs || type == kSmb || type == kCifs || type == kSmb2;
}

void TFileStream::Reserve(std::int64_t size) {
  if (mode_ != Mode::Create || size <= written_) return;
  // tmpfs takes a reservation as pages it allocates and zero-fills at once,
  // all of which the copy then writes again (a fifth of a copy's time in
  // memory); its free room, which nothing else books meanwhile but other
  // writers, tells as early whether the copy fits.
  struct statfs fs {};
  if (::fstatfs(fd_, &fs) == 0 && fs.f_type == TMPFS_MAGIC) {
    const auto room = static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_bsize);
    if (room < static_cast<std::uint64_t>(size - written_)) RaiseWriteError(ENOSPC);
    return;
  }
  // The size the file says stays what was written: a copy that ends early
  // never carries reserved bytes as data.
  if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, written_, size - written_) == 0) return;
  const int error = errno;
  // File systems that cannot reserve room (some FUSE and network ones) are
  // written as before; any other failure, a full disk above all, is the
  // copy's failure now rather than after a part of it.
  if (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL) return;
  RaiseWriteError(error);
}

void TFileStream::Commit() {
  if (mode_ != Mode::Create) throw std::logic_error("Commit() on a stream opened for reading");
  // A file system may take every write into its cache and fail only when
  // the bytes go to the device (a full thin volume, a network share): the
  // flush's result decides whether there is a copy at all.
  if (::fdatasync(fd_) != 0) RaiseWriteError(errno);
  CheckFinalName();
  if (temporaryName_.isEmpty()) {
    // An unnamed file gets a hidden name first, so that the final name is
    // replaced by one rename, as an existing file of that name needs.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
    for (int attempt = 0; attempt < kTemporaryAttempts && temporaryName_.isEmpty(); ++attempt) {
      const QByteArray name = NewTemporaryName();
      if (::linkat(AT_FDCWD, self.constData(), folderFd_, name.constData(), AT_SYMLINK_FOLLOW) == 0 ||
          ::linkat(fd_, "", folderFd_, name.constData(), AT_EMPTY_PATH) == 0) {
        temporaryName_ = name;
      } else if (errno != EEXIST) {
        RaiseWriteError(errno);
      }
    }
    if (temporaryName_.isEmpty()) RaiseWriteError(EEXIST);
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) RaiseWriteError(errno);
  if (::renameat(folderFd_, temporaryName_.constData(), folderFd_, name_.constData()) != 0)
    throw EFCreateError(path_, TFileReason::System(errno));
  temporaryName_.clear();
  // The new name itself reaches the device with the folder. The data is
  // already there, so a crash before this leaves the earlier state, never a
  // partial file; a folder we may not open for reading is left to the system.
  const int folder = ::openat(folderFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

}  // namespace platform
