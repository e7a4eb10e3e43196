// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TimecodeStamp.h"

#include "wave/format/WaveTexts.h"

#include <cmath>

// Works out the time reference for a copy in samples at the file's own rate, and then what the
// plan reports of it. The clip's timecode is the source where there is one and it is wanted;
// otherwise the take's own reference is moved back by the lead-in. An empty stamp is a normal
// answer, which TimecodePlan turns into a reason, so it needs the stamp made from the same take,
// timecode and options.
std::optional<wave::TTimeStamp> StampFor(const wave::TWaveInfo& info, const TTakeResult::TTimecode* timecode,
                                         const TOptions& options, std::uint64_t leadIn) {
  if (options.Plain || (wave::HasBextChunk(info) && !info.Bext)) return std::nullopt;
  const QByteArray silence = leadIn ? QByteArray::number(static_cast<qulonglong>(leadIn)) + " frames of silence before" : QByteArray();
  const long long rate = info.Header.SampleRate;
  if (!timecode || options.KeepTimecode) {
    const std::optional<std::uint64_t> was = wave::BextTimeReference(info);
    if (!leadIn || !was) return std::nullopt;
    const long long day = 24LL * 3600 * rate;
    long long samples = static_cast<long long>(*was) - static_cast<long long>(leadIn);
    // One day is added when the lead-in reaches back past midnight: at 48000 Hz, 1000 less 1920 is
    // -920, which becomes 4147199080.
    if (samples < 0) samples += day;
    return wave::TTimeStamp{static_cast<std::uint64_t>(samples), silence, info.Header.SampleRate, {}, {}};
  }
  const long long day = std::llround(timecode->DaySeconds * static_cast<double>(rate));
  long long samples = std::llround(timecode->Seconds * static_cast<double>(rate));
  // Rounding can land exactly on the day's end, which is sample 0 of the next day.
  if (samples >= day) samples -= day;
  QByteArray note = "timecode from " + timecode->ClipName;
  if (leadIn) note += ", " + silence;
  return wave::TTimeStamp{static_cast<std::uint64_t>(samples), note, info.Header.SampleRate, timecode->Rate.RatioText(),
                          timecode->Rate.DropFrame() ? QByteArray("DF") : QByteArray("NDF")};
}

plan::TTimecode TimecodePlan(const wave::TWaveInfo& info, const TTakeResult::TTimecode* timecode,
                             const std::optional<wave::TTimeStamp>& stamp, const TOptions& options) {
  plan::TTimecode t;
  if (timecode) {
    t.Reference = timecode->Reference;
    t.Rate = timecode->Rate.Text();
    t.Copy = timecode->Copy;
  }
  // The first cause that holds is named. The last is reached by elimination: with a timecode and
  // neither option, StampFor comes back empty only for a bext chunk that was not parsed.
  if (stamp) t.TimeReference = static_cast<std::int64_t>(stamp->TimeReference);
  else
    t.Unchanged = !timecode             ? QStringLiteral("no_start_timecode")
                  : options.KeepTimecode ? QStringLiteral("keep_timecode")
                  : options.Plain        ? QStringLiteral("plain")
                                         : QStringLiteral("bext_too_large");
  if (const std::optional<std::uint64_t> was = wave::BextTimeReference(info))
    t.TakeWas = static_cast<std::int64_t>(*was);
  return t;
}
