// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TakePass.h"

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

TTakePass::TTakePass(const TOptions& options, align::TMeasurer* measurer) : options_(options) {
  const bool smoothTakes = options.Smooth && !options.SmoothSeparate;
  if (!smoothTakes && !measurer) return;
  try {
    LoadAll();
    if (measurer) Measure(*measurer);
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

void TTakePass::Measure(align::TMeasurer& measurer) {
  for (const std::vector<std::size_t>& take : GroupIntoTakes(loaded_, options_.AlignSeparate)) {
    std::vector<wave::TTrackSource> tracks;
    for (std::size_t i : take) tracks.push_back({&loaded_[i].second, loaded_[i].first});
    const platform::TPath& first = loaded_[take.front()].first;
    at_ = first;
    TMeasured measured;
    try {
      TProgressLine progress(first.Display(), ProgressWanted());
      measured.Alignment = measurer.Measure(tracks, [&progress](std::uint64_t done, std::uint64_t total) {
        CheckInterrupt();
        progress.Update(done, total, AligningText());
      });
    } catch (const platform::Exception&) {
      measured.Failure = std::current_exception();
    }
    for (std::size_t i : take) measured_.emplace(loaded_[i].first.Bytes(), measured);
  }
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
