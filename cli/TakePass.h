// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first pass of a run that looks at its files together: each file's
// header read once; for --align-to each take (files of equal frame count
// and rate, or each file alone with --align-separate) measured once
// against the reference; for --smooth the files grouped into takes that
// share one placement. An interrupt ends the pass and names the file it
// was at.

#include "align/AlignModule.h"
#include "align/Timeline.h"
#include "cli/Cameras.h"
#include "cli/Options.h"
#include "cli/Terminal.h"
#include "platform/Path.h"
#include "wave/correct/CopyRequest.h"
#include "wave/format/WaveInfo.h"

#include <QByteArray>

#include <exception>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// Loads `file`, showing on a terminal how far a long load has come; an
// interrupt abandons it.
wave::TWaveInfo Load(const platform::TPath& file, TProgressLine& progress);

// Where `file`'s copy goes: -o's folder, or the file's own.
platform::TPath FolderFor(const platform::TPath& file, const TOptions& options);

// A picture rate as editors write it: "25", "29.97", "23.976".
QString PictureRateText(int num, int den);

class TTakePass {
public:
  // `cameras` (null without --align-to) are measured against, and told
  // which of their clips a take was placed on; `sequence` is the picture of
  // the timeline the copies are placed on (with --timeline, or the one it
  // would be for --plan), where the clips have one.
  TTakePass(const TOptions& options, std::vector<TCamera>* cameras, std::optional<align::TPicture> sequence = {});

  const std::optional<platform::TPath>& InterruptedAt() const { return interruptedAt_; }

  // The header the pass read of `file`, handed over once (the pass is done
  // with it: its takes keep their own copies).
  std::optional<wave::TWaveInfo> TakeLoaded(const platform::TPath& file);

  // The measurement of `file`'s take, or null; raises the measurement's
  // failure, which is the file's.
  const align::TAlignment* AlignmentOf(const platform::TPath& file) const;

  // A match of a take in a day of several clips, beside the one its copy
  // follows.
  struct TOtherMatch {
    QString Clip;
    align::TAlignment Alignment;
    bool OtherCamera = false;  // of another camera than the followed clip's
    QString BetterClip;        // not empty: passed over for this clip of the same moment
  };
  // Where several clips were measured against: the clip `file`'s copy
  // follows, and the take's other matches (empty otherwise).
  QString FollowedClipOf(const platform::TPath& file) const;
  std::vector<TOtherMatch> OtherMatchesOf(const platform::TPath& file) const;
  // The followed clip's own match: its windows and overlap, its offset and
  // drift on the line the copy follows.
  std::optional<TOtherMatch> FollowedMatchOf(const platform::TPath& file) const;

  // The copy's first frame on the timecode of the clip it follows.
  struct TTimecode {
    QByteArray ClipName;  // the clip's file name, for the CodingHistory
    QString Reference;    // the clip's start timecode, as it gives it
    QString Rate;         // its picture rate: "25", "29.97"
    QByteArray IxmlRate;  // the same as iXML writes it: "25/1", "30000/1001"
    QByteArray IxmlFlag;  // "DF" for drop-frame, "NDF"
    QString Copy;         // the copy's first frame on it, with the rest of a frame: "01:02:05:16.46"
    double Seconds = 0;   // that instant, in seconds since midnight within the day
    double DaySeconds = 0;  // the timecode's day, where it wraps
  };
  // Null where `file` was not measured or its clip has no start timecode.
  const TTimecode* TimecodeOf(const platform::TPath& file) const;

  // Where `file`'s copy starts on the timeline's picture frames, under the
  // clip it follows; null where it was not measured or there is no picture.
  const align::TFrameStart* FrameStartOf(const platform::TPath& file) const;
  // With --timeline: `file`'s copy starts on that frame, its lead-in of
  // silence known in its coding (its TimeReference is the frame's).
  bool StartsOnFrame(const platform::TPath& file) const;
  // The take `file` belongs to (its index among the measured takes), and the
  // clip its copy follows; null where it was not measured or matched none.
  std::optional<std::size_t> TakeOf(const platform::TPath& file) const;
  const TClip* FollowedClipFileOf(const platform::TPath& file) const;
  // `file` was measured and matched no clip (AlignmentOf raises why).
  bool Unmatched(const platform::TPath& file) const;

  // The correction form for `file`: the options', with the sync points
  // measured for it under --align-to.
  wave::TCorrectionForm FormFor(const platform::TPath& file) const;

  bool PlacedSmooth(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TCorrectionPlan& plan) const;

  wave::TEditFrames EditsFor(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TCorrectionPlan& plan);

private:
  struct TMeasured {
    std::optional<align::TAlignment> Alignment;
    std::exception_ptr Failure;
    QString FollowedClip;
    std::vector<TOtherMatch> Others;
    TClip* Followed = nullptr;  // the clip the copy follows
    std::optional<TOtherMatch> FollowedMatch;
    std::optional<TTimecode> Timecode;
    std::optional<align::TFrameStart> Start;
    bool OnFrame = false;
    std::size_t Take = 0;
  };
  using TLoaded = std::vector<std::pair<platform::TPath, wave::TWaveInfo>>;

  void LoadAll();
  // Every take against every clip (a day of several on as many threads as
  // --threads says); then each take's decision.
  void Measure(std::vector<TCamera>& cameras);
  static TMeasured Decide(const std::vector<align::TDayOutcome>& raw, const std::vector<TClip*>& clips,
                          const std::vector<std::size_t>& cameraOf);
  void GroupSmoothTakes();

  const TOptions& options_;
  std::optional<align::TPicture> sequence_;
  wave::TTakes takes_;
  TLoaded loaded_;
  std::map<QByteArray, TMeasured> measured_;
  platform::TPath at_;
  std::optional<platform::TPath> interruptedAt_;
};
