#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class QFileDevice;

namespace platform {

// A piece of memory to write.
struct TByteRun {
  const void* Data;
  std::size_t Size;
};

// A file opened for reading, or created for writing, with 64-bit positions.
//
// A stream made with Mode::Create writes into a temporary file beside the
// final name; Commit() puts it in place under that name in one rename. A
// stream destroyed without Commit() (an error, an early return) removes its
// temporary file, so a failed run leaves neither a partial file nor a damaged
// earlier copy of that name.
//
// Every failure raises: EFOpenError / EFCreateError on open, EReadError on a
// read error, EWriteError when a write cannot write its full count. Messages
// name the full path and the system's reason.
class TFileStream {
public:
  enum class Mode {
    OpenRead,  // an existing file, read only; the file is never written
    Create,    // a new file, replacing one of that name on Commit()
  };

  TFileStream(const QString& fileName, Mode mode);
  ~TFileStream();
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  const QString& FileName() const noexcept { return fileName_; }
  std::int64_t Size() const;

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

  // Create mode only: flushes and moves the written file to its final name.
  void Commit();

private:
  void StartWriteBack();

  QString fileName_;
  Mode mode_;
  std::unique_ptr<QFileDevice> file_;
  std::int64_t written_ = 0;        // bytes written through WriteGather()
  std::int64_t writeBackFrom_ = 0;  // first byte not yet handed to the device
};

}  // namespace platform
