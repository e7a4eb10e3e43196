// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/correct/CopyNames.h"

#include "platform/PathParts.h"

namespace wave {
namespace {

// folder + the source's name without its last extension + " (label).wav".
platform::TPath CopyName(const platform::TPath& folder, const platform::TPath& sourcePath, const QByteArray& label) {
  return folder + platform::RemoveFileExt(platform::ExtractFileName(sourcePath)) +
         platform::TPath::FromBytes(" (" + label + ").wav");
}

}  // namespace

QByteArray MillisecondsText(std::int32_t n) { return (n >= 0 ? "+" : "") + QByteArray::number(n) + " ms"; }

QByteArray FramesText(std::int64_t k) {
  return (k >= 0 ? "+" : "") + QByteArray::number(static_cast<qlonglong>(k)) +
         (k == 1 || k == -1 ? " frame" : " frames");
}

platform::TPath MakeCorrectedName(const platform::TPath& folder, const platform::TPath& sourcePath,
                                  std::int32_t n) {
  // The name's own form, "-250ms" without a plus, as the first versions wrote it.
  return CopyName(folder, sourcePath, QByteArray::number(n) + "ms");
}

platform::TPath MakeFramesName(const platform::TPath& folder, const platform::TPath& sourcePath, std::int64_t k) {
  return CopyName(folder, sourcePath, FramesText(k));
}

}  // namespace wave
