// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How long work tells how far it has come.

#include <cstdint>
#include <functional>

namespace platform {

// Called during long work with how much of it is done, out of `total` (in
// the work's own unit: bytes, edits, samples; a total of 0 where it is not
// known). It may throw to abandon the work, which then leaves no result.
using TProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

}  // namespace platform
