// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TakePass.h"

#include "align/AlignErrors.h"
#include "align/ClipMatch.h"
#include "cli/AlignLoader.h"
#include "cli/Messages.h"
#include "cli/RecorderTimecode.h"
#include "platform/Errors.h"
#include "platform/PathParts.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/correct/CorrectionForms.h"
#include "wave/correct/SmoothEdits.h"
#include "wave/format/Coding.h"
#include "wave/format/SampleDecoding.h"
#include "wave/format/WaveReader.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// The takes among the loaded files, each as the indices of its tracks, in
// the order of their first tracks: files of one TTakeKey together, or each
// alone.
std::vector<std::vector<std::size_t>> GroupIntoTakes(
    const std::vector<std::pair<platform::TPath, wave::TWaveInfo>>& loaded, bool separate) {
  std::vector<std::vector<std::size_t>> takes;
  std::map<wave::TTakeKey, std::size_t> byKey;
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    const wave::TTakeKey key = wave::TakeKeyOf(loaded[i].second);
    const auto it = byKey.find(key);
    if (separate || it == byKey.end()) {
      byKey[key] = takes.size();
      takes.push_back({i});
    } else {
      takes[it->second].push_back(i);
    }
  }
  return takes;
}

}  // namespace

wave::TWaveInfo Load(const platform::TPath& file, TProgressLine& progress) {
  return wave::ReadWaveInfo(file, [&progress](std::uint64_t done, std::uint64_t total) {
    CheckInterrupt();
    progress.Update(done, total, LoadingText());
  });
}

platform::TPath FolderFor(const platform::TPath& file, const TOptions& options) {
  return options.OutputDir ? *options.OutputDir : platform::ExtractFilePath(file);
}

TTakePass::TTakePass(const TOptions& options, std::vector<TCamera>* cameras, std::optional<timeline::TFrameRate> sequence)
    : options_(options), sequence_(std::move(sequence)) {
  const bool smoothTakes = options.Smooth && !options.SmoothSeparate;
  if (!smoothTakes && !cameras) return;
  try {
    LoadAll();
    if (cameras) Measure(*cameras);
    if (smoothTakes) GroupSmoothTakes();
  } catch (const TInterrupted&) {
    interruptedAt_ = at_;
  }
}

void TTakePass::LoadAll() {
  for (const platform::TPath& file : options_.Files) {
    at_ = file;
    // A file that cannot be loaded has its failure reported at its own
    // turn, and belongs to no take.
    try {
      TProgressLine progress(file.Display(), ProgressWanted());
      loaded_.emplace_back(file, Load(file, progress));
    } catch (const platform::Exception&) {
    }
  }
}

namespace {

// The copy's first frame on `clip`'s start timecode: the clip's time of it
// is the measured offset, or with a lead-in the picture frame it starts on
// (`startSeconds` into the clip).
std::optional<TTakeResult::TTimecode> TimecodeOn(const TClip& clip, double startSeconds) {
  const std::optional<timeline::TStartTimecode> start = clip.StartTimecode();
  if (!start) return std::nullopt;
  TTakeResult::TTimecode tc;
  tc.ClipName = platform::ExtractFileName(clip.Path).Bytes();
  tc.Reference = start->Text;
  tc.Rate = start->Rate;
  tc.DaySeconds = start->DaySeconds();
  tc.Seconds = std::fmod(start->Seconds() + startSeconds, tc.DaySeconds);
  if (tc.Seconds < 0) tc.Seconds += tc.DaySeconds;
  tc.Copy = clip.Measurer->TimecodeAt(tc.Seconds);
  return tc;
}

// The take's TimeReference, as a time of day, less the clip's time of its
// first frame: how far the recorder's timecode is off the camera's,
// wrapped to within half the timecode's day.
// The take's TimeReference as seconds since midnight, where it has one.
std::optional<double> TimeOfDay(const wave::TWaveInfo& take) {
  const std::optional<std::uint64_t> reference = wave::BextTimeReference(take);
  if (!reference || take.Header.SampleRate == 0) return std::nullopt;
  return static_cast<double>(*reference) / take.Header.SampleRate;
}

void RecorderOff(TTakeResult::TMatch& match, const wave::TWaveInfo& take, const TClip& clip) {
  const std::optional<timeline::TStartTimecode> start = clip.StartTimecode();
  const std::optional<double> at = TimeOfDay(take);
  if (!start || !at) return;
  match.RecorderOffSeconds = std::remainder(*at - (start->Seconds() + match.Alignment.OffsetSeconds), start->DaySeconds());
}

}  // namespace

void TTakePass::Measure(std::vector<TCamera>& cameras) {
  const std::vector<std::vector<std::size_t>> takes = GroupIntoTakes(loaded_, options_.AlignSeparate);
  std::vector<std::vector<wave::TTrackSource>> tracks;
  for (const std::vector<std::size_t>& take : takes) {
    tracks.emplace_back();
    for (std::size_t i : take) tracks.back().push_back({&loaded_[i].second, loaded_[i].first});
  }
  std::vector<TClip*> clips;
  std::vector<align::TMeasurer*> measurers;
  std::vector<std::size_t> cameraOf;
  for (std::size_t c = 0; c < cameras.size(); ++c)
    for (TClip& clip : cameras[c].Clips) {
      clips.push_back(&clip);
      measurers.push_back(clip.Measurer.get());
      cameraOf.push_back(c);
    }
  if (takes.empty()) return;

  std::vector<std::vector<align::TDayOutcome>> outcomes(takes.size(), std::vector<align::TDayOutcome>(clips.size()));
  if (clips.size() == 1) {
    // One reference: each take measured against it in turn.
    for (std::size_t t = 0; t < takes.size(); ++t) {
      at_ = loaded_[takes[t].front()].first;
      TProgressLine progress(at_.Display(), ProgressWanted());
      align::TDayOutcome& o = outcomes[t].front();
      align::RecordInto(o, [&] {
        o.Alignment = clips.front()->Measurer->Measure(tracks[t], [&](std::uint64_t done, std::uint64_t total) {
          CheckInterrupt();
          progress.Update(done, total, AligningText());
        });
      });
    }
  } else {
    // A day: every take against every clip at once, on --threads threads.
    const unsigned threads =
        options_.Threads ? static_cast<unsigned>(*options_.Threads) : std::max(1u, std::thread::hardware_concurrency());
    at_ = clips.front()->Path;
    TProgressLine progress(at_.Display(), ProgressWanted());
    const auto tell = [&](std::uint64_t done, std::uint64_t total, std::size_t clip) {
      at_ = clips[clip]->Path;
      CheckInterrupt();
      progress.Retitle(at_.Display());
      progress.Update(done, total, AligningText());
    };
    // What the timecodes say, unless asked not to use them.
    align::TDayTimecodes timecodes;
    for (const std::vector<std::size_t>& take : takes) timecodes.Takes.push_back(TimeOfDay(loaded_[take.front()].second));
    for (std::size_t c = 0; c < clips.size(); ++c) {
      const std::optional<timeline::TStartTimecode> start = clips[c]->StartTimecode();
      timecodes.Clips.push_back(start ? std::optional<double>(start->Seconds()) : std::nullopt);
      timecodes.Days.push_back(start ? start->DaySeconds() : 0.0);
      timecodes.Cameras.push_back(cameraOf[c]);
    }
    align::TDayMeasurement day =
        MeasureDay(tracks, measurers, threads, tell, options_.NoTimecodeGuess ? nullptr : &timecodes);
    progress.Clear();
    outcomes = std::move(day.Outcomes);
    for (std::size_t c = 0; c < clips.size(); ++c) {
      // A clip of no sound to measure that has a start timecode stays, for
      // the takes its timecode may place on it.
      if (day.Soundless[c]) clips[c]->Soundless = true;
      if (!day.ClipFailures[c] || (clips[c]->Soundless && clips[c]->StartTimecode())) continue;
      try {
        std::rethrow_exception(day.ClipFailures[c]);
      } catch (const platform::Exception& e) {
        clips[c]->Unusable = e.Message();
      }
    }
  }

  std::vector<TTakeResult> results;
  for (std::size_t t = 0; t < takes.size(); ++t) {
    TTakeResult measured = Decide(outcomes[t], clips, cameraOf);
    measured.Take = t;
    const wave::TWaveInfo& first = loaded_[takes[t].front()].second;
    if (measured.FollowedMatch) RecorderOff(*measured.FollowedMatch, first, *measured.Followed);
    for (TTakeResult::TMatch& m : measured.Others)
      if (m.BetterClip.isEmpty()) RecorderOff(m, first, *clips[m.ClipIndex]);
    results.push_back(std::move(measured));
  }
  PlaceByTimecodeOnly(takes, clips, cameraOf, results);
  for (std::size_t t = 0; t < takes.size(); ++t) {
    TTakeResult& measured = results[t];
    if (measured.Alignment && measured.Followed) {
      double startSeconds = measured.Alignment->OffsetSeconds;
      if (sequence_) {
        const wave::TWaveInfo& info = loaded_[takes[t].front()].second;
        measured.Start = timeline::FrameStart(startSeconds, *sequence_, info.Header.SampleRate);
        measured.OnFrame = !options_.Timelines.empty() && (measured.Start->LeadInSamples == 0 || wave::SilenceByte(info));
        if (measured.OnFrame) startSeconds = sequence_->Seconds(measured.Start->Frame);
      }
      measured.Timecode = TimecodeOn(*measured.Followed, startSeconds);
    }
    for (std::size_t i : takes[t]) measured_.emplace(loaded_[i].first.Bytes(), measured);
    takeFirsts_.push_back(loaded_[takes[t].front()].first);
  }
}

void TTakePass::PlaceByTimecodeOnly(const std::vector<std::vector<std::size_t>>& takes, const std::vector<TClip*>& clips,
                                    const std::vector<std::size_t>& cameraOf, std::vector<TTakeResult>& results) const {
  // Each camera's drift, and its recorder offset, from the takes the sound
  // placed on its clips. The offset moves through the day at the drift's
  // rate (the two clocks run apart): it is taken at each take's time on
  // the recorder's timecode, along that slope through the day's offset of
  // the measured takes (DayOffset).
  const auto timeOf = [&](std::size_t t) { return TimeOfDay(loaded_[takes[t].front()].second); };
  std::map<std::size_t, std::vector<double>> drifts;
  for (const TTakeResult& r : results) {
    if (r.FollowedMatch) drifts[r.FollowedMatch->Camera].push_back(r.FollowedMatch->Alignment.DriftPpm);
    for (const TTakeResult::TMatch& m : r.Others)
      if (m.BetterClip.isEmpty()) drifts[m.Camera].push_back(m.Alignment.DriftPpm);
  }
  std::map<std::size_t, double> driftOf;
  for (const auto& [camera, values] : drifts) driftOf[camera] = Median(values);
  std::vector<std::pair<platform::TPath, const TTakeResult*>> measured;
  std::map<QByteArray, std::size_t> takeOf;
  for (std::size_t t = 0; t < takes.size(); ++t) {
    measured.emplace_back(loaded_[takes[t].front()].first, &results[t]);
    takeOf[measured.back().first.Bytes()] = t;
  }
  constexpr double kRecorderDay = 86400;  // the TimeReference's day
  std::optional<double> dayStart;         // the first measured take's time: the others' counted from it
  std::map<std::size_t, double> offAtStart;
  // Each take's own error on each camera, where the sound placed it there.
  std::map<std::pair<std::size_t, std::size_t>, double> ownOff;
  for (const auto& [camera, errors] : TakeErrorsByCamera(measured, std::vector<const TClip*>(clips.begin(), clips.end()))) {
    const double drift = driftOf.count(camera) ? driftOf[camera] * 1e-6 : 0.0;
    std::vector<double> atStart;
    for (const TTakeError& e : errors) {
      const std::size_t t = takeOf[e.Take.Bytes()];
      const double at = *timeOf(t);
      if (!dayStart) dayStart = at;
      atStart.push_back(e.Seconds + drift * std::remainder(at - *dayStart, kRecorderDay));
      ownOff[{t, camera}] = e.Seconds;
    }
    offAtStart[camera] = DayOffset(atStart, errors.front().FrameSeconds);
  }

  for (std::size_t c = 0; c < clips.size(); ++c) {
    TClip& clip = *clips[c];
    const std::optional<timeline::TStartTimecode> start = clip.StartTimecode();
    if (!clip.Soundless || !start) continue;
    const std::size_t camera = cameraOf[c];
    const auto drift = driftOf.find(camera);
    const double ratio = 1 + (drift == driftOf.end() ? 0.0 : drift->second) * 1e-6;
    const double clipSeconds = clip.Media().Seconds;
    bool placed = false;
    for (std::size_t t = 0; t < takes.size(); ++t) {
      const std::optional<double> at = timeOf(t);
      if (!at) continue;
      const wave::TWaveInfo& info = loaded_[takes[t].front()].second;
      const double takeSeconds = static_cast<double>(wave::PlayingFrames(info)) / info.Header.SampleRate;
      // The take's own error where the sound placed it on the camera, the
      // day's at its time otherwise.
      const auto own = ownOff.find({t, camera});
      const auto off = offAtStart.find(camera);
      const double recorderOff = own != ownOff.end()   ? own->second
                                 : off == offAtStart.end() ? 0.0
                                                           : off->second - (ratio - 1) * std::remainder(*at - *dayStart, kRecorderDay);
      const double offset = std::remainder(*at - recorderOff - start->Seconds(), start->DaySeconds());
      // The take's instants whose time on the clip lies within it.
      const double from = std::clamp(-offset / ratio, 0.0, takeSeconds);
      const double to = std::clamp((clipSeconds - offset) / ratio, 0.0, takeSeconds);
      if ((to - from) * info.Header.SampleRate < 2) continue;
      TTakeResult::TMatch match;
      match.Clip = clip.Path.Display();
      match.Alignment.OffsetSeconds = offset;
      match.Alignment.DriftPpm = (ratio - 1) * 1e6;
      const auto ns = [](double seconds) { return static_cast<std::int64_t>(std::llround(seconds * 1e9)); };
      match.Alignment.SyncNanoseconds = {ns(from), ns(offset + from * ratio), ns(to), ns(offset + to * ratio)};
      match.Camera = camera;
      match.ClipIndex = c;
      match.FoundBy = align::TFoundBy::TimecodeOnly;
      TTakeResult& r = results[t];
      if (!r.Alignment) {
        // Matched by no sound: the copy follows this clip.
        r.Alignment = match.Alignment;
        r.Failure = nullptr;
        r.Followed = &clip;
        r.FollowedClip = match.Clip;
        r.FollowedMatch = match;
      } else {
        match.OtherCamera = r.FollowedMatch && r.FollowedMatch->Camera != camera;
        r.Others.push_back(match);
      }
      placed = true;
    }
    if (!placed) continue;
    clip.Matched = true;
    Print(stderr, TimecodeOnlyText(QLatin1String(kProgram), clip.Path.Display()));
    if (drift == driftOf.end()) Print(stderr, TimecodeOnlyOwnClockText(QLatin1String(kProgram), clip.Path.Display()));
  }
}

std::vector<std::pair<platform::TPath, const TTakeResult*>> TTakePass::Takes() const {
  std::vector<std::pair<platform::TPath, const TTakeResult*>> takes;
  for (const platform::TPath& file : takeFirsts_) takes.emplace_back(file, ResultOf(file));
  return takes;
}

TTakeResult TTakePass::Decide(const std::vector<align::TDayOutcome>& raw, const std::vector<TClip*>& clips,
                              const std::vector<std::size_t>& cameraOf) {
  TTakeResult measured;
  // One reference: its own measurement and failure, as they are; its match
  // is the followed one, so that the plan names the clip measured against
  // however it was given.
  if (clips.size() == 1) {
    measured.Alignment = raw.front().Alignment;
    measured.Failure = raw.front().Failure;
    measured.Followed = clips.front();
    if (measured.Alignment) measured.FollowedMatch = TTakeResult::TMatch{clips.front()->Path.Display(), *measured.Alignment, false, {}, 0, {}, 0};
    clips.front()->Matched = clips.front()->Matched || measured.Alignment.has_value();
    return measured;
  }
  std::vector<align::TClipOutcome> outcomes;
  std::exception_ptr anyFailure;
  for (std::size_t c = 0; c < clips.size(); ++c) {
    outcomes.push_back({cameraOf[c], clips[c]->Path.Display(), raw[c].Alignment, raw[c].BestScore});
    if (raw[c].Failure) anyFailure = raw[c].Failure;
  }
  try {
    const align::TTakeMatch match = align::MatchTake(outcomes);
    const align::TClipOutcome& followed = outcomes[match.Followed];
    measured.Alignment = match.Line;
    measured.FollowedClip = followed.Clip;
    measured.Followed = clips[match.Followed];
    // A clip's own line; a clip of the followed camera lies on the
    // camera's one line.
    const auto onLine = [&](std::size_t i) {
      align::TAlignment line = *outcomes[i].Alignment;
      if (const auto on = match.OffsetOnLine.find(i); on != match.OffsetOnLine.end()) {
        line.OffsetSeconds = on->second;
        line.DriftPpm = match.Line.DriftPpm;
      }
      return line;
    };
    measured.FollowedMatch = TTakeResult::TMatch{followed.Clip, onLine(match.Followed), false, {}, followed.Camera, {},
                                                 match.Followed, raw[match.Followed].FoundBy};
    clips[match.Followed]->Matched = true;
    for (const std::size_t i : match.Others) {
      measured.Others.push_back(
          {outcomes[i].Clip, onLine(i), outcomes[i].Camera != followed.Camera, {}, outcomes[i].Camera, {}, i, raw[i].FoundBy});
      clips[i]->Matched = true;
    }
    for (const std::size_t i : match.PassedOver)
      measured.Others.push_back(
          {outcomes[i].Clip, *outcomes[i].Alignment, false, followed.Clip, outcomes[i].Camera, {}, i, raw[i].FoundBy});
  } catch (const platform::Exception&) {
    // Every clip refused for one reason of the take's own (too short, say):
    // that reason; otherwise the day's.
    const bool anyScore = std::any_of(outcomes.begin(), outcomes.end(), [](const align::TClipOutcome& o) {
      return o.BestScore.has_value();
    });
    measured.Failure = anyScore || !anyFailure ? std::current_exception() : anyFailure;
  }
  return measured;
}

void TTakePass::GroupSmoothTakes() {
  for (const auto& [file, info] : loaded_) {
    try {
      takes_.Add(file, info, wave::PlanFile(file, info, FormFor(file), FolderFor(file, options_)));
    } catch (const platform::Exception&) {
      // Planned again, and its failure reported, at its own turn.
    }
  }
}

std::optional<wave::TWaveInfo> TTakePass::TakeLoaded(const platform::TPath& file) {
  std::optional<wave::TWaveInfo> info;
  const auto it = std::find_if(loaded_.begin(), loaded_.end(), [&](const auto& l) { return l.first == file; });
  if (it != loaded_.end()) {
    info.emplace(std::move(it->second));
    loaded_.erase(it);
  }
  return info;
}

const TTakeResult* TTakePass::ResultOf(const platform::TPath& file) const {
  const auto it = measured_.find(file.Bytes());
  return it == measured_.end() ? nullptr : &it->second;
}

const align::TAlignment& TTakeResult::AlignmentOrRaise() const {
  if (Failure) std::rethrow_exception(Failure);
  return *Alignment;
}

wave::TCorrectionForm TTakePass::FormFor(const platform::TPath& file) const {
  if (const TTakeResult* r = ResultOf(file)) return wave::AlignedForm(r->AlignmentOrRaise().SyncNanoseconds);
  return options_.Form;
}

bool TTakePass::PlacedSmooth(const platform::TPath& file, const wave::TWaveInfo& info,
                             const wave::TCorrectionPlan& plan) const {
  // A copy of no edit has nothing to place.
  if (!options_.Smooth || plan.K == 0) return false;
  return options_.SmoothSeparate ? wave::CanDecodeSamples(info) : takes_.PlacedSmooth(file, info, plan);
}

wave::TEditFrames TTakePass::EditsFor(const platform::TPath& file, const wave::TWaveInfo& info,
                                      const wave::TCorrectionPlan& plan) {
  const std::uint64_t window = wave::SmoothWindowFrames(*options_.Smooth, info.Header.SampleRate);
  if (options_.SmoothSeparate) return wave::StartSmoothEdits({{&info, file}}, plan, window);
  return takes_.EditsFor(file, info, plan, window);
}
