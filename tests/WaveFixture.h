// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Wave files built in code for the tests: one known-good layout, and a
// field or chunk changed wherever a test needs a particular file.

#include "wave/format/WaveReader.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

struct TChunk {
  std::string Tag;  // four characters
  Bytes Body;       // written with its size; an odd size gets its pad byte
  std::int64_t StatedSize = -1;  // the size written; -1: Body's size
};

// A RIFF/WAVE file: "RIFF", "WAVE", the chunks before the format, a "fmt "
// chunk, the chunks before the data, the "data" chunk and the chunks after
// it. The defaults describe a canonical 44.1 kHz 16-bit stereo PCM file.
struct TWaveFixture {
  // "RIFF"; "RIFX" writes every number big-endian; "RF64" and "BW64" put a
  // ds64 chunk first with the real sizes and 0xFFFFFFFF in the 32-bit ones.
  std::string Form = "RIFF";
  std::vector<TChunk> BeforeFmt;
  std::uint16_t FormatTag = 1;
  std::uint16_t Channels = 2;
  std::uint32_t SampleRate = 44100;
  std::uint16_t BitsPerSample = 16;
  std::uint16_t BlockAlign = 4;
  std::uint32_t ByteRate = 176400;
  Bytes FmtExtension;               // bytes of the format block past the basic 16
  std::vector<TChunk> BeforeData;   // chunks between "fmt " and "data"
  Bytes Data;                       // the sample bytes
  std::int64_t StatedDataSize = -1; // the data size written; -1: Data's size
  std::vector<TChunk> AfterData;

  Bytes Build() const;
};

// A loaded PCM file as a load leaves it, without a file: the rate, frame
// size and data size that the counts of a correction depend on.
wave::TWaveInfo LoadedPcm(std::uint32_t rate, std::uint16_t blockAlign, std::uint64_t dataSize);

// Sample bytes whose every frame differs from its neighbours, so a frame's
// origin can be told from its content: frame f holds f, little-endian,
// in its first min(4, frameSize) bytes, and a mark in the others.
Bytes NumberedFrames(std::uint64_t frames, std::size_t frameSize, std::size_t extraBytes = 0);

// Stereo 16-bit sample bytes (the fixture's default format) whose left
// channel holds each frame's number (modulo 65536), so a copy's frame tells
// where it came from, and whose right holds noise drawn from `seed`, whose
// steps decide where a smooth placement puts its edits.
Bytes NumberedNoise(std::uint64_t frames, std::uint32_t seed);
// The left channel of each frame of a file's data chunk: for a copy of
// NumberedNoise, the source frame each of its frames came from.
std::vector<std::uint16_t> NumberedNoiseOrigins(const Bytes& file);

// The 40-byte extensible format block's 24 bytes past the basic block: the
// extension size 22, valid bits, channel mask, and the subformat GUID whose
// first four bytes are `subFormat`.
Bytes ExtensibleExtension(std::uint32_t subFormat, std::uint16_t validBits = 16,
                          std::uint32_t channelMask = 0x3);

// A chunk of a file written by the program, as a plain walk of a RIFF
// file's chunk list finds it (little-endian, 32-bit sizes, a pad byte
// after an odd size).
struct TFoundChunk {
  std::string Tag;
  std::size_t Offset;  // of the tag
  std::uint32_t Size;  // of the body
};
std::vector<TFoundChunk> ListChunks(const Bytes& file);
// The first chunk of that tag; raises std::runtime_error when there is none.
TFoundChunk FindChunk(const Bytes& file, const std::string& tag);

// The same with the ambisonic B-format PCM subformat,
// 00000001-0721-11D3-8644-C8C1CA000000, and no speaker mask.
Bytes AmbisonicExtension(std::uint16_t validBits);

void WriteFile(const QString& path, const Bytes& bytes);
Bytes ReadFile(const QString& path);

// Removes the files in `dir` by their bytes, names that are not UTF-8 too.
void RemoveFilesIn(const QString& dir);

// The names of the entries in `dir`, sorted; hidden ones included.
std::vector<std::string> ListFiles(const QString& dir);

std::uint32_t U32At(const Bytes& bytes, std::size_t offset);
std::uint16_t U16At(const Bytes& bytes, std::size_t offset);

}  // namespace testing_support
