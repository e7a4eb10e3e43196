// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lets GoogleTest show QStrings as text in failure messages.

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

#include "platform/Path.h"

namespace platform {
inline void PrintTo(const TPath& path, std::ostream* os) { *os << '"' << path.Display().toStdString() << '"'; }
}  // namespace platform
