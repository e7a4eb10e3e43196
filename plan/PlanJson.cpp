// SPDX-License-Identifier: GPL-3.0-or-later
#include "plan/PlanJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace plan {

namespace {

// Every key, once.
namespace key {
// Turns the plan structs into single-line JSON objects and reads such lines back into the same
// structs. A file plan is written flat, while the failed, clip, mux and day kinds each sit as one
// object under a top-level key of their own, and that is how a reader tells the kinds apart. The
// object builders and their readers come in pairs sharing the key constants, so a change to one
// side needs its match on the other. Splitting whole output at newlines, ReadDay offers each line
// to the kinds in turn, and ReadPlanLines keeps the file plans alone. No state is held between
// calls.
constexpr char kSource[] = "source", kOutput[] = "output", kRate[] = "rate", kFramesBefore[] = "frames_before",
               kFramesAfter[] = "frames_after", kK[] = "K", kS[] = "S", kEditsPerSecond[] = "edits_per_second",
               kChangeSeconds[] = "change_seconds", kPlacement[] = "placement", kChunks[] = "chunks", kId[] = "id",
               kAction[] = "action", kOffsetSeconds[] = "offset_seconds", kAlign[] = "align", kDriftPpm[] = "drift_ppm",
               kWindows[] = "windows", kAt[] = "at", kLagSeconds[] = "lag_seconds", kScore[] = "score", kUsed[] = "used",
               kResidualFrames[] = "residual_frames", kLeadInFrames[] = "lead_in_frames", kReference[] = "reference",
               kMatches[] = "matches", kWindowsUsed[] = "windows_used", kTakeFromSeconds[] = "take_from_seconds",
               kTakeToSeconds[] = "take_to_seconds", kOtherCamera[] = "other_camera", kPassedOverFor[] = "passed_over_for",
               kFoundBy[] = "found_by",
               kTimecode[] = "timecode", kCopy[] = "copy", kTimeReference[] = "time_reference", kUnchanged[] = "unchanged",
               kTakeWas[] = "take_was", kRecorderOffSeconds[] = "recorder_off_seconds", kDay[] = "day",
               kCameras[] = "cameras", kCamera[] = "camera", kSpreadSeconds[] = "spread_seconds", kTakes[] = "takes",
               kMux[] = "mux", kFile[] = "file", kClip[] = "clip", kTracks[] = "tracks", kChannels[] = "channels",
               kBits[] = "bits", kFromSeconds[] = "from_seconds", kToSeconds[] = "to_seconds",
               kScene[] = "scene", kTake[] = "take", kFailed[] = "failed", kReason[] = "reason", kFrames[] = "frames",
               kCameraName[] = "camera_name", kStartSeconds[] = "start_seconds", kSeconds[] = "seconds",
               kState[] = "state";
}  // namespace key

// These are values of the placement key, not keys. PlanLine writes one of the two and ReadPlanLine
// compares against the first.
constexpr char kSmooth[] = "smooth", kEven[] = "even";

// Latin-1 maps each byte to one character, which is enough because the constants passed here are
// plain ASCII.
QString K(const char* name) { return QString::fromLatin1(name); }

// The object under `name` of a line that is one, or nothing.
std::optional<QJsonObject> ObjectUnder(const QByteArray& line, const char* name) {
  // A line that fails to parse, the empty one included, ends here as nothing. A document that is
  // an array gives an empty object, whose missing value is not an object either, so it needs no
  // test of its own.
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !document.object().value(K(name)).isObject()) return std::nullopt;
  return document.object().value(K(name)).toObject();
}

// Compact output has no line breaks of its own and JSON escapes those inside strings, so the
// newline added here is the only one. The splitting in ReadDay and ReadPlanLines rests on that.
QByteArray LineOf(const char* name, const QJsonObject& o) {
  return QJsonDocument(QJsonObject{{K(name), o}}).toJson(QJsonDocument::Compact) + '\n';
}

// An empty name leaves its key out. Reading a missing key with toString gives an empty string
// again, so the round trip holds without a test in the reader.
void InsertNames(QJsonObject& o, const QString& scene, const QString& take) {
  if (!scene.isEmpty()) o.insert(K(key::kScene), scene);
  if (!take.isEmpty()) o.insert(K(key::kTake), take);
}

// An unset value leaves the key out, while a set 0 is written, so the two stay distinct for
// IntegerOf. The cast picks QJsonValue's qint64 constructor: where std::int64_t is long, the call
// would otherwise be ambiguous between its number types.
void InsertInteger(QJsonObject& o, const char* name, const std::optional<std::int64_t>& value) {
  if (value) o.insert(K(name), static_cast<qint64>(*value));
}

// Presence of the key decides whether the optional is set. A key that is there but holds no
// integer, such as null or a string, gives a set 0, not nothing.
std::optional<std::int64_t> IntegerOf(const QJsonObject& o, const char* name) {
  if (!o.contains(K(name))) return std::nullopt;
  return o.value(K(name)).toInteger();
}

// In a match the windows key holds a count, whereas in AlignObject the same key holds the array of
// windows. The object around a key decides its type.
QJsonObject MatchObject(const TMatch& m) {
  QJsonObject o{{K(key::kReference), m.Reference},
                {K(key::kOffsetSeconds), m.OffsetSeconds},
                {K(key::kDriftPpm), m.DriftPpm},
                {K(key::kWindowsUsed), static_cast<qint64>(m.WindowsUsed)},
                {K(key::kWindows), static_cast<qint64>(m.Windows)},
                {K(key::kScore), m.Score},
                {K(key::kTakeFromSeconds), m.TakeFromSeconds},
                {K(key::kTakeToSeconds), m.TakeToSeconds},
                {K(key::kOtherCamera), m.OtherCamera}};
  // Both texts are left out when empty, and ReadMatch gets the empty string back from the missing
  // key.
  if (!m.PassedOverFor.isEmpty()) o.insert(K(key::kPassedOverFor), m.PassedOverFor);
  if (!m.FoundBy.isEmpty()) o.insert(K(key::kFoundBy), m.FoundBy);
  return o;
}

// Reads without checking: a missing or wrongly typed value becomes 0, false or an empty string, so
// a match from a line lacking some keys still loads.
TMatch ReadMatch(const QJsonObject& o) {
  TMatch m;
  m.Reference = o.value(K(key::kReference)).toString();
  m.OffsetSeconds = o.value(K(key::kOffsetSeconds)).toDouble();
  m.DriftPpm = o.value(K(key::kDriftPpm)).toDouble();
  m.WindowsUsed = o.value(K(key::kWindowsUsed)).toInteger();
  m.Windows = o.value(K(key::kWindows)).toInteger();
  m.Score = o.value(K(key::kScore)).toDouble();
  m.TakeFromSeconds = o.value(K(key::kTakeFromSeconds)).toDouble();
  m.TakeToSeconds = o.value(K(key::kTakeToSeconds)).toDouble();
  m.OtherCamera = o.value(K(key::kOtherCamera)).toBool();
  m.PassedOverFor = o.value(K(key::kPassedOverFor)).toString();
  m.FoundBy = o.value(K(key::kFoundBy)).toString();
  return m;
}

QJsonObject AlignObject(const TAlign& a) {
  QJsonArray windows;
  for (const TWindow& w : a.Windows)
    windows.append(QJsonObject{{K(key::kAt), w.At}, {K(key::kLagSeconds), w.LagSeconds}, {K(key::kScore), w.Score}, {K(key::kUsed), w.Used}});
  QJsonObject o{{K(key::kOffsetSeconds), a.OffsetSeconds},
                {K(key::kDriftPpm), a.DriftPpm},
                {K(key::kWindows), windows},
                {K(key::kResidualFrames), a.ResidualFrames}};
  // Tested for being set, not for being nonzero, so a lead-in of 0 frames is still written and
  // reads back as a set 0.
  if (a.LeadInFrames) o.insert(K(key::kLeadInFrames), static_cast<qint64>(*a.LeadInFrames));
  // The reference is written only along with matches. With no matches both keys are absent, and
  // ReadAlign gives an empty reference and an empty list. Array order is kept, so the followed
  // clip's match stays first.
  if (!a.Matches.empty()) {
    o.insert(K(key::kReference), a.Reference);
    QJsonArray matches;
    for (const TMatch& m : a.Matches) matches.append(MatchObject(m));
    o.insert(K(key::kMatches), matches);
  }
  return o;
}

TAlign ReadAlign(const QJsonObject& o) {
  TAlign a;
  a.OffsetSeconds = o.value(K(key::kOffsetSeconds)).toDouble();
  a.DriftPpm = o.value(K(key::kDriftPpm)).toDouble();
  for (const QJsonValue& v : o.value(K(key::kWindows)).toArray()) {
    const QJsonObject w = v.toObject();
    // The braces fill TWindow by position: At, LagSeconds, Score, Used. Reordering the struct's
    // first three fields would still compile here and swap their values silently.
    a.Windows.push_back({w.value(K(key::kAt)).toDouble(), w.value(K(key::kLagSeconds)).toDouble(),
                         w.value(K(key::kScore)).toDouble(), w.value(K(key::kUsed)).toBool()});
  }
  a.ResidualFrames = o.value(K(key::kResidualFrames)).toDouble();
  if (o.contains(K(key::kLeadInFrames))) a.LeadInFrames = o.value(K(key::kLeadInFrames)).toInteger();
  a.Reference = o.value(K(key::kReference)).toString();
  for (const QJsonValue& v : o.value(K(key::kMatches)).toArray()) a.Matches.push_back(ReadMatch(v.toObject()));
  return a;
}

// The reference, its rate and the copy's timecode go out as a group, decided by the reference
// alone. The rate here is text, unlike the integer rate of a file plan.
QJsonObject TimecodeObject(const TTimecode& t) {
  QJsonObject o;
  if (!t.Reference.isEmpty()) {
    o.insert(K(key::kReference), t.Reference);
    o.insert(K(key::kRate), t.Rate);
    o.insert(K(key::kCopy), t.Copy);
  }
  // One of the two keys is written, never both: the number when there is one, else the word for
  // why it stays. If both fields were set, the word would be dropped.
  if (t.TimeReference) o.insert(K(key::kTimeReference), static_cast<qint64>(*t.TimeReference));
  else o.insert(K(key::kUnchanged), t.Unchanged);
  if (t.TakeWas) o.insert(K(key::kTakeWas), static_cast<qint64>(*t.TakeWas));
  if (t.RecorderOffSeconds) o.insert(K(key::kRecorderOffSeconds), *t.RecorderOffSeconds);
  return o;
}

TTimecode ReadTimecode(const QJsonObject& o) {
  TTimecode t;
  t.Reference = o.value(K(key::kReference)).toString();
  t.Rate = o.value(K(key::kRate)).toString();
  t.Copy = o.value(K(key::kCopy)).toString();
  // The key's presence is tested since 0 is a real TimeReference, the first sample at midnight,
  // and must not read as unset. The two optionals below follow the same rule.
  if (o.contains(K(key::kTimeReference))) t.TimeReference = o.value(K(key::kTimeReference)).toInteger();
  t.Unchanged = o.value(K(key::kUnchanged)).toString();
  if (o.contains(K(key::kTakeWas))) t.TakeWas = o.value(K(key::kTakeWas)).toInteger();
  if (o.contains(K(key::kRecorderOffSeconds))) t.RecorderOffSeconds = o.value(K(key::kRecorderOffSeconds)).toDouble();
  return t;
}

}  // namespace

// The object is written flat, not through LineOf, so its source and K keys stand at the top level,
// where ReadPlanLine looks for them to know the line.
QByteArray PlanLine(const TFilePlan& p) {
  QJsonArray chunks;
  for (const TChunk& c : p.Chunks) chunks.append(QJsonObject{{K(key::kId), c.Id}, {K(key::kAction), c.Action}});
  QJsonObject o{
      {K(key::kSource), p.Source},
      {K(key::kOutput), p.Output ? QJsonValue(*p.Output) : QJsonValue(QJsonValue::Null)},
      {K(key::kRate), static_cast<qint64>(p.Rate)},
      {K(key::kFramesBefore), static_cast<qint64>(p.FramesBefore)},
      {K(key::kFramesAfter), static_cast<qint64>(p.FramesAfter)},
      {K(key::kK), static_cast<qint64>(p.K)},
      {K(key::kS), static_cast<qint64>(p.S)},
      {K(key::kEditsPerSecond), p.EditsPerSecond},
      {K(key::kChangeSeconds), p.ChangeSeconds},
      {K(key::kPlacement), K(p.Smooth ? kSmooth : kEven)},
      {K(key::kChunks), chunks},
  };
  // Set optionals add their key even when the value is 0, so an offset of 0 seconds differs from
  // no offset. The order of these inserts does not matter, since QJsonObject keeps its keys
  // sorted.
  if (p.OffsetSeconds) o.insert(K(key::kOffsetSeconds), *p.OffsetSeconds);
  if (p.Align) o.insert(K(key::kAlign), AlignObject(*p.Align));
  if (p.Timecode) o.insert(K(key::kTimecode), TimecodeObject(*p.Timecode));
  InsertNames(o, p.Scene, p.Take);
  return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// The source here lies inside the failed object, not at the top level, which keeps ReadPlanLine
// from taking the line for a file plan.
QByteArray FailedLine(const TFailedPlan& f) {
  QJsonObject o{{K(key::kSource), f.Source}, {K(key::kReason), f.Reason}};
  InsertInteger(o, key::kRate, f.Rate);
  InsertInteger(o, key::kFrames, f.Frames);
  InsertInteger(o, key::kTimeReference, f.TimeReference);
  InsertNames(o, f.Scene, f.Take);
  return LineOf(key::kFailed, o);
}

// The camera is an integer index here, with its name under a key of its own; in the day line the
// same camera key holds text.
QByteArray ClipLine(const TClipPlan& c) {
  QJsonObject o{{K(key::kFile), c.File},
                {K(key::kCamera), static_cast<qint64>(c.Camera)},
                {K(key::kCameraName), c.CameraName},
                {K(key::kSeconds), c.Seconds},
                {K(key::kState), c.State}};
  // A clip that starts at midnight has 0 seconds here and is still written; only a clip with no
  // start leaves the key out.
  if (c.StartSeconds) o.insert(K(key::kStartSeconds), *c.StartSeconds);
  if (!c.Reason.isEmpty()) o.insert(K(key::kReason), c.Reason);
  return LineOf(key::kClip, o);
}

QByteArray DayLine(const TDayPlan& day) {
  QJsonArray cameras;
  for (const TDayPlan::TCamera& c : day.Cameras)
    cameras.append(QJsonObject{{K(key::kCamera), c.Camera},
                               {K(key::kRecorderOffSeconds), c.RecorderOffSeconds},
                               {K(key::kSpreadSeconds), c.SpreadSeconds},
                               {K(key::kTakes), static_cast<qint64>(c.Takes)}});
  return LineOf(key::kDay, QJsonObject{{K(key::kCameras), cameras}});
}

// A day object without cameras still gives a plan, with an empty list. Nothing is returned only
// when the line has no object under the day key.
std::optional<TDayPlan> ReadDayLine(const QByteArray& line) {
  const std::optional<QJsonObject> o = ObjectUnder(line, key::kDay);
  if (!o) return std::nullopt;
  TDayPlan day;
  for (const QJsonValue& v : o->value(K(key::kCameras)).toArray()) {
    const QJsonObject c = v.toObject();
    // Filled by position like the windows of ReadAlign, so the order must stay that of TCamera's
    // fields: name, offset, spread, takes.
    day.Cameras.push_back({c.value(K(key::kCamera)).toString(), c.value(K(key::kRecorderOffSeconds)).toDouble(),
                           c.value(K(key::kSpreadSeconds)).toDouble(), c.value(K(key::kTakes)).toInteger()});
  }
  return day;
}

// Under a track the takes key holds an array of file names, while in the day line it is a number.
// Track order and the order of takes within a track survive, both being arrays.
QByteArray MuxLine(const TMuxPlan& mux) {
  QJsonArray tracks;
  for (const TMuxPlan::TTrack& t : mux.Tracks)
    tracks.append(QJsonObject{{K(key::kTakes), QJsonArray::fromStringList(t.Takes)},
                              {K(key::kChannels), static_cast<qint64>(t.Channels)},
                              {K(key::kRate), static_cast<qint64>(t.Rate)},
                              {K(key::kBits), static_cast<qint64>(t.Bits)}});
  const QJsonObject o{{K(key::kFile), mux.File},         {K(key::kClip), mux.Clip},
                      {K(key::kTracks), tracks},        {K(key::kFromSeconds), mux.FromSeconds},
                      {K(key::kToSeconds), mux.ToSeconds}};
  return LineOf(key::kMux, o);
}

// Follows ReadMatch in its leniency: once the mux object is found, missing parts become empty or 0
// instead of refusing the line.
std::optional<TMuxPlan> ReadMuxLine(const QByteArray& line) {
  const std::optional<QJsonObject> found = ObjectUnder(line, key::kMux);
  if (!found) return std::nullopt;
  const QJsonObject& o = *found;
  TMuxPlan mux;
  mux.File = o.value(K(key::kFile)).toString();
  mux.Clip = o.value(K(key::kClip)).toString();
  for (const QJsonValue& v : o.value(K(key::kTracks)).toArray()) {
    const QJsonObject t = v.toObject();
    TMuxPlan::TTrack track;
    for (const QJsonValue& take : t.value(K(key::kTakes)).toArray()) track.Takes << take.toString();
    track.Channels = t.value(K(key::kChannels)).toInteger();
    track.Rate = t.value(K(key::kRate)).toInteger();
    track.Bits = t.value(K(key::kBits)).toInteger();
    mux.Tracks.push_back(track);
  }
  mux.FromSeconds = o.value(K(key::kFromSeconds)).toDouble();
  mux.ToSeconds = o.value(K(key::kToSeconds)).toDouble();
  return mux;
}

// Output ending in a newline splits into one empty last piece: "a\nb\n" gives "a", "b" and "". No
// reader accepts the empty piece, so it adds nothing. Lines of unknown kind are passed over the
// same way, without an error.
TDayReading ReadDay(const QByteArray& out) {
  TDayReading day;
  for (const QByteArray& line : out.split('\n')) {
    // The first reader that accepts a line takes it. Since a written line carries the mark of one
    // kind only, the order of the tests does not change the result. A second day line would
    // replace the first, while the other kinds add up in the order met.
    if (std::optional<TFilePlan> p = ReadPlanLine(line)) day.Files.push_back(std::move(*p));
    else if (std::optional<TMuxPlan> m = ReadMuxLine(line)) day.Mux.push_back(std::move(*m));
    else if (std::optional<TDayPlan> d = ReadDayLine(line)) day.Day = std::move(*d);
    else if (const std::optional<QJsonObject> f = ObjectUnder(line, key::kFailed)) {
      TFailedPlan failed;
      failed.Source = f->value(K(key::kSource)).toString();
      failed.Reason = f->value(K(key::kReason)).toString();
      // These go through IntegerOf so that an unknown rate, length or time reference stays unset
      // instead of becoming 0.
      failed.Rate = IntegerOf(*f, key::kRate);
      failed.Frames = IntegerOf(*f, key::kFrames);
      failed.TimeReference = IntegerOf(*f, key::kTimeReference);
      failed.Scene = f->value(K(key::kScene)).toString();
      failed.Take = f->value(K(key::kTake)).toString();
      day.Failed.push_back(std::move(failed));
    } else if (const std::optional<QJsonObject> c = ObjectUnder(line, key::kClip)) {
      TClipPlan clip;
      clip.File = c->value(K(key::kFile)).toString();
      clip.Camera = c->value(K(key::kCamera)).toInteger();
      clip.CameraName = c->value(K(key::kCameraName)).toString();
      if (c->contains(K(key::kStartSeconds))) clip.StartSeconds = c->value(K(key::kStartSeconds)).toDouble();
      clip.Seconds = c->value(K(key::kSeconds)).toDouble();
      clip.State = c->value(K(key::kState)).toString();
      clip.Reason = c->value(K(key::kReason)).toString();
      day.Clips.push_back(std::move(clip));
    }
  }
  return day;
}

// Lines of other kinds are skipped silently, so a whole day's output may be passed in and an
// output with no file plans gives an empty vector.
std::vector<TFilePlan> ReadPlanLines(const QByteArray& out) {
  std::vector<TFilePlan> plans;
  for (const QByteArray& line : out.split('\n'))
    if (std::optional<TFilePlan> p = ReadPlanLine(line)) plans.push_back(std::move(*p));
  return plans;
}

std::optional<TFilePlan> ReadPlanLine(const QByteArray& line) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject o = document.object();
  // These two keys together mark a file plan. Only their presence is tested, not their type. The
  // lines made by LineOf have a single top-level key and so fail here, which is what lets ReadDay
  // try this reader first.
  if (!o.contains(K(key::kSource)) || !o.contains(K(key::kK))) return std::nullopt;
  TFilePlan p;
  p.Source = o.value(K(key::kSource)).toString();
  if (o.value(K(key::kOutput)).isString()) p.Output = o.value(K(key::kOutput)).toString();
  p.Rate = o.value(K(key::kRate)).toInteger();
  p.FramesBefore = o.value(K(key::kFramesBefore)).toInteger();
  p.FramesAfter = o.value(K(key::kFramesAfter)).toInteger();
  p.K = o.value(K(key::kK)).toInteger();
  p.S = o.value(K(key::kS)).toInteger();
  p.EditsPerSecond = o.value(K(key::kEditsPerSecond)).toDouble();
  p.ChangeSeconds = o.value(K(key::kChangeSeconds)).toString();
  // Any text other than the smooth one, and a missing key too, reads as even placement.
  p.Smooth = o.value(K(key::kPlacement)).toString() == K(kSmooth);
  for (const QJsonValue& v : o.value(K(key::kChunks)).toArray()) {
    const QJsonObject c = v.toObject();
    p.Chunks.push_back({c.value(K(key::kId)).toString(), c.value(K(key::kAction)).toString()});
  }
  if (o.contains(K(key::kOffsetSeconds))) p.OffsetSeconds = o.value(K(key::kOffsetSeconds)).toDouble();
  // The key's presence sets the optional. If its value were not an object, toObject would give an
  // empty one and the result would be a set TAlign of defaults. The timecode below behaves alike.
  if (o.contains(K(key::kAlign))) p.Align = ReadAlign(o.value(K(key::kAlign)).toObject());
  if (o.contains(K(key::kTimecode))) p.Timecode = ReadTimecode(o.value(K(key::kTimecode)).toObject());
  p.Scene = o.value(K(key::kScene)).toString();
  p.Take = o.value(K(key::kTake)).toString();
  return p;
}

}  // namespace plan
