// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/format/Coding.h"

#include "platform/Errors.h"
#include "wave/format/FormatErrors.h"

#include <array>
#include <utility>

namespace wave {
namespace {

// Tells codings whose blocks are single frames from those that pack many samples into one, and
// counts frames accordingly. PackedCodingName decides from the tag and block size, PlayingFrames
// follows its answer, and TakeKeyOf pairs that count with the sample rate.
constexpr std::array<std::pair<std::uint16_t, const char*>, 5> kPackedCodings{{
    {0x0002, "MS ADPCM"},
    {0x0011, "IMA ADPCM"},
    {0x0031, "GSM 6.10"},
    {0x0050, "MPEG"},
    {0x0055, "MPEG Layer 3"},
}};

}  // namespace

std::uint32_t FrameBytesOf(const TWaveHeader& h) {
  // Bits round up to whole bytes before the channels multiply: 2 channels of 20 bits give 2 * 3 =
  // 6.
  return std::uint32_t{h.Channels} * ((std::uint32_t{h.BitsPerSample} + 7) / 8);
}

bool IsPcmCoding(const TWaveInfo& info) {
  return info.Header.FormatTag == kFormatPcm ||
         (info.Header.FormatTag == kFormatExtensible && info.SubFormatTag == kFormatPcm);
}

std::optional<QString> PackedCodingName(const TWaveInfo& info) {
  const std::uint16_t tag = info.Header.FormatTag;
  for (const auto& [known, name] : kPackedCodings)
    if (tag == known) return QString::fromLatin1(name);
  // PCM passes whatever its block align; a mismatch counts only against other codings.
  if (IsPcmCoding(info) || info.Header.BlockAlign == FrameBytesOf(info.Header)) return std::nullopt;
  return QStringLiteral("0x") + QString::number(tag, 16).toUpper().rightJustified(4, u'0');
}

std::uint64_t PlayingFrames(const TWaveInfo& info) {
  const TWaveHeader& h = info.Header;
  if (!PackedCodingName(info))
    return platform::DivideOrRaise<std::uint64_t>(info.DataSize, h.BlockAlign, ZeroBlockAlignText());
  if (info.FactFrames) return *info.FactFrames;
  // data / byteRate * rate without overflow: whole seconds, then the rest.
  const std::uint64_t seconds = platform::DivideOrRaise<std::uint64_t>(
      info.DataSize, h.ByteRate, ZeroByteRateText());
  const std::uint64_t rest = info.DataSize % h.ByteRate;
  // The rest is below ByteRate, so its product fits 64 bits: 10000 bytes at 4000 a second and 8000
  // Hz give 16000 + 4000 = 20000.
  return seconds * h.SampleRate + rest * h.SampleRate / h.ByteRate;
}

TTakeKey TakeKeyOf(const TWaveInfo& info) { return {PlayingFrames(info), info.Header.SampleRate}; }

}  // namespace wave
