// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TakePass.h"

#include "align/AlignErrors.h"
#include "align/ClipMatch.h"
#include "cli/Messages.h"
#include "platform/Errors.h"
#include "platform/PathParts.h"
#include "wave/correct/CorrectionForms.h"
#include "wave/correct/SmoothEdits.h"
#include "wave/format/Coding.h"
#include "wave/format/SampleDecoding.h"
#include "wave/format/WaveReader.h"

#include <algorithm>

namespace {

// The frames of the smooth window on each side of an edit at `rate`.
std::uint64_t WindowFrames(const wave::TTimeValue& window, std::uint32_t rate) {
  const wave::TRational::TWide frames = wave::FramesAt(window, rate);
  if (frames <= 0) return 0;
  return frames >= wave::kMaxSmoothWindow ? wave::kMaxSmoothWindow : frames.get_ui();
}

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

TTakePass::TTakePass(const TOptions& options, std::vector<TCamera>* cameras) : options_(options) {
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

void TTakePass::Measure(std::vector<TCamera>& cameras) {
  for (const std::vector<std::size_t>& take : GroupIntoTakes(loaded_, options_.AlignSeparate)) {
    std::vector<wave::TTrackSource> tracks;
    for (std::size_t i : take) tracks.push_back({&loaded_[i].second, loaded_[i].first});
    const platform::TPath& first = loaded_[take.front()].first;
    at_ = first;
    TProgressLine progress(first.Display(), ProgressWanted());
    const TMeasured measured = MeasureTake(tracks, cameras, progress);
    for (std::size_t i : take) measured_.emplace(loaded_[i].first.Bytes(), measured);
  }
}

TTakePass::TMeasured TTakePass::MeasureTake(const std::vector<wave::TTrackSource>& tracks,
                                            std::vector<TCamera>& cameras, TProgressLine& progress) {
  std::vector<TClip*> clips;
  std::vector<align::TClipOutcome> outcomes;
  for (std::size_t c = 0; c < cameras.size(); ++c)
    for (TClip& clip : cameras[c].Clips) {
      clips.push_back(&clip);
      outcomes.push_back({c, clip.Path.Display(), {}, {}});
    }
  // The progress runs over the whole take's measurements, clip after clip.
  const std::uint64_t parts = clips.size();
  std::exception_ptr onlyFailure;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    try {
      outcomes[i].Alignment = clips[i]->Measurer->Measure(tracks, [&](std::uint64_t done, std::uint64_t total) {
        CheckInterrupt();
        progress.Update(i * total + done, parts * total, AligningText());
      });
    } catch (const align::ENoCommonSound& e) {
      outcomes[i].BestScore = e.BestScore();
      onlyFailure = std::current_exception();
    } catch (const platform::Exception&) {
      onlyFailure = std::current_exception();
    }
  }
  TMeasured measured;
  // One reference: its own measurement and failure, as they are.
  if (clips.size() == 1) {
    measured.Alignment = outcomes.front().Alignment;
    measured.Failure = measured.Alignment ? nullptr : onlyFailure;
    clips.front()->Matched = clips.front()->Matched || measured.Alignment.has_value();
    return measured;
  }
  try {
    const align::TTakeMatch match = align::MatchTake(outcomes);
    const align::TClipOutcome& followed = outcomes[match.Followed];
    measured.Alignment = match.Line;
    measured.FollowedClip = followed.Clip;
    clips[match.Followed]->Matched = true;
    for (const std::size_t i : match.Others) {
      align::TAlignment line = *outcomes[i].Alignment;
      // A clip of the followed camera lies on the camera's one line.
      if (const auto on = match.OffsetOnLine.find(i); on != match.OffsetOnLine.end()) {
        line.OffsetSeconds = on->second;
        line.DriftPpm = match.Line.DriftPpm;
      }
      measured.Others.push_back({outcomes[i].Clip, line, outcomes[i].Camera != followed.Camera, {}});
      clips[i]->Matched = true;
    }
    for (const std::size_t i : match.PassedOver)
      measured.Others.push_back({outcomes[i].Clip, *outcomes[i].Alignment, false, followed.Clip});
  } catch (const platform::Exception&) {
    // Every clip refused for one reason of the take's own (too short, say):
    // that reason; otherwise the day's.
    const bool anyScore = std::any_of(outcomes.begin(), outcomes.end(), [](const align::TClipOutcome& o) {
      return o.BestScore.has_value();
    });
    measured.Failure = anyScore || !onlyFailure ? std::current_exception() : onlyFailure;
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

QString TTakePass::FollowedClipOf(const platform::TPath& file) const {
  const auto it = measured_.find(file.Bytes());
  return it == measured_.end() ? QString() : it->second.FollowedClip;
}

std::vector<TTakePass::TOtherMatch> TTakePass::OtherMatchesOf(const platform::TPath& file) const {
  const auto it = measured_.find(file.Bytes());
  return it == measured_.end() ? std::vector<TOtherMatch>{} : it->second.Others;
}

const align::TAlignment* TTakePass::AlignmentOf(const platform::TPath& file) const {
  const auto it = measured_.find(file.Bytes());
  if (it == measured_.end()) return nullptr;
  if (it->second.Failure) std::rethrow_exception(it->second.Failure);
  return &*it->second.Alignment;
}

wave::TCorrectionForm TTakePass::FormFor(const platform::TPath& file) const {
  if (const align::TAlignment* a = AlignmentOf(file)) return wave::AlignedForm(a->SyncNanoseconds);
  return options_.Form;
}

bool TTakePass::PlacedSmooth(const platform::TPath& file, const wave::TWaveInfo& info,
                             const wave::TCorrectionPlan& plan) const {
  if (!options_.Smooth) return false;
  return options_.SmoothSeparate ? wave::CanDecodeSamples(info) : takes_.PlacedSmooth(file, info, plan);
}

wave::TEditFrames TTakePass::EditsFor(const platform::TPath& file, const wave::TWaveInfo& info,
                                      const wave::TCorrectionPlan& plan) {
  const std::uint64_t window = WindowFrames(*options_.Smooth, info.Header.SampleRate);
  if (options_.SmoothSeparate) return wave::StartSmoothEdits({{&info, file}}, plan, window);
  return takes_.EditsFor(file, info, plan, window);
}
