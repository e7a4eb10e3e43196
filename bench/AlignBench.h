// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The alignment's accuracy table and cost (varnelo-bench --part align), on
// material it makes in `folder`; `runs` rounds for the cost. Returns the
// program's exit status.
int BenchAlign(const QString& folder, int runs);

// A whole day (varnelo-bench --part day): a camera's hour in 12 clips and
// 8 takes, some over two or three clips, one with no clip, one clip with no
// take; the whole --plan run against decoding every clip once, two at a
// time, plus reading every take, and against itself on one thread; then each
// match against the truth.
int BenchDay(const QString& folder, int runs);
// A day whose clips and takes carry timecodes: the cost with the timecodes'
// guess (a jammed recorder, one 2 s off, a wild take among the takes, none)
// against decoding every clip once and against the whole search, and the
// matches against the truth and the whole search's.
int BenchTimedDay(const QString& folder, int runs);
// --mux on clips of a camera's picture: the synced clips' cost (the run with
// --mux less the run without) against ffmpeg's own stream copy of each clip
// with its copy, in memory and on disk, and the peak memory it adds.
int BenchMux(const QString& memoryFolder, const QString& diskFolder, int runs);
