// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MuxRun.h"

#include "cli/AlignLoader.h"
#include "cli/Messages.h"
#include "cli/Terminal.h"
#include "plan/PlanJson.h"
#include "platform/FileStream.h"
#include "platform/PathParts.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/format/Coding.h"
#include "wave/format/TakeNames.h"
#include "wave/format/WaveHeader.h"
#include "wave/format/WaveReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <QDir>

namespace {

// The synced clip's name in DIR: the clip's own, as MOV.
platform::TPath SyncedName(const platform::TPath& clip, const platform::TPath& dir) {
  // The parts are joined as they stand, so `dir` has to end in '/' already: "/out/" and "A001.mxf"
  // give "/out/A001.mov". Clips of one name from two folders get the same result, which Write
  // checks for.
  return platform::TPath::FromBytes(dir.Bytes() + platform::RemoveFileExt(platform::ExtractFileName(clip)).Bytes() + ".mov");
}

// An extensible header keeps its real coding in the subformat, so either tag may say float.
bool IsFloat(const wave::TWaveInfo& info) {
  return info.Header.FormatTag == wave::kFormatIeeeFloat || info.SubFormatTag == wave::kFormatIeeeFloat;
}

}  // namespace

// Numbers the clips straight through all cameras, the numbering ClipIndex uses: after a camera of
// two clips, the next camera's first is 2. The pointers lead into `cameras`, which must outlive
// this object and keep its clips where they are.
TMuxRun::TMuxRun(const std::vector<TCamera>& cameras) {
  for (const TCamera& camera : cameras)
    for (const TClip& clip : camera.Clips) clips_.push_back(&clip);
}

// The followed copy runs at another camera's clock, so this match gets its own copy, corrected by
// its own alignment. Returns the copy's path and its length in frames.
std::pair<platform::TPath, std::int64_t> TMuxRun::OtherCameraCopy(const platform::TPath& file, const wave::TWaveInfo& info,
                                                                  const TTakeResult::TMatch& match, const TOptions& options) {
  // Made at the first need and shared by later calls. QTemporaryDir removes the folder with its
  // object, so it is a member: Write still has to read these copies.
  if (!scratch_) {
    scratch_ = std::make_unique<QTemporaryDir>(QString::fromLocal8Bit(options.MuxDir->Bytes() + ".varnelo-mux-XXXXXX"));
    if (!scratch_->isValid())
      throw platform::EFCreateError(*options.MuxDir, platform::TFileReason::Described(scratch_->errorString()));
  }
  const platform::TPath folder = platform::IncludeTrailingDelimiter(platform::TPath::FromBytes(scratch_->path().toLocal8Bit()));
  // One folder for each clip: two clips of the other camera get two copies of one name.
  const platform::TPath own = platform::TPath::FromBytes(folder.Bytes() + QByteArray::number(match.ClipIndex) + '/');
  QDir().mkpath(QString::fromLocal8Bit(own.Bytes()));
  const wave::TFilePlan f = wave::PlanFile(file, info, wave::AlignedForm(match.Alignment.SyncNanoseconds), own);
  const auto frames = static_cast<std::int64_t>(wave::PlayingFrames(info)) + f.K;
  // A plan needs only the name and the length: 480000 frames with a K of -24 give 479976.
  if (options.Plan) return {*f.Output, frames};
  wave::TCopyOptions plain;
  plain.Plain = true;
  wave::WriteCorrectedWave(info, file, *f.Output, wave::TEditFrames(*f.Plan), f.Asked, {},
                           [](std::uint64_t, std::uint64_t) { CheckInterrupt(); }, plain);
  return {*f.Output, frames};
}

// Collects, file by file, which copy lies on which clip and where; call it for every file before
// Write, which lays out what is gathered here. A file without a followed match or a copy adds
// nothing.
void TMuxRun::Place(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TFilePlan& f,
                    const TTakeResult& result, const TOptions& options) {
  if (!result.FollowedMatch || !f.Output) return;
  TOnClip on;
  on.Take = result.Take;
  on.Source = file;
  on.Rate = info.Header.SampleRate;
  on.Channels = info.Header.Channels;
  on.Bits = info.Header.BitsPerSample;
  on.Float = IsFloat(info);
  on.Names = wave::ReadTakeNames(info);
  // Silence put before the sound to start the copy on a picture frame. It lengthens the copy:
  // 480000 frames, a K of 24 and 800 of silence make 480824.
  const std::uint64_t leadIn = result.OnFrame ? result.Start->LeadInSamples : 0;
  const std::pair<platform::TPath, std::int64_t> copy{
      *f.Output, static_cast<std::int64_t>(wave::PlayingFrames(info)) + f.K + static_cast<std::int64_t>(leadIn)};
  const auto place = [&](const TTakeResult::TMatch& m, const std::pair<platform::TPath, std::int64_t>& made,
                         std::uint64_t silence) {
    TOnClip one = on;
    one.Copy = made.first;
    one.Frames = made.second;
    one.Seconds = m.Alignment.OffsetSeconds;
    one.LeadIn = silence;
    onClip_[m.ClipIndex].push_back(one);
  };
  place(*result.FollowedMatch, copy, leadIn);
  for (const TTakeResult::TMatch& m : result.Others) {
    if (!m.BetterClip.isEmpty()) continue;
    // A copy made for another camera has no silence in front, hence the 0. Within the same camera
    // the clock is shared, and the copy already made serves again.
    if (m.OtherCamera) place(m, OtherCameraCopy(file, info, m, options), 0);
    else place(m, copy, leadIn);
  }
}

// Works clip by clip: groups the copies by take, finds tracks for each group, then prints the plan
// or writes the MOV. A platform::Exception costs only its own clip; the others still follow, and
// the result is false.
bool TMuxRun::Write(const TOptions& options) {
  bool ok = true;
  std::map<QByteArray, QString> named;  // the synced clips' names, by the clip each came from
  for (auto& [index, copies] : onClip_) {
    const TClip& clip = *clips_.at(index);
    const platform::TPath output = SyncedName(clip.Path, *options.MuxDir);
    try {
      // Without this a second clip of the same name would replace the first one's MOV. The name is
      // taken before anything is written, so it stays taken if that clip fails later.
      if (const auto earlier = named.find(output.Bytes()); earlier != named.end())
        throw platform::EFCreateError(output, platform::TFileReason::Described(SameNameAsEarlierCopyText(earlier->second)));
      named.emplace(output.Bytes(), clip.Path.Display());
      // Each take's files on tracks side by side, a track each in the
      // take's order; a take after another on the tracks it left, where
      // they are of one coding.
      std::stable_sort(copies.begin(), copies.end(), [](const TOnClip& a, const TOnClip& b) { return a.Seconds < b.Seconds; });
      mux::TSyncedClip synced{clip.Path, output, {}};
      std::vector<std::int64_t> ends;  // each track's last sample
      std::vector<std::vector<QString>> takesOn;
      double from = 0, to = 0;
      bool any = false;
      for (std::size_t i = 0; i < copies.size();) {
        // Neighbours with the same Take form one group. Files at equal Seconds are still in the
        // order Place added them, as the sort is stable.
        std::size_t n = 1;
        while (i + n < copies.size() && copies[i + n].Take == copies[i].Take) ++n;
        std::vector<mux::TPiece> pieces;
        for (std::size_t k = 0; k < n; ++k) {
          const TOnClip& c = copies[i + k];
          // Float passes only at 32 bits, integers at 16, 24 or 32. One unfit copy stops the whole
          // clip.
          if (c.Float ? c.Bits != 32 : (c.Bits != 16 && c.Bits != 24 && c.Bits != 32))
            throw platform::Exception(UnmuxableCodingText(c.Source.Display(), c.Bits));
          mux::TPiece piece;
          piece.File = c.Copy;
          // Stepping back by the silence keeps the sound in place: 2.5 s at 48000 is sample
          // 120000, and with 800 of silence the piece starts at 119200. Negative where the copy
          // begins before the clip.
          piece.At = std::llround(c.Seconds * c.Rate) - static_cast<std::int64_t>(c.LeadIn);
          piece.Frames = c.Frames;
          // In a real run the written file has the last word on where its samples start and how
          // many there are. A plan has no file to read and keeps the computed length.
          if (!options.Plan) {
            const wave::TWaveInfo written = wave::ReadWaveInfo(c.Copy);
            piece.DataStart = written.DataStart();
            piece.Frames = static_cast<std::int64_t>(wave::PlayingFrames(written));
          }
          pieces.push_back(piece);
        }
        std::size_t base = 0;
        // Tests the whole group against tracks b to b + n - 1. Tracks not made yet always fit, so
        // the search ends at the latest past the last one: two files overlapping both of two
        // tracks get tracks 2 and 3.
        const auto fits = [&](std::size_t b) {
          for (std::size_t k = 0; k < n; ++k) {
            if (b + k >= synced.Tracks.size()) continue;
            const mux::TTrack& t = synced.Tracks[b + k];
            const TOnClip& c = copies[i + k];
            if (t.Rate != c.Rate || t.Channels != c.Channels || t.Bits != c.Bits || t.Float != c.Float ||
                ends[b + k] > pieces[k].At)
              return false;
          }
          return true;
        };
        while (!fits(base)) ++base;
        for (std::size_t k = 0; k < n; ++k) {
          const TOnClip& c = copies[i + k];
          // `base` is at most the number of tracks and k rises by one, so one new track is enough
          // each time. `ends` and `takesOn` grow along, sharing its index.
          if (base + k >= synced.Tracks.size()) {
            synced.Tracks.push_back({c.Channels, c.Rate, c.Bits, c.Float, c.Names ? c.Names->TracksOf(k, n, c.Channels) : QString(), {}});
            ends.push_back(INT64_MIN);
            takesOn.emplace_back();
          }
          synced.Tracks[base + k].Pieces.push_back(pieces[k]);
          // One past the last sample, so a piece starting exactly here still fits on the track.
          ends[base + k] = pieces[k].At + pieces[k].Frames;
          takesOn[base + k].push_back(platform::ExtractFileName(c.Source).Display());
          // In seconds, as tracks may differ in rate.
          const double start = static_cast<double>(pieces[k].At) / c.Rate;
          const double end = static_cast<double>(pieces[k].At + pieces[k].Frames) / c.Rate;
          from = any ? std::min(from, start) : start;
          to = any ? std::max(to, end) : end;
          any = true;
        }
        i += n;
      }
      if (options.Plan) {
        const double seconds = clip.Media().Seconds;
        // Cut to the clip: pieces from -2 to 70 s on a clip of 60 s are shown as 0 to 60. A length
        // of 0 sets no upper limit.
        plan::TMuxPlan p{output.Display(), clip.Path.Display(), {}, std::max(0.0, from), seconds > 0 ? std::min(to, seconds) : to};
        for (std::size_t t = 0; t < synced.Tracks.size(); ++t)
          p.Tracks.push_back({QStringList(takesOn[t].begin(), takesOn[t].end()), synced.Tracks[t].Channels,
                              synced.Tracks[t].Rate, synced.Tracks[t].Bits});
        PrintBytes(stdout, plan::MuxLine(p));
        continue;
      }
      TProgressLine progress(clip.Path.Display(), ProgressWanted());
      ::WriteSyncedClip(synced, [&](std::uint64_t done, std::uint64_t total) {
        CheckInterrupt();
        progress.Update(done, total);
      });
      // Cleared before the path is printed, so the two do not mix on a terminal.
      progress.Clear();
      PrintBytes(stdout, output.Bytes() + '\n');
    } catch (const platform::Exception& e) {
      Print(stderr, QStringLiteral("%1: %2: %3\n").arg(QLatin1String(kProgram), clip.Path.Display(), e.Message()));
      ok = false;
    }
  }
  return ok;
}
