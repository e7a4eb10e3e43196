// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the recorder wrote of a take in its iXML chunk: the scene and take
// an editor finds it by, the sound mixer's note, whether it was circled,
// and the names of its tracks ("Boom", "Lav 1").

#include "wave/format/WaveInfo.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace wave {

struct TTakeNames {
  QString Scene, Take, Note;
  bool Circled = false;
  // TRACK_LIST's names in the order of the file's channels (INTERLEAVE_INDEX).
  QStringList Tracks;
  // "12A/3", or empty where the scene or the take is missing.
  QString Label() const { return Scene.isEmpty() || Take.isEmpty() ? QString() : Scene + u'/' + Take; }
};

// Nothing where the file has no iXML chunk, or one that is not XML.
std::optional<TTakeNames> ReadTakeNames(const TWaveInfo& info);

}  // namespace wave
