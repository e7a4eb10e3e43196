// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real "full disk at the flush" for the tests: an ext4 file system on a
// loop device whose backing file lives on a tmpfs far smaller than the file
// system claims to be. Writes go into the page cache and succeed; the flush
// to the device then fails (ENOSPC or EIO), as on a full thin volume.
// Needs root, loop devices, mkfs.ext4 and mount.

#include <QString>

namespace testing_support {

class TThinVolume {
public:
  TThinVolume();
  ~TThinVolume();
  TThinVolume(const TThinVolume&) = delete;
  TThinVolume& operator=(const TThinVolume&) = delete;

  // Whether the volume is mounted; when not, WhyNot() says what was missing.
  bool IsReady() const { return ready_; }
  const QString& WhyNot() const { return whyNot_; }
  // The mounted file system: 64 MiB claimed, room for 8 MiB of data.
  const QString& Folder() const { return folder_; }

private:
  QString base_;     // holds the tmpfs and the mount point
  QString folder_;
  bool tmpfsMounted_ = false;
  bool ready_ = false;
  QString whyNot_;
};

}  // namespace testing_support
