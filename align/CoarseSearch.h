// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The coarse line: short segments of the take, each looked for in the whole
// reference at a low rate, until enough of them lie on one line. It gives
// the take's place in the reference to a few milliseconds, and its drift
// where two or more segments agree.

#include "align/AlignTuning.h"
#include "align/LineFit.h"
#include "align/Phat.h"
#include "align/Reference.h"
#include "align/TakeSignal.h"
#include "platform/Progress.h"

#include <cstdint>
#include <vector>

namespace align {

// The whole reference at the coarse rate; progress in parts of kProgressParts.
std::vector<float> CoarseReference(TReferenceAudio& reference, const platform::TProgress& progress);

// Samples [first, first + count) of the reference at the coarse rate, from
// a decode of that stretch alone (a seek to it): the whole decode's
// samples but within the filters' reach of the stretch's ends, zero
// outside the reference. Its ends are faded in and out over the lead it is
// decoded with, so that its cuts match nothing (as a segment's).
std::vector<float> CoarseStretch(TReferenceAudio& reference, std::int64_t first, std::size_t count);

// The best peak of a segment's correlation with a reference, gathered
// block by block (overlap-save: each block of the transform's size
// correlated with the segment), so that no transform of the reference's
// whole length is held. Scans of consecutive stretches of the reference,
// merged in their order, give the scan of the whole, whatever order they
// were made in. A block's peak is scored against its own lags: the
// whitening gives every block's correlation the same power, so a block
// that holds little of the reference (its last, past the reference's end)
// gathers it on few lags, and against the whole's lags its noise would
// stand out as a peak.
class TPeakScan {
public:
  // Lags [from, to] (1 <= from, to < size) of `c`, the correlation of the
  // block from reference sample `origin` against the segment: lag l (the
  // segment's first sample at reference sample origin + l) at index size - l.
  void Add(const float* c, std::int64_t size, std::int64_t origin, std::int64_t from, std::int64_t to);
  // `later`, the scan of the stretch after this one's, folded in.
  void Merge(const TPeakScan& later);
  TPeak Peak() const { return best_; }

private:
  TPeak best_;
};

// The transform's size for blocks of the reference searched with a
// segment of `length` samples, and the lags 1 .. BlockHop of each block
// that are whole (the segment inside the block, with a whole neighbour on
// each side for the parabola).
std::size_t CoarseBlockSize(std::size_t length);
std::int64_t BlockHop(std::size_t size, std::size_t length);

// The block of `block.size()` samples of `reference` from sample `origin`,
// zero where it lies outside the reference.
void FillBlock(const std::vector<float>& reference, std::int64_t origin, std::vector<float>& block);

// The best match of a segment (its `spectrum` at the transform's size, of
// `length` samples) in `reference`, over lags [low, high] (the segment's
// first sample at reference sample `lag`).
TPeak FindInReference(TPhat& phat, const TPhat::TSpectrum& spectrum, std::size_t length,
                      const std::vector<float>& reference, std::int64_t low, std::int64_t high);

// Where a take's segments lie: at most kMaxCoarseSegments of
// kCoarseSegmentSeconds (all of a shorter take), spread through it.
struct TSegmentLayout {
  double TakeSeconds = 0;
  double SegmentSeconds = 0;
  int Count = 0;
  std::int64_t Samples = 0;  // a segment's length at the coarse rate
  // The take frame segment i begins on, and the take time of its middle.
  std::int64_t First(int i, std::uint32_t rate) const;
  double Middle(std::int64_t first, std::uint32_t rate) const;
  // The lags a segment is looked for over in a reference of `size`
  // samples: at least half of it within the reference.
  std::int64_t LowLag() const { return -Samples / 2; }
  std::int64_t HighLag(std::size_t size) const { return static_cast<std::int64_t>(size) - Samples / 2; }
};

// The segments of a take of `frames` frames at `rate`. Raises
// ETooShortToAlign for a take under the least the search needs.
TSegmentLayout SegmentLayout(std::uint64_t frames, std::uint32_t rate);

// The longest segment, at the coarse rate, with room for the resampler's
// rounding.
inline constexpr std::size_t kLongestSegment = static_cast<std::size_t>(kCoarseSegmentSeconds * kCoarseRate) + 16;

// The segment of the take from frame `first`, at the coarse rate, at most
// kLongestSegment samples.
std::vector<float> ReadSegment(TTakeSignal& take, const TSegmentLayout& layout, std::int64_t first);

// How many are true.
std::size_t CountOf(const std::vector<bool>& v);

// The segments found so far: each one's take time (its middle), lag
// (reference time less take time) and score, as AgreeingSegments takes them.
// A segment counts from kLeastSegmentScore: one that stands out that little
// may be the noise's own highest, so it makes a line only with others.
struct TFoundSegments {
  std::vector<double> At, Lag, Score;
  // The segment from take frame `first` found at `peak` (its lag in coarse
  // samples), where it stands out at least kLeastSegmentScore.
  void Keep(const TSegmentLayout& layout, std::uint32_t rate, std::int64_t first, const TPeak& peak);
  // Those on the line that stands: kCoarseAgreeing of them however weakly
  // each stood out (as many peaks of noise on one line are far beyond
  // chance), or `needed` (1 to kCoarseAgreeing) that each stood out
  // clearly (kMinScore); none where no line does.
  std::vector<bool> Standing(std::size_t needed) const;
  // Those on the line most agree on where two agree or one of them stands
  // out clearly, the line of the clear ones otherwise: where to look for
  // more. None where nothing stood out clearly or agreed.
  std::vector<bool> Likeliest() const;

private:
  bool Stands(const std::vector<bool>& line, std::size_t needed) const;
  std::vector<bool> ClearLine() const;
};

// The order in which `segments` segments are searched: both ends first,
// then each next one in the middle of the widest gap left, so that the
// first few that match lie far apart and give the line's slope well.
std::vector<int> SegmentOrder(int segments);

// Of segments at take times `at` with lags `lag` (reference time less take
// time) and scores `score`, those on the line through two of them that most
// others agree with (within kCoarseAgreementSeconds, a drift within
// kMaxDrift); the best-scoring one alone where no two agree.
std::vector<bool> AgreeingSegments(const std::vector<double>& at, const std::vector<double>& lag,
                                   const std::vector<double>& score);

// The coarse line, and the largest lag error still possible along it at
// take time t (wide where a single segment set it).
struct TCoarse {
  TLine Line;
  double AnchorSeconds = 0;
  bool SlopeKnown = false;
  double BestScore = 0;
  double Uncertainty(double t) const;
};

// The line through the segments found (take times `at`, lags `lag`) that
// agree (`agreeing`), or nothing where none did.
TCoarse CoarseLineThrough(const std::vector<double>& at, const std::vector<double>& lag,
                          const std::vector<bool>& agreeing);

// Raises ETooShortToAlign for a take or reference under the least the
// search needs, ENoCommonSound where no line of segments stands
// (TFoundSegments::Standing).
TCoarse CoarseLine(TTakeSignal& take, const std::vector<float>& reference);

}  // namespace align
