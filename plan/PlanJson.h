// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What varnelo-cli --plan says of each file, one JSON object a line, as
// plain values: the command line writes its lines through this, the window
// and scripts read them. The keys and the shape of every object are defined
// here once; a reader that meets a key it does not know passes it over, so
// a key may be added, never renamed or removed.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace plan {

// One window of a measurement: where in the take (seconds), the lag found
// there, how clearly its peak stood, and whether the line used it.
struct TWindow {
  double At = 0, LagSeconds = 0, Score = 0;
  bool Used = false;
};

// One clip a take was measured against in a day, or the one reference.
struct TMatch {
  QString Reference;
  double OffsetSeconds = 0, DriftPpm = 0;
  std::int64_t WindowsUsed = 0, Windows = 0;
  double Score = 0;
  double TakeFromSeconds = 0, TakeToSeconds = 0;  // the part of the take it covers
  bool OtherCamera = false;
  QString PassedOverFor;  // not empty: passed over for this clip of the same moment
  // How it was found: "search" (the take looked for in the whole day's
  // sound), "timecode" (looked for only where the timecodes put it, and
  // confirmed by the sound), "timecode_only" (placed by the timecodes on a
  // clip with no sound to confirm it).
  QString FoundBy;
};

struct TAlign {
  double OffsetSeconds = 0, DriftPpm = 0;
  std::vector<TWindow> Windows;
  double ResidualFrames = 0;
  std::optional<std::int64_t> LeadInFrames;  // the silence a run with --timeline puts before the samples
  QString Reference;                         // the clip the copy follows
  std::vector<TMatch> Matches;               // that clip's match first, then the others
};

// The copy's bext TimeReference: the reference's start timecode and the
// copy's on it, the TimeReference written, or why it stays.
struct TTimecode {
  QString Reference, Rate, Copy;  // empty where the reference has no start timecode
  std::optional<std::int64_t> TimeReference;
  QString Unchanged;  // "no_start_timecode", "keep_timecode", "plain", "bext_too_large"
  std::optional<std::int64_t> TakeWas;
  // The take's own TimeReference less the measured time of its first frame
  // on the clip's timecode: how far the recorder's timecode is off.
  std::optional<double> RecorderOffSeconds;
};

struct TChunk {
  QString Id, Action;
};

struct TFilePlan {
  QString Source;
  std::optional<QString> Output;  // none: no copy is made
  std::int64_t Rate = 0, FramesBefore = 0, FramesAfter = 0, K = 0, S = 0;
  double EditsPerSecond = 0;
  QString ChangeSeconds;  // exact, as a fraction or decimal
  bool Smooth = false;    // "placement": "smooth" or "even"
  std::vector<TChunk> Chunks;
  std::optional<double> OffsetSeconds;
  std::optional<TAlign> Align;
  std::optional<TTimecode> Timecode;
  // The take's scene and take from its iXML; empty where it names none.
  QString Scene, Take;
};

// A file of a day's --plan that would fail, with the command line's reason;
// for a take its sound matched on no clip, what is known of it beside.
struct TFailedPlan {
  QString Source, Reason;
  std::optional<std::int64_t> Rate, Frames;
  std::optional<std::int64_t> TimeReference;  // the take's own bext TimeReference, in samples
  QString Scene, Take;
};

// Every clip of a day's cameras, in their order, and the files of a
// camera's folder passed over: its camera (by its index and its name), its
// start on its own timecode (seconds since midnight, where it has one) and
// its length, and whether a take was placed on it.
struct TClipPlan {
  QString File;
  std::int64_t Camera = 0;
  QString CameraName;
  std::optional<double> StartSeconds;
  double Seconds = 0;
  // "matched", "unmatched" (no take was placed on it), "passed_over" (not
  // used as a clip at all, for `Reason`).
  QString State;
  QString Reason;
};

// The day's last line of --plan: for each camera, how far the takes'
// timecode is off its clips' (the takes' median), the spread about it, and
// over how many takes.
struct TDayPlan {
  struct TCamera {
    QString Camera;
    double RecorderOffSeconds = 0, SpreadSeconds = 0;
    std::int64_t Takes = 0;
  };
  std::vector<TCamera> Cameras;
};

// A synced clip --mux would write: the file, the clip it is made of, and
// its new sound tracks, each the copies on it (by their takes' files) and
// its coding; the clip's seconds the copies cover, first to last.
struct TMuxPlan {
  struct TTrack {
    QStringList Takes;
    std::int64_t Channels = 0, Rate = 0, Bits = 0;
  };
  QString File, Clip;
  std::vector<TTrack> Tracks;
  double FromSeconds = 0, ToSeconds = 0;
};

// One line of --plan, ending in a newline.
QByteArray PlanLine(const TFilePlan& plan);
QByteArray DayLine(const TDayPlan& day);
QByteArray MuxLine(const TMuxPlan& mux);
QByteArray FailedLine(const TFailedPlan& failed);
QByteArray ClipLine(const TClipPlan& clip);
// A line read back; nothing where it is not a plan's object (or the day's).
std::optional<TFilePlan> ReadPlanLine(const QByteArray& line);
std::optional<TDayPlan> ReadDayLine(const QByteArray& line);
std::optional<TMuxPlan> ReadMuxLine(const QByteArray& line);
// The file plans among the lines of `out`, as --plan prints them.
std::vector<TFilePlan> ReadPlanLines(const QByteArray& out);

// Every line of a day's --plan, each kind in the order printed.
struct TDayReading {
  std::vector<TFilePlan> Files;
  std::vector<TFailedPlan> Failed;
  std::vector<TClipPlan> Clips;
  std::vector<TMuxPlan> Mux;
  std::optional<TDayPlan> Day;
};
TDayReading ReadDay(const QByteArray& out);

}  // namespace plan
