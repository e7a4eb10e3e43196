// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/correct/CopyRequest.h"

#include "platform/Errors.h"
#include "wave/correct/CopyNames.h"
#include "wave/correct/CorrectionErrors.h"
#include "wave/format/Coding.h"
#include "wave/format/FormatErrors.h"
#include "wave/format/SampleDecoding.h"
#include "wave/format/WaveReader.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace wave {
namespace {

// The frame change K the form asks of `info`, and the offset that remains
// at A for --sync. A K past 64 bits is refused: no file holds so many
// frames, and it must never wrap.
struct TChange {
  std::int64_t K = 0;
  std::optional<TRational> OffsetSeconds;
};

// Each form becomes one signed count of frames, held in wide integers and narrowed to 64 bits only
// at the end. The offset is set for Sync and Align alone.
TChange ChangeFor(const TCorrectionForm& form, const TWaveInfo& info) {
  const std::uint64_t frames = PlayingFrames(info);
  const std::uint32_t rate = info.Header.SampleRate;
  // A plain count of frames needs no rate, so it is the one form that passes with a sample rate of
  // 0.
  if (rate == 0 && form.Kind != TFormKind::Frames) throw platform::EDivByZero(ZeroSampleRateText());
  TChange change;
  TRational::TWide k = 0;
  switch (form.Kind) {
    case TFormKind::Frames: k = form.Frames; break;
    case TFormKind::To: k = ChangeToLength(frames, FramesAt(form.Target, rate)); break;
    case TFormKind::Like:
      // The other file's length is rescaled to this file's rate: 96000 frames at 48000 Hz against
      // a file at 44100 Hz give 96000 * 44100 / 48000 = 88200 frames. The cast comes before the
      // product, so the product is wide and cannot overflow.
      k = ChangeToLength(frames, RoundHalfAway({TRational::TWide(static_cast<unsigned long>(form.LikeFrames)) * rate,
                                                form.LikeRate}));
      break;
    case TFormKind::Ratio:
    case TFormKind::Ppm: k = ChangeByRatio(frames, form.Ratio); break;
    case TFormKind::Sync:
    case TFormKind::Align: {
      const TSync sync = SyncAt(form.Sync[0], form.Sync[1], form.Sync[2], form.Sync[3], rate);
      k = ChangeByRatio(frames, sync.Ratio);
      change.OffsetSeconds = sync.OffsetSeconds;
      break;
    }
    // PlanFile handles this form before it calls here.
    case TFormKind::Milliseconds: break;
  }
  // This must precede get_si, which would silently cut a value that does not fit. The lowest value
  // is refused too, so a change that passes can be negated.
  if (!k.fits_slong_p() || k == std::numeric_limits<long>::min()) throw ETooManyFrames(QString::fromStdString(k.get_str()));
  change.K = k.get_si();
  return change;
}

}  // namespace

// ChangeFor treats Align exactly as Sync; the kind matters in PlanFile, which plans a copy for
// Align even when the change is 0.
TCorrectionForm AlignedForm(const std::array<std::int64_t, 4>& syncNanoseconds) {
  TCorrectionForm form;
  form.Kind = TFormKind::Align;
  for (std::size_t i = 0; i < form.Sync.size(); ++i) form.Sync[i] = NanosecondsTime(syncNanoseconds[i]);
  return form;
}

namespace {

// The sync points "A=B,C=D".
std::array<TTimeValue, 4> ParseSync(const QString& text) {
  // split keeps empty parts, so "A=B," passes this count with an empty second pair, which then
  // fails the count of times below.
  const QStringList pairs = text.split(u',');
  if (pairs.size() != 2) RaiseNotSyncPoints(text);
  std::array<TTimeValue, 4> points{};
  for (int p = 0; p < 2; ++p) {
    const QStringList times = pairs[p].split(u'=');
    if (times.size() != 2) RaiseNotSyncPoints(text);
    // Pair 0 fills A and B at indexes 0 and 1, pair 1 fills C and D at 2 and 3, the order SyncAt
    // takes.
    points[2 * p] = ParseTime(times[0]);
    points[2 * p + 1] = ParseTime(times[1]);
  }
  // Two points that share a time on either side span nothing there, so no ratio could come from
  // them.
  if (points[0] == points[2] || points[1] == points[3]) RaiseSyncTimesEqual();
  // Called only for the refusals it raises. With no point in frames the rate has nothing to
  // convert, so 1 will do.
  if (std::none_of(points.begin(), points.end(), [](const TTimeValue& t) { return t.Frames.has_value(); }))
    (void)SyncAt(points[0], points[1], points[2], points[3], 1);
  return points;
}

}  // namespace

TCorrectionForm ParseForm(TFormKind kind, const QByteArray& value) {
  TCorrectionForm form;
  form.Kind = kind;
  const QString text = QString::fromUtf8(value);
  switch (kind) {
    case TFormKind::Frames: form.Frames = ParseFrames(text); break;
    case TFormKind::To: form.Target = ParseTime(text); break;
    case TFormKind::Like: {
      // The path is made from the raw bytes, not from `text`, so a name that is not valid UTF-8
      // still reaches the file system unchanged.
      const TWaveInfo other = ReadWaveInfo(platform::TPath::FromBytes(value));
      form.LikeFrames = PlayingFrames(other);
      form.LikeRate = other.Header.SampleRate;
      // ChangeFor later divides by this rate.
      if (form.LikeRate == 0) throw platform::EDivByZero(ZeroSampleRateText());
      break;
    }
    case TFormKind::Ratio: form.Ratio = ParseRatio(text); break;
    case TFormKind::Ppm: form.Ratio = PpmRatio(text); break;
    case TFormKind::Sync: form.Sync = ParseSync(text); break;
    case TFormKind::Milliseconds:
    case TFormKind::Align: break;
  }
  return form;
}

// Only a null value takes the default; an empty one is parsed like any other.
TTimeValue SmoothWindowOf(const QByteArray& value) {
  TTimeValue ms = ParseTime(value.isNull() ? QStringLiteral("0.5") : QString::fromUtf8(value));
  // The parser read the number as seconds, so 0.5 becomes 1/2 / 1000 = 1/2000 s, which is 24
  // frames at 48000 Hz.
  if (!ms.Frames) ms.Seconds.Den *= 1000;  // typed in milliseconds
  return ms;
}

std::uint64_t SmoothWindowFrames(const TTimeValue& window, std::uint32_t rate) {
  const TRational::TWide frames = FramesAt(window, rate);
  if (frames <= 0) return 0;
  // The cap is compared in wide integers before get_ui, so a huge window is clamped and not cut to
  // its low bits.
  return frames >= kMaxSmoothWindow ? kMaxSmoothWindow : frames.get_ui();
}

// When a form other than Milliseconds or Align comes to 0 frames, Plan, Output and Asked stay
// empty, which tells the caller there is no copy to write.
TFilePlan PlanFile(const platform::TPath& file, const TWaveInfo& info, const TCorrectionForm& form,
                   const platform::TPath& folder) {
  TFilePlan f;
  if (form.Kind == TFormKind::Milliseconds) {
    f.Plan = PlanCorrection(info, form.Milliseconds);
    // The plan keeps a magnitude and a direction: 12000 with Lengthen false becomes -12000.
    f.K = f.Plan->Lengthen ? static_cast<std::int64_t>(f.Plan->K) : -static_cast<std::int64_t>(f.Plan->K);
    f.Output = MakeCorrectedName(folder, file, form.Milliseconds);
    f.Asked = MillisecondsText(form.Milliseconds);
    return f;
  }
  const TChange change = ChangeFor(form, info);
  f.K = change.K;
  f.Offset = change.OffsetSeconds;
  // A copy that follows a measured reference is written even where no frame
  // changes: it carries the reference's timecode (and, on a timeline, the
  // silence that starts it on a picture frame).
  if (f.K != 0 || form.Kind == TFormKind::Align) {
    f.Plan = f.K != 0 ? PlanFrames(info, f.K) : PlanUnchanged(info);
    f.Output = MakeFramesName(folder, file, f.K);
    f.Asked = FramesText(f.K);
  }
  return f;
}

// plan.K has no sign, so Lengthen is needed to keep a take made longer apart from one made shorter
// by as many frames.
TTakes::TKey TTakes::KeyOf(const TWaveInfo& info, const TCorrectionPlan& plan) {
  return {TakeKeyOf(info), plan.K, plan.Lengthen};
}

// Infos and Paths grow together, so one index names the same track in both. Add all tracks of a
// take before its first EditsFor, which places the edits from the tracks listed by then.
void TTakes::Add(const platform::TPath& file, const TWaveInfo& info, const TFilePlan& plan) {
  if (!plan.Plan) return;
  TTake& take = takes_[KeyOf(info, *plan.Plan)];
  take.Infos.push_back(info);
  take.Paths.push_back(file);
}

// An equal key is not enough: a file that was never added may match a take by chance, so its path
// must be listed too.
template <typename TMap>
auto TTakes::Find(TMap& takes, const platform::TPath& file, const TWaveInfo& info, const TCorrectionPlan& plan) {
  const auto it = takes.find(KeyOf(info, plan));
  if (it == takes.end()) return it;
  const std::vector<platform::TPath>& paths = it->second.Paths;
  return std::find(paths.begin(), paths.end(), file) != paths.end() ? it : takes.end();
}

// Once the last EditsFor has erased the take, this falls back to the file's own samples, so ask
// before then.
bool TTakes::PlacedSmooth(const platform::TPath& file, const TWaveInfo& info, const TCorrectionPlan& plan) const {
  const auto it = Find(takes_, file, info, plan);
  if (it == takes_.end()) return CanDecodeSamples(info);
  return std::any_of(it->second.Infos.begin(), it->second.Infos.end(), CanDecodeSamples);
}

// Call this once for each added track, as every call counts as one track done. The window of a
// take's first call holds for all its tracks.
TEditFrames TTakes::EditsFor(const platform::TPath& file, const TWaveInfo& info, const TCorrectionPlan& plan,
                             std::uint64_t window) {
  const auto it = Find(takes_, file, info, plan);
  if (it == takes_.end()) return StartSmoothEdits({{&info, file}}, plan, window);
  TTake& take = it->second;
  if (!take.Edits) {
    std::vector<TTrackSource> tracks;
    for (std::size_t t = 0; t < take.Paths.size(); ++t) tracks.push_back({&take.Infos[t], take.Paths[t]});
    take.Edits = StartSmoothEdits(tracks, plan, window);
  }
  // Copies share the placement; after the last track the take lets its own go.
  TEditFrames edits = *take.Edits;
  // `take` refers into the map and dies with the erase, which is why the edits were copied out
  // first. With two tracks Done reaches 1, then 2, and the second call erases.
  if (++take.Done == take.Paths.size()) takes_.erase(it);
  return edits;
}

}  // namespace wave
