// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The copy's sample data: the source's frames in order, each edit's frame
// written twice (lengthening) or passed over (shortening).

#include "wave/correct/CorrectedWave.h"
#include "wave/correct/CopyStreams.h"
#include "wave/correct/EditPlan.h"
#include "wave/format/WaveInfo.h"

namespace wave::copy {

// Appends the copy's sample data to `io`'s output: every frame of the
// source's data (and a final partial frame) with the edits of `edits`,
// reporting each percentage of the K edits done to `progress`.
void CopySamples(TSourceBytes& io, const TWaveInfo& source, const TEditFrames& edits,
                 const TProgressCallback& progress);

}  // namespace wave::copy
