// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first pass of a run that looks at its files together: each file's
// header read once; for --align-to each take (files of equal frame count
// and rate, or each file alone with --align-separate) measured once
// against the reference; for --smooth the files grouped into takes that
// share one placement. An interrupt ends the pass and names the file it
// was at.

#include "align/AlignModule.h"
#include "cli/Cameras.h"
#include "cli/Options.h"
#include "cli/Terminal.h"
#include "platform/Path.h"
#include "timeline/Sequence.h"
#include "wave/correct/ChunkRules.h"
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

// What the pass found of one measured file (the same for every file of
// its take).
struct TTakeResult {
  // A match of the take against one clip: its line, and how it stands.
  struct TMatch {
    QString Clip;
    align::TAlignment Alignment;
    bool OtherCamera = false;  // of another camera than the followed clip's
    QString BetterClip;        // not empty: passed over for this clip of the same moment
    std::size_t Camera = 0;    // the index of the clip's camera
    // The take's own TimeReference less the measured time of its first
    // frame on this clip's timecode, in seconds (within half a day), where
    // the take has one and the clip a start timecode.
    std::optional<double> RecorderOffSeconds;
    std::size_t ClipIndex = 0;  // among every camera's clips, in their order
    align::TFoundBy FoundBy = align::TFoundBy::Search;
  };
  // The copy's first frame on the timecode of the clip it follows.
  struct TTimecode {
    QByteArray ClipName;  // the clip's file name, for the CodingHistory
    QString Reference;    // the clip's start timecode, as it gives it
    timeline::TFrameRate Rate;  // its picture rate and counting
    QString Copy;         // the copy's first frame on it, with the rest of a frame: "01:02:05:16.46"
    double Seconds = 0;   // that instant, in seconds since midnight within the day
    double DaySeconds = 0;  // the timecode's day, where it wraps
  };

  std::optional<align::TAlignment> Alignment;  // the line the copy follows
  std::exception_ptr Failure;                  // or why the take matched none
  // Where several clips were measured against, the clip the copy follows
  // (empty for one reference).
  QString FollowedClip;
  const TClip* Followed = nullptr;
  // The followed clip's own match (its windows and overlap, its offset and
  // drift on the line the copy follows), and the take's other matches.
  std::optional<TMatch> FollowedMatch;
  std::vector<TMatch> Others;
  std::optional<TTimecode> Timecode;  // where the followed clip has a start timecode
  // Where the copy starts on the timeline's picture frames, where there is
  // a picture; with --timeline, whether it does (its lead-in of silence
  // known in its coding, its TimeReference the frame's).
  std::optional<timeline::TFrameStart> Start;
  bool OnFrame = false;
  std::size_t Take = 0;  // its index among the measured takes

  // The line, or the take's failure raised.
  const align::TAlignment& AlignmentOrRaise() const;
  bool Unmatched() const { return Failure != nullptr; }
};

class TTakePass {
public:
  // `cameras` (null without --align-to) are measured against, and told
  // which of their clips a take was placed on; `sequence` is the picture
  // rate of the timeline the copies are placed on (with --timeline, or the
  // one it would be for --plan), where the clips have a picture.
  TTakePass(const TOptions& options, std::vector<TCamera>* cameras, std::optional<timeline::TFrameRate> sequence = {});

  const std::optional<platform::TPath>& InterruptedAt() const { return interruptedAt_; }

  // The header the pass read of `file`, handed over once (the pass is done
  // with it: its takes keep their own copies).
  std::optional<wave::TWaveInfo> TakeLoaded(const platform::TPath& file);

  // What the pass found of `file`; null where it was not measured.
  const TTakeResult* ResultOf(const platform::TPath& file) const;
  // Every measured take (by its first file) with its result, in the order
  // of the takes.
  std::vector<std::pair<platform::TPath, const TTakeResult*>> Takes() const;

  // The correction form for `file`: the options', with the sync points
  // measured for it under --align-to.
  wave::TCorrectionForm FormFor(const platform::TPath& file) const;

  bool PlacedSmooth(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TCorrectionPlan& plan) const;

  wave::TEditFrames EditsFor(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TCorrectionPlan& plan);

private:
  using TLoaded = std::vector<std::pair<platform::TPath, wave::TWaveInfo>>;

  void LoadAll();
  // Every take against every clip (a day of several on as many threads as
  // --threads says); then each take's decision.
  void Measure(std::vector<TCamera>& cameras);
  static TTakeResult Decide(const std::vector<align::TDayOutcome>& raw, const std::vector<TClip*>& clips,
                            const std::vector<std::size_t>& cameraOf);
  // Each take whose timecode (shifted by its camera's recorder offset,
  // where the day measured one) lies in a clip of no sound to measure that
  // has a start timecode: placed on it by the timecodes alone, at its
  // camera's drift (or none where no other clip gave it); the copy follows
  // it where the sound matched the take nowhere.
  void PlaceByTimecodeOnly(const std::vector<std::vector<std::size_t>>& takes, const std::vector<TClip*>& clips,
                           const std::vector<std::size_t>& cameraOf, std::vector<TTakeResult>& results) const;
  void GroupSmoothTakes();

  const TOptions& options_;
  std::optional<timeline::TFrameRate> sequence_;
  wave::TTakes takes_;
  TLoaded loaded_;
  std::map<QByteArray, TTakeResult> measured_;
  std::vector<platform::TPath> takeFirsts_;  // each measured take's first file
  platform::TPath at_;
  std::optional<platform::TPath> interruptedAt_;
};
