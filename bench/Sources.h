// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The benchmark's sources: PCM files of noise-like samples made in place,
// with a recorder's chunks where asked.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct TChunk {
  std::string id;
  std::vector<char> body;
};

struct TSource {
  std::string label;
  QString path;
  std::uint32_t rate;
  std::uint16_t channels;
  std::uint16_t bits;
  std::uint64_t seconds;
  std::vector<TChunk> before;  // chunks between the format and the data
  std::vector<TChunk> after;   // chunks after the data
};

// Ends the benchmark with `what` and the system's reason.
[[noreturn]] void Die(const std::string& what);
void PutU32(std::vector<char>& b, std::size_t at, std::uint32_t v);
void WriteAll(int fd, const std::vector<char>& b);

// A PCM file of noise-like samples, with the source's chunks before and
// after the data.
void MakeSource(const TSource& s);
// A recorder's chunks: bext, a few KiB of iXML, and 100 cue points after the
// data.
void AddBroadcastChunks(TSource& s);

}  // namespace bench
