// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The alignment's accuracy table and cost (varnelo-bench --part align), on
// material it makes in `folder`; `runs` rounds for the cost. Returns the
// program's exit status.
int BenchAlign(const QString& folder, int runs);
