// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurement's tuning, in one place: each value with what it trades.

#include <cstddef>
#include <cstdint>

namespace align {

// The coarse search runs on both signals at this rate, and hears the band
// below half of it: a camera's microphone outdoors hears wind, traffic and
// a generator loudest below some 300 Hz, where speech is weakest, and in
// 500 Hz to 1 kHz speech still stands above them where the band below
// 500 Hz is lost. An hour of the reference is 29 MB of floats, the only
// buffer that grows with its length.
inline constexpr std::uint32_t kCoarseRate = 2000;
// On the way there, a rate of at least twice this is first divided by a
// whole factor (the largest that divides it and leaves at least this
// rate) with a low-pass flat to kPreBandHz that stops by kPreStopDb all
// that would fold into that band at the lowered rate. FFmpeg's resampler
// then takes the rest of the way at a sixth of the cost it has at 48 kHz.
inline constexpr std::uint32_t kPreRate = 8000;
inline constexpr double kPreBandHz = 1000;
inline constexpr double kPreStopDb = 60;
// Segments of the take looked for in the whole reference, and how many at
// most, spread through the take. A segment is short so that a drift of
// 0.1 % smears its peak over no more than 3 ms.
inline constexpr double kCoarseSegmentSeconds = 3;
inline constexpr int kMaxCoarseSegments = 10;
// A segment's first and last this many seconds are faded in and out.
inline constexpr double kSegmentFadeSeconds = 0.1;
// The largest drift looked for: 0.25 %, beyond the 0.1 % of NTSC pull-down.
inline constexpr double kMaxDrift = 2500e-6;
// A take or a reference shorter than this at the coarse rate is refused.
inline constexpr std::size_t kLeastCoarseSamples = kCoarseRate / 10;
// The reference is searched in blocks of at least this many samples, and
// of this many segments' length.
inline constexpr std::size_t kCoarseBlock = std::size_t{1} << 15;
inline constexpr std::size_t kCoarseBlockPerSegment = 8;
// The search stops once this many segments lie on one line.
inline constexpr std::size_t kCoarseAgreeing = 3;
// Segments whose lags lie this close to one line belong to it.
inline constexpr double kCoarseAgreementSeconds = 0.004;
// A correlation peak must stand this far above the correlation's noise (its
// RMS away from the peak) to count: the largest of some million lags of
// pure noise lies about 5 times above it.
inline constexpr double kMinScore = 8;
// A coarse segment's peak counts from this height, where kCoarseAgreeing
// of them lie on one line: the highest of a segment's lags of noise lies
// about 5 times above it, and three of those that fall on one line (within
// kCoarseAgreementSeconds, a drift within kMaxDrift) are beyond chance.
// It finds a take whose drift smears each segment's peak or whose sound
// the camera hears under loud noise.
inline constexpr double kLeastSegmentScore = 6;
// A peak's score is its height over the RMS of the correlation's other
// lags, all but those within this many lags of the peak, which belong to
// its main lobe (some six lags wide at 48 kHz for sound low-passed at 8 kHz).
inline constexpr std::int64_t kPeakWidth = 3;
// The fine windows: their length, one per this much of the overlap, and
// their least and largest number.
inline constexpr double kWindowSeconds = 4;
inline constexpr double kWindowSpacingSeconds = 120;
inline constexpr int kMinWindows = 3;
inline constexpr int kMaxWindows = 12;
// A line is only trusted where this many windows agree on it: through two,
// any two lags fit.
inline constexpr std::size_t kLeastAgreeing = 3;
// The least peak a window of the first fine pass needs to count.
inline constexpr double kFirstPassMinScore = 5;
// Each fine window searches this far either side of the coarse line.
inline constexpr double kSearchSeconds = 0.05;
// A fine window's reference is read with this much more either side, so
// that the next pass, on a line moved by less, reads it again from memory.
inline constexpr double kWindowSlackSeconds = 0.1;
// The fine measurement is made again on the line the last pass fitted
// until the drift it found moves a window's ends by less than
// kSettledFrames against each other (the drift it ran on), so that no
// window is smeared by a drift the grid did not follow; kFinePasses at most.
inline constexpr int kFinePasses = 4;
inline constexpr double kSettledFrames = 0.05;
// A window farther from the line than this many times the windows' spread
// (and than kLeastOutlierFrames) is left out as an outlier, and so is one
// farther than kMostOutlierSeconds however widely the windows spread,
// wherever the grid followed a measured drift: the windows' lags then hold
// to microseconds (to some tenths of a millisecond on a first pass smeared
// by the coarse drift's error), so a window a millisecond off lies on
// another line, and windows that spread that widely agree on none. On a
// grid of no drift, the coarse search having found one segment only, a
// window's peak may smear over milliseconds: the next pass judges it.
inline constexpr double kOutlierSpread = 5;
inline constexpr double kLeastOutlierFrames = 2;
inline constexpr double kMostOutlierSeconds = 0.001;
// The reference is brought onto the take's sample grid by windowed-sinc
// interpolation: this many taps either side (more when it also lowers
// the rate), and phases per sample.
inline constexpr int kSincHalfTaps = 32;
inline constexpr std::size_t kSincPhases = 1024;
// The take is read in blocks of this many frames.
inline constexpr std::size_t kReadFrames = std::size_t{1} << 16;
// A day's search: the segments of several takes are looked for together,
// at most this many at once (their spectra, 128 KiB each, are held while
// the clips are swept), in stretches of this many blocks of one clip, each
// stretch one thread's work.
inline constexpr std::size_t kDaySegmentBatch = 64;
inline constexpr std::size_t kDayChunkBlocks = 8;
// Where fewer than kCoarseAgreeing of a take's segments fell into a clip,
// this many more are placed in the overlap the line found predicts.
inline constexpr int kCheckSegments = 4;
// Where the timecodes put a take in a clip, its segments are looked for
// this far either side of that place, and as far again as the take's clock
// may drift from its first frame (kMaxDrift): a recorder jammed to the
// camera's clock and left running through the day drifts from it by some
// tenths of a second, and one a few seconds off is found there too.
inline constexpr double kTimecodeMarginSeconds = 5;
// A camera's recorder offset, measured on takes its timecodes put right,
// moves the place it puts the other takes where it is this large.
inline constexpr double kTimecodeShiftSeconds = kTimecodeMarginSeconds / 2;
// The most segments looked for where the timecodes put a take: the first
// at the part's ends and middle, then between them.
inline constexpr int kGuessSegments = 7;
// A clip's sound this far below full scale (its RMS) is silence: a camera
// whose microphone was off, or not plugged in.
inline constexpr double kSilentDb = -80;
// Parts of the progress: the reference's decode, then the fine windows.
inline constexpr std::uint64_t kProgressParts = 1000;
inline constexpr std::uint64_t kDecodeParts = 900;

}  // namespace align
