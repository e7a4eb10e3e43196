// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One line of --plan: what a real run would do with a file.

#include "cli/Cameras.h"
#include "cli/Options.h"
#include "cli/TakePass.h"
#include "platform/Path.h"
#include "wave/correct/CopyRequest.h"
#include "wave/format/WaveInfo.h"

// `smooth`: the edits would be placed by --smooth; `result`: the file's
// measurement, where it was measured.
void PrintPlan(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TFilePlan& f, const TOptions& options,
               bool smooth, const TTakeResult* result);
// The line of a file that fails, with what its header (where it was read)
// tells of it.
void PrintFailedPlan(const platform::TPath& file, const wave::TWaveInfo* info, const QString& reason);
// The lines of every clip of the day and every file its folders passed over.
void PrintClipPlans(const std::vector<TCamera>& cameras);
