// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/ThinVolume.h"

#include <QDir>
#include <QProcess>

#include <unistd.h>

namespace testing_support {
namespace {

// Builds a small tmpfs, an ext4 image on it and a loop mount of that image, by running the
// system's own tools. The constructor stops at the first step that fails and keeps the reason; the
// destructor undoes what the flags and the base path say was done.
bool RunQuietly(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

TThinVolume::TThinVolume() {
  if (::geteuid() != 0) {
    whyNot_ = QStringLiteral("needs root to mount a loop device");
    return;
  }
  base_ = QDir::tempPath() + QStringLiteral("/varnelo-thin-") + QString::number(::getpid());
  const QString backing = base_ + QStringLiteral("/backing");
  folder_ = base_ + QStringLiteral("/volume");
  if (!QDir().mkpath(backing) || !QDir().mkpath(folder_)) {
    whyNot_ = QStringLiteral("cannot make folders in ") + QDir::tempPath();
    return;
  }
  if (!RunQuietly(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                            QStringLiteral("size=8m"), QStringLiteral("tmpfs"), backing})) {
    whyNot_ = QStringLiteral("cannot mount a tmpfs");
    return;
  }
  // Set at once, so that the tmpfs is unmounted even when a later step fails.
  tmpfsMounted_ = true;
  const QString image = backing + QStringLiteral("/image");
  // The image is sparse, which is how 64 MiB fits on an 8 MiB tmpfs.
  if (!RunQuietly(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("64M"), image}) ||
      !RunQuietly(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image})) {
    whyNot_ = QStringLiteral("cannot make an ext4 image (mkfs.ext4 missing?)");
    return;
  }
  if (!RunQuietly(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, folder_})) {
    whyNot_ = QStringLiteral("cannot mount a loop device");
    return;
  }
  ready_ = true;
}

TThinVolume::~TThinVolume() {
  // The loop mount goes first, since it keeps the image on the tmpfs in use.
  if (ready_) RunQuietly(QStringLiteral("umount"), {folder_});
  if (tmpfsMounted_) RunQuietly(QStringLiteral("umount"), {base_ + QStringLiteral("/backing")});
  // An empty path would make QDir mean the working directory, and this would delete it.
  if (!base_.isEmpty()) QDir(base_).removeRecursively();
}

}  // namespace testing_support
