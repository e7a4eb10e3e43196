// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One line of --plan: what a real run would do with a file.

#include "cli/Options.h"
#include "cli/TakePass.h"
#include "platform/Path.h"
#include "wave/correct/CopyRequest.h"
#include "wave/format/WaveInfo.h"

// `smooth`: the edits would be placed by --smooth; `result`: the file's
// measurement, where it was measured.
void PrintPlan(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TFilePlan& f, const TOptions& options,
               bool smooth, const TTakeResult* result);
