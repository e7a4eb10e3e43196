// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the recorder wrote of a take in its iXML chunk: the scene and take
// an editor finds it by, the sound mixer's note, whether it was circled,
// and the names of its tracks ("Boom", "Lav 1").

#include "wave/format/WaveInfo.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace wave {

struct TTakeNames {
  QString Scene, Take, Note;
  bool Circled = false;
  // TRACK_LIST's names in the order of the file's channels (INTERLEAVE_INDEX).
  QStringList Tracks;
  // "12A/3", or empty where the scene or the take is missing.
  QString Label() const { return Scene.isEmpty() || Take.isEmpty() ? QString() : Scene + u'/' + Take; }
  // The names of the tracks of file `file` of a take of `files` files of
  // `channels` channels each, joined by " / ": where every file of a split
  // take lists the whole take's, this file's share of it; else its own.
  QString TracksOf(std::size_t file, std::size_t files, int channels) const;
};

// Nothing where the file has no iXML chunk, or one that is not XML.
std::optional<TTakeNames> ReadTakeNames(const TWaveInfo& info);

}  // namespace wave
