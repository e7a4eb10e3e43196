// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the wave core as a wave file: load it, make both
// texts, and write a corrected copy. Any input must end in a refusal by one
// of the platform's errors or in a copy whose chunk list is whole: its RIFF
// size (or ds64's) is the file's size less 8, it has a data chunk, and its
// chunks, each with the pad byte an odd size needs, end exactly where the
// file ends; a refused copy must leave no file.
//
// Input: two control bytes (the correction in ms, little-endian, signed),
// then the file. An odd correction has its edits placed smoothly (a window
// of 24 frames), so both ways of placing them are fed the same files.

#include "platform/Errors.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/correct/SmoothEdits.h"
#include "wave/format/WaveReader.h"
#include "wave/format/WaveTexts.h"
#include "wave/correct/CopyNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "wave_fuzzer: %s\n", what);
  std::abort();
}

std::uint64_t Load(const unsigned char* p, int bytes, bool bigEndian) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= std::uint64_t{p[i]} << (8 * (bigEndian ? bytes - 1 - i : i));
  return v;
}

// Checks the copy's structure with a walk of its own.
void CheckCopy(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) Fail("cannot reopen the copy");
  const QByteArray all = f.readAll();
  const auto* b = reinterpret_cast<const unsigned char*>(all.constData());
  const auto size = static_cast<std::uint64_t>(all.size());
  if (size < 12) Fail("the copy is shorter than its form header");
  const QByteArray form = all.left(4);
  const bool big = form == "RIFX";
  const bool rf64 = form == "RF64";
  if (!big && !rf64 && form != "RIFF") Fail("the copy has no RIFF form");
  std::uint64_t riffSize = Load(b + 4, 4, big);
  std::uint64_t ds64Data = 0;
  if (rf64) {
    if (size < 48 || all.mid(12, 4) != "ds64") Fail("an RF64 copy without ds64 first");
    riffSize = Load(b + 20, 8, false);
    ds64Data = Load(b + 28, 8, false);
  }
  if (riffSize != size - 8) Fail("the RIFF size is not the copy's size less 8");
  bool data = false;
  std::uint64_t at = 12;
  while (at + 8 <= size) {
    std::uint64_t chunk = Load(b + at + 4, 4, big);
    if (all.mid(static_cast<qsizetype>(at), 4) == "data" && !data) {
      data = true;
      if (rf64 && chunk == 0xFFFFFFFF) chunk = ds64Data;
    }
    at += 8 + chunk + (chunk & 1);
  }
  if (!data) Fail("the copy has no data chunk");
  if (at != size) Fail("the copy's chunks do not end where the copy ends");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto n = static_cast<std::int16_t>(data[0] | (data[1] << 8));
  static QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("in.wav"));
  const QString output = dir.filePath(QStringLiteral("out.wav"));
  {
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) Fail("cannot write the input");
    f.write(reinterpret_cast<const char*>(data + 2), static_cast<qint64>(size - 2));
  }
  QFile::remove(output);

  wave::TWaveInfo info;
  try {
    info = wave::ReadWaveInfo(source);
  } catch (const platform::Exception&) {
    return 0;
  }
  if (info.DataSize > 0 && static_cast<std::uint64_t>(info.DataStart()) + info.DataSize > size - 2)
    Fail("the data size runs past the end of the file");
  try {
    (void)wave::MakePlayingTimeText(info);
    (void)wave::MakeAttributeText(info.Header);
  } catch (const platform::Exception&) {
  }
  try {
    if (n % 2 == 0) {
      wave::WriteCorrectedWave(info, source, output, n);
    } else {
      const wave::TCorrectionPlan plan = wave::PlanCorrection(info, n);
      const wave::TEditFrames edits = wave::PlaceSmoothEdits({{&info, source}}, plan, 24);
      wave::WriteCorrectedWave(info, source, output, edits, wave::MillisecondsText(n));
    }
  } catch (const platform::Exception&) {
    if (QFileInfo::exists(output)) Fail("a refused copy left a file");
    if (QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() != 1) Fail("a refused copy left a temporary file");
    return 0;
  }
  CheckCopy(output);
  return 0;
}
