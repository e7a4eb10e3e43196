// SPDX-License-Identifier: GPL-3.0-or-later
// The module's entries (AlignModule.h): the only symbols it exports.

#include "align/AlignModule.h"
#include "align/Reference.h"

#include <type_traits>

namespace align {
namespace {

// Puts one opened reference behind the TMeasurer interface and exports the functions through which
// a loader reaches the measurement. The first function creates a measurer; the day function takes
// such measurers back and unwraps their references for MeasureDay; the last forwards to the mux
// code. A measurer keeps its reference between calls, so the coarse decode made for one take
// serves the next.
class TReferenceMeasurer : public TMeasurer {
public:
  TReferenceMeasurer(const platform::TPath& path, std::optional<int> stream, bool soundless)
      : audio_(path, stream, soundless), reference_(audio_) {}
  TAlignment Measure(const std::vector<wave::TTrackSource>& take, const platform::TProgress& progress) override {
    return MeasureAlignment(take, reference_, progress);
  }
  TAlignReference& Reference() override { return reference_; }
  std::optional<TStartTimecode> StartTimecode() override { return audio_.StartTimecode(); }
  QString TimecodeAt(double seconds) override { return audio_.TimecodeAt(seconds); }
  TMedia Media() override { return audio_.Media(); }
  bool HasSound() override { return audio_.HasSound(); }

private:
  // Must stay declared before reference_, which holds a C++ reference to it: members are built in
  // this order and destroyed in reverse.
  TReferenceAudio audio_;
  TAlignReference reference_;
};

}  // namespace
}  // namespace align

// C linkage keeps the symbol name unmangled, so it can be looked up by its plain string. The
// parameters are still C++ types, so module and loader must be built from matching headers.
extern "C" __attribute__((visibility("default"))) align::TMeasurer* VarneloOpenMeasurer(const platform::TPath& path,
                                                                                     std::optional<int> stream,
                                                                                     bool soundless) {
  return new align::TReferenceMeasurer(path, stream, soundless);
}

extern "C" __attribute__((visibility("default"))) align::TDayMeasurement VarneloMeasureDay(
    const std::vector<std::vector<wave::TTrackSource>>& takes, const std::vector<align::TMeasurer*>& clips,
    unsigned threads, const align::TDayProgress& progress, const align::TDayTimecodes* timecodes) {
  // Borrowed pointers in the order of clips: the measurers must be non-null and outlive the call.
  std::vector<align::TAlignReference*> references;
  for (align::TMeasurer* clip : clips) references.push_back(&clip->Reference());
  return align::MeasureDay(takes, references, threads, progress, timecodes);
}

extern "C" __attribute__((visibility("default"))) void VarneloWriteSyncedClip(const mux::TSyncedClip& clip,
                                                                              const platform::TProgress& progress) {
  mux::WriteSyncedClip(clip, progress);
}

// The entries' types are the ones the loader looks for.
static_assert(std::is_same_v<decltype(&VarneloOpenMeasurer), align::TOpenMeasurer>);
// A symbol looked up by name carries no type, so a signature changed on one side would otherwise
// show only when called.
static_assert(std::is_same_v<decltype(&VarneloMeasureDay), align::TMeasureDay>);
static_assert(std::is_same_v<decltype(&VarneloWriteSyncedClip), align::TWriteSyncedClip>);
