// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real "disk full" for the tests: runs a body in a child process whose
// files cannot grow past a limit (RLIMIT_FSIZE), where a write past it fails
// with EFBIG exactly as a full disk fails a write.

#include <cstdint>
#include <functional>

namespace testing_support {

// Returns the body's result as the child's exit status, or -1 when the
// child did not exit normally.
int RunWithFileSizeLimit(std::uint64_t limitBytes, const std::function<int()>& body);

}  // namespace testing_support
