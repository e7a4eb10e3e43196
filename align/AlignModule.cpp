// SPDX-License-Identifier: GPL-3.0-or-later
// The module's entry (AlignModule.h): the one symbol it exports.

#include "align/AlignModule.h"
#include "align/Reference.h"

#include <type_traits>

namespace align {
namespace {

class TReferenceMeasurer : public TMeasurer {
public:
  TReferenceMeasurer(const platform::TPath& path, std::optional<int> stream) : audio_(path, stream), reference_(audio_) {}
  TAlignment Measure(const std::vector<wave::TTrackSource>& take, const platform::TProgress& progress) override {
    return MeasureAlignment(take, reference_, progress);
  }

private:
  TReferenceAudio audio_;
  TAlignReference reference_;
};

}  // namespace
}  // namespace align

extern "C" __attribute__((visibility("default"))) align::TMeasurer* VarneloOpenMeasurer(const platform::TPath& path,
                                                                                     std::optional<int> stream) {
  return new align::TReferenceMeasurer(path, stream);
}

// The entry's type is the one the loader looks for.
static_assert(std::is_same_v<decltype(&VarneloOpenMeasurer), align::TOpenMeasurer>);
