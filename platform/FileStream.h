// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Path.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace platform {

// A piece of memory to write.
struct TByteRun {
  const void* Data;
  std::size_t Size;
};

// Which file a name stands for: two names of one file share it.
struct TFileId {
  dev_t Device = 0;
  ino_t Inode = 0;
  friend bool operator==(const TFileId&, const TFileId&) = default;
  friend auto operator<=>(const TFileId&, const TFileId&) = default;
};

// The file that `path` names itself (a symbolic link is not followed);
// nothing when there is none.
std::optional<TFileId> FileIdOf(const TPath& path);

// Whether `path` names a folder (following links, as opening would).
bool IsFolder(const TPath& path);

// The entries directly in `folder` but folders ("." and ".." left out),
// each as the folder's path joined to its name, in the byte order of the
// names. Raises EFOpenError where the folder cannot be read.
std::vector<TPath> FolderFiles(const TPath& folder);

// A file opened for reading, or created for writing, with 64-bit positions.
//
// OpenRead takes regular files only: a folder, a device, a pipe or a socket
// is refused at once, without waiting on it.
//
// Create writes into a temporary file in the final name's folder: unnamed
// where the file system allows it, otherwise a hidden ".varnelo-…" file.
// Commit() flushes it to the device, checks that the flush succeeded, and
// only then puts it under the final name in one rename. A stream destroyed
// without Commit() (an error, an early return) removes its temporary file,
// so a failed run leaves neither a partial file nor a damaged earlier copy
// of that name. The final name is never written through: a symbolic link
// there, or the file `keep` (the source of a copy) under any name, is
// refused before anything is written, and checked again at Commit(). A name
// longer than its folder allows is refused before anything is written.
//
// Every failure raises: EFOpenError / EFCreateError on open, EReadError on a
// read error, EWriteError when a write or the final flush fails. Messages
// name the path and the system's reason.
class TFileStream {
public:
  enum class Mode {
    OpenRead,  // an existing regular file, read only; the file is never written
    Create,    // a new file, replacing one of that name on Commit()
  };

  TFileStream(const TPath& path, Mode mode, std::optional<TFileId> keep = std::nullopt);
  ~TFileStream();
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  const TPath& FileName() const noexcept { return path_; }
  std::int64_t Size() const;
  TFileId Id() const;

  // Positions the stream at `offset` bytes from the start.
  void Seek(std::int64_t offset);

  // Reads up to `count` bytes; returns the count moved, which is smaller
  // only at the end of the file.
  std::int64_t Read(void* buffer, std::int64_t count);

  // Reads exactly `count` bytes, or raises EReadError.
  void ReadBuffer(void* buffer, std::int64_t count);

  // Writes all `count` bytes, or raises EWriteError.
  void Write(const void* buffer, std::int64_t count);

  // Writes the runs one after another, as few system calls as the system
  // allows, or raises EWriteError.
  void WriteGather(const TByteRun* runs, std::size_t count);

  // Appends `count` bytes of `source` from `offset` by the kernel's own copy,
  // without passing them through this process. Returns false, having copied
  // nothing, where the file systems cannot do that (the caller then copies
  // by reading and writing); raises EReadError when the source ends before
  // `count` bytes and EWriteError on any other failure.
  bool CopyFrom(const TFileStream& source, std::int64_t offset, std::int64_t count);

  // Whether the file lies on a network file system (NFS, SMB), where the
  // kernel's copy may become a copy on the server, the bytes never crossing
  // the network.
  bool OnNetworkFileSystem() const;

  // Create mode only: reserves room for a file of `size` bytes on the
  // device, so that a disk without that room fails here, before the copy;
  // on tmpfs, where reserving costs a write of its own, checks its free
  // room instead. Raises EWriteError; a file system that cannot reserve is
  // no failure.
  void Reserve(std::int64_t size);

  // Create mode only: flushes and moves the written file to its final name.
  void Commit();

  // For the tests: Create mode makes named temporaries, as on file systems
  // that have no unnamed ones.
  static void ForceNamedTemporaries(bool force);

private:
  void OpenForReading();
  void CreateTemporary();
  void CheckFinalName() const;
  QByteArray NewTemporaryName() const;
  void StartWriteBack();
  void Discard() noexcept;
  [[noreturn]] void RaiseWriteError(int error) const;

  TPath path_;
  Mode mode_;
  std::optional<TFileId> keep_;
  int fd_ = -1;
  int folderFd_ = -1;        // Create: the final name's folder
  QByteArray name_;          // Create: the final name within that folder
  QByteArray temporaryName_; // Create: the temporary's name while it has one
  std::int64_t written_ = 0;        // bytes written so far
  std::int64_t writeBackFrom_ = 0;  // first byte not yet handed to the device
};

}  // namespace platform
