// Feeds arbitrary bytes to the wave core as a wave file: load it, make both
// texts, and write a corrected copy. Any input must end in a refusal by one
// of the platform's errors or in a copy whose length is the 44-byte header
// plus the data size it states; a refused copy must leave no file.
//
// Input: two control bytes (the correction in ms, little-endian, signed),
// then the file.

#include "platform/Errors.h"
#include "wave/CorrectedWave.h"
#include "wave/WaveReader.h"
#include "wave/WaveTexts.h"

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

std::uint32_t StatedDataSize(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) Fail("cannot reopen the copy");
  const QByteArray head = f.read(44);
  if (head.size() != 44) Fail("the copy is shorter than its header");
  const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
  return b[40] | (b[41] << 8) | (b[42] << 16) | (static_cast<std::uint32_t>(b[43]) << 24);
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
  if (info.Header.DataSize > 0 &&
      static_cast<std::uint64_t>(info.DataStart()) + info.Header.DataSize > size - 2)
    Fail("the data size runs past the end of the file");
  try {
    (void)wave::MakePlayingTimeText(info.Header);
    (void)wave::MakeAttributeText(info.Header);
  } catch (const platform::Exception&) {
  }
  try {
    wave::WriteCorrectedWave(info, source, output, n);
  } catch (const platform::Exception&) {
    if (QFileInfo::exists(output)) Fail("a refused copy left a file");
    if (QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() != 1) Fail("a refused copy left a temporary file");
    return 0;
  }
  if (QFileInfo(output).size() != 44 + static_cast<qint64>(StatedDataSize(output)))
    Fail("the copy's length is not 44 + its stated data size");
  return 0;
}
