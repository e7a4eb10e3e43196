// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/PlanOutput.h"

#include "align/ClipMatch.h"

#include "cli/Terminal.h"
#include "cli/TimecodeStamp.h"
#include "plan/PlanJson.h"
#include "wave/correct/ChunkRules.h"
#include "wave/correct/CorrectionForms.h"
#include "wave/format/Coding.h"
#include "wave/format/TakeNames.h"
#include "wave/format/WaveTexts.h"

#include <cstdio>

namespace {

// Turns what a run knows about files, takes and clips into the JSON lines of --plan on standard
// output. Each Print function fills one plan record, has the plan module format it and prints it
// at once, so lines come out in the order of the calls. PrintPlan describes a file that would be
// copied, PrintFailedPlan one that fails, and PrintClipPlans the cameras' clips. Fields without a
// source are left as the record starts them.
QString FoundByName(align::TFoundBy by) {
  switch (by) {
    case align::TFoundBy::Timecode: return QStringLiteral("timecode");
    case align::TFoundBy::TimecodeOnly: return QStringLiteral("timecode_only");
    case align::TFoundBy::Search: break;
  }
  return QStringLiteral("search");
}

// Windows counts all windows of the alignment and WindowsUsed those that UsedWindows reports, so
// the two together show how much of the search carried the result.
plan::TMatch MatchPlan(const TTakeResult::TMatch& m) {
  const align::TSpan span = align::SpanOf(m.Alignment);
  plan::TMatch match;
  match.Reference = m.Clip;
  match.OffsetSeconds = m.Alignment.OffsetSeconds;
  match.DriftPpm = m.Alignment.DriftPpm;
  match.WindowsUsed = static_cast<std::int64_t>(align::UsedWindows(m.Alignment));
  match.Windows = static_cast<std::int64_t>(m.Alignment.Windows.size());
  match.Score = align::MedianUsedScore(m.Alignment);
  match.TakeFromSeconds = span.From;
  match.TakeToSeconds = span.To;
  match.OtherCamera = m.OtherCamera;
  match.PassedOverFor = m.BetterClip;
  match.FoundBy = FoundByName(m.FoundBy);
  return match;
}

}  // namespace

// A null result means the file was not measured; the line then has no alignment and no timecode
// part.
void PrintPlan(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TFilePlan& f, const TOptions& options,
               bool smooth, const TTakeResult* result) {
  const std::uint64_t before = wave::PlayingFrames(info);
  const std::uint32_t rate = info.Header.SampleRate;
  // Widened before abs and before the product with the rate, so neither is worked out in the
  // narrower type of K.
  const wave::TRational::TWide magnitude = abs(wave::TRational::TWide(static_cast<long>(f.K)));
  // Edits per second are |K| * rate / frames: K = -48 at 48000 Hz over 4800000 frames gives 0.48.
  // An empty file divides by 1 instead of 0.
  const wave::TRational perSecond{magnitude * rate, wave::TRational::TWide(static_cast<unsigned long>(before ? before : 1))};
  const TTakeResult::TTimecode* timecode = result && result->Timecode ? &*result->Timecode : nullptr;
  // Worked out once for both the chunk list and the timecode part, so the two agree.
  const std::optional<wave::TTimeStamp> stamp = StampFor(info, timecode, options);

  plan::TFilePlan p;
  p.Source = file.Display();
  if (f.Output) p.Output = f.Output->Display();
  p.Rate = rate;
  p.FramesBefore = static_cast<std::int64_t>(before);
  // K is signed: 4800000 frames with K = -48 leave 4799952.
  p.FramesAfter = static_cast<std::int64_t>(before) + f.K;
  p.K = f.K;
  p.S = f.Plan ? static_cast<std::int64_t>(f.Plan->S) : 0;
  p.EditsPerSecond = wave::SignedDecimal(perSecond, 2).toDouble();
  // The fraction K / rate is the change in seconds; a header rate of 0 is replaced by 1 to keep
  // the denominator valid.
  p.ChangeSeconds = wave::FractionText(f.K, rate == 0 ? 1 : rate);
  p.Smooth = smooth;
  // Without an edit plan, or under --plain, no chunks are listed.
  if (f.Plan && !options.Plain) {
    // A bext made for a take that had none stands before the data.
    if (stamp && !wave::HasBextChunk(info)) p.Chunks.push_back({QStringLiteral("bext"), QStringLiteral("added")});
    for (const wave::TCarriedChunk& c :
         wave::PlanChunks(info, wave::TEditFrames(*f.Plan), f.Asked, !wave::IsPcmCoding(info), stamp))
      p.Chunks.push_back({wave::TagText(c.Source.Id), wave::ChunkActionName(c.Action)});
  }
  if (f.Offset) p.OffsetSeconds = wave::SignedDecimal(*f.Offset, 6).toDouble();
  // A result may exist without an alignment, so both are tested before anything is read.
  if (const align::TAlignment* alignment = result && result->Alignment ? &*result->Alignment : nullptr) {
    plan::TAlign a;
    a.OffsetSeconds = alignment->OffsetSeconds;
    a.DriftPpm = alignment->DriftPpm;
    for (const align::TAlignWindow& w : alignment->Windows) a.Windows.push_back({w.At, w.LagSeconds, w.Score, w.Used});
    a.ResidualFrames = alignment->ResidualFrames;
    // The silent frames a run with --timeline puts before the samples.
    if (result->Start) a.LeadInFrames = static_cast<std::int64_t>(result->Start->LeadInSamples);
    // The clip the copy follows, and every match: that one first, the
    // others in the cameras' order.
    if (result->FollowedMatch) {
      a.Reference = result->FollowedMatch->Clip;
      a.Matches.push_back(MatchPlan(*result->FollowedMatch));
      for (const TTakeResult::TMatch& m : result->Others) a.Matches.push_back(MatchPlan(m));
    }
    p.Align = a;
    // Has to be set before the next line, which writes the recorder's error into it.
    p.Timecode = TimecodePlan(info, timecode, stamp, options);
    if (result->FollowedMatch) p.Timecode->RecorderOffSeconds = result->FollowedMatch->RecorderOffSeconds;
  }
  if (const std::optional<wave::TTakeNames> names = wave::ReadTakeNames(info)) {
    p.Scene = names->Scene;
    p.Take = names->Take;
  }
  PrintBytes(stdout, plan::PlanLine(p));
}

// A null info means the header could not be read; the line then holds only the path and the
// reason.
void PrintFailedPlan(const platform::TPath& file, const wave::TWaveInfo* info, const QString& reason) {
  plan::TFailedPlan p;
  p.Source = file.Display();
  p.Reason = reason;
  if (info) {
    p.Rate = info->Header.SampleRate;
    p.Frames = static_cast<std::int64_t>(wave::PlayingFrames(*info));
    if (const std::optional<std::uint64_t> reference = wave::BextTimeReference(*info))
      p.TimeReference = static_cast<std::int64_t>(*reference);
    if (const std::optional<wave::TTakeNames> names = wave::ReadTakeNames(*info)) {
      p.Scene = names->Scene;
      p.Take = names->Take;
    }
  }
  PrintBytes(stdout, plan::FailedLine(p));
}

void PrintClipPlans(const std::vector<TCamera>& cameras) {
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    // Shared by clips and passed-over files, so both carry the same camera index and name.
    const auto line = [&](const platform::TPath& file, const QString& state, const QString& reason) {
      plan::TClipPlan p;
      p.File = file.Display();
      p.Camera = static_cast<std::int64_t>(c);
      p.CameraName = CameraName(cameras[c].Given);
      p.State = state;
      p.Reason = reason;
      return p;
    };
    for (const TClip& clip : cameras[c].Clips) {
      // A match wins over a reason: a matched clip is told as "matched" even if Unusable has text,
      // which still goes into the line.
      plan::TClipPlan p = line(clip.Path,
                               clip.Matched            ? QStringLiteral("matched")
                               : clip.Unusable.isEmpty() ? QStringLiteral("unmatched")
                                                         : QStringLiteral("passed_over"),
                               clip.Unusable);
      if (const std::optional<timeline::TStartTimecode> start = clip.StartTimecode()) p.StartSeconds = start->Seconds();
      p.Seconds = clip.Media().Seconds;
      PrintBytes(stdout, plan::ClipLine(p));
    }
    // These files have no TClip, so their lines give neither start nor length.
    for (const auto& [file, reason] : cameras[c].PassedOver)
      PrintBytes(stdout, plan::ClipLine(line(file, QStringLiteral("passed_over"), reason)));
  }
}
