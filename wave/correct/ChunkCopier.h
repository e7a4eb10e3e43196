// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chunks a copy carries after its sample data, each as its rule says
// (ChunkRules.h): kept byte for byte, rebuilt, or with its positions moved.

#include "wave/correct/ChunkRules.h"
#include "wave/correct/CopyStreams.h"
#include "wave/correct/EditPlan.h"
#include "wave/format/WaveInfo.h"

namespace wave::copy {

// Appends chunk `c` (its tag, its size in the copy, its body and the pad
// byte after an odd size) to `io`'s output; a dropped chunk is never given.
void CopyChunk(TSourceBytes& io, const TWaveInfo& source, const TEditFrames& edits, const TCarriedChunk& c,
               std::uint64_t leadIn = 0);

}  // namespace wave::copy
