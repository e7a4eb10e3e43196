// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files a timeline refers to, each defined at its first use and
// referred to by its id after it: the one bookkeeping every form shares.

#include "platform/Path.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <utility>

namespace timeline {

// A file's URL: `prefix` ("file://localhost", "file://") and its absolute
// path, every byte but the unreserved ones and '/' percent-encoded, so that
// any name survives.
inline QString FileUrl(const platform::TPath& path, const char* prefix) {
  return QString::fromLatin1(prefix) + QString::fromLatin1(path.Bytes().toPercentEncoding("/"));
}

class TFileIds {
public:
  explicit TFileIds(const char* prefix) : prefix_(QString::fromLatin1(prefix)) {}
  // The file's id, and whether this is its first use.
  std::pair<QString, bool> Use(const platform::TPath& path) {
    const auto [it, first] = ids_.try_emplace(path.Bytes(), prefix_ + QString::number(ids_.size() + 1));
    return {it->second, first};
  }

private:
  QString prefix_;
  std::map<QByteArray, QString> ids_;
};

}  // namespace timeline
