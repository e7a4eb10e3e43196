// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/format/TakeNames.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <map>

namespace wave {

// Reads the iXML chunk in one forward pass, keeping a stack of open element names so that depth
// and parent tell a take's own fields from a track's. Track names gather in a map by index and
// become a plain list at the end, from which TracksOf cuts one file's share.
std::optional<TTakeNames> ReadTakeNames(const TWaveInfo& info) {
  if (!info.Ixml) return std::nullopt;
  // Recorders pad the chunk with NULs after the document.
  QByteArray text(reinterpret_cast<const char*>(info.Ixml->data()), static_cast<qsizetype>(info.Ixml->size()));
  // Bytes after the document's end would make the parse fail, and with it the whole read.
  if (const qsizetype end = text.indexOf('\0'); end >= 0) text.truncate(end);
  QXmlStreamReader reader(text);
  TTakeNames names;
  std::map<int, QString> tracks;  // by interleave index
  int index = 0;  // the track being read: its INTERLEAVE_INDEX, or its place in the list
  QString trackName;
  QStringList path;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      path << reader.name().toString();
      const QString& name = path.back();
      if (path.size() == 3 && path[1] == QLatin1String("TRACK_LIST") && name == QLatin1String("TRACK")) {
        // A default until an INTERLEAVE_INDEX above 0 replaces it: with two tracks stored, the
        // next starts at 3.
        index = static_cast<int>(tracks.size()) + 1;
        trackName.clear();
      } else if (path.size() == 2 && name != QLatin1String("TRACK_LIST")) {
        const QString value = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        path.removeLast();
        if (name == QLatin1String("SCENE")) names.Scene = value;
        else if (name == QLatin1String("TAKE")) names.Take = value;
        else if (name == QLatin1String("NOTE")) names.Note = value;
        else if (name == QLatin1String("CIRCLED")) names.Circled = value.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
      } else if (path.size() == 4 && path[2] == QLatin1String("TRACK")) {
        const QString value = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        path.removeLast();
        if (name == QLatin1String("NAME")) trackName = value;
        else if (name == QLatin1String("INTERLEAVE_INDEX") && value.toInt() > 0) index = value.toInt();
      }
    } else if (token == QXmlStreamReader::EndElement) {
      // Stored only when the track closes, as its name and index may come in either order. A track
      // without a name adds nothing, and a repeated index keeps the later name.
      if (path.size() == 3 && path[2] == QLatin1String("TRACK") && !trackName.isEmpty()) tracks[index] = trackName;
      path.removeLast();
    }
  }
  // An error anywhere discards the names already read too.
  if (reader.hasError()) return std::nullopt;
  // The map runs in ascending index order and gaps close up: indexes 1 and 3 become entries 0 and
  // 1.
  for (const auto& [i, name] : tracks) names.Tracks << name;
  return names;
}

QString TTakeNames::TracksOf(std::size_t file, std::size_t files, int channels) const {
  const auto width = static_cast<qsizetype>(channels < 1 ? 1 : channels);
  // With 2 files of 2 channels, a list of 4 names gives file 1 the two from entry 2; a list of 2
  // is too short to be the whole take's, so each file starts at 0.
  const qsizetype first = Tracks.size() >= static_cast<qsizetype>(files) * width ? static_cast<qsizetype>(file) * width : 0;
  return Tracks.mid(first, width).join(QStringLiteral(" / "));
}

}  // namespace wave
