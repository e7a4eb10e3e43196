// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/WaveFixture.h"

#include <QDir>
#include <QFile>


#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <unistd.h>

namespace testing_support {
namespace {

// Builds wave files in memory, byte by byte, and takes finished ones apart again so tests can
// compare them. Build assembles the header fields, extra chunks and data of a fixture, with sizes
// that may differ from the real ones; the numbered generators supply data in which a frame can be
// traced to its origin. ListChunks and FindChunk locate chunks, and U32At and U16At read single
// fields, all in little-endian order. WriteFile and ReadFile move the bytes to and from disk.
void PutTag(Bytes& out, const std::string& tag) {
  if (tag.size() != 4) throw std::invalid_argument("a chunk tag has four characters");
  out.insert(out.end(), tag.begin(), tag.end());
}

// Puts numbers in the file's byte order.
struct TPut {
  bool bigEndian = false;
  // Writes the low `bytes` bytes of the value. 0x1234 in two bytes becomes 34 12, or 12 34 when
  // big-endian.
  void Number(Bytes& out, std::uint64_t v, int bytes) const {
    for (int i = 0; i < bytes; ++i) {
      const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
      out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  }
  void U16(Bytes& out, std::uint16_t v) const { Number(out, v, 2); }
  void U32(Bytes& out, std::uint32_t v) const { Number(out, v, 4); }
  void U64(Bytes& out, std::uint64_t v) const { Number(out, v, 8); }
  // A negative StatedSize means the real size of the body; any other value is written as it
  // stands, so a header can disagree with its content. The pad byte is not counted: a three-byte
  // body states 3 and takes 8 + 3 + 1 = 12 bytes.
  void Chunk(Bytes& out, const TChunk& chunk) const {
    PutTag(out, chunk.Tag);
    U32(out, static_cast<std::uint32_t>(chunk.StatedSize < 0 ? static_cast<std::int64_t>(chunk.Body.size())
                                                            : chunk.StatedSize));
    out.insert(out.end(), chunk.Body.begin(), chunk.Body.end());
    if (chunk.Body.size() % 2 != 0) out.push_back(0);
  }
};

void PutU16(Bytes& out, std::uint16_t v) { TPut{}.U16(out, v); }
void PutU32(Bytes& out, std::uint32_t v) { TPut{}.U32(out, v); }

}  // namespace

Bytes TWaveFixture::Build() const {
  const TPut put{Form == "RIFX"};
  const bool ds64 = Form == "RF64" || Form == "BW64";
  const std::uint64_t dataSize = StatedDataSize < 0 ? Data.size() : static_cast<std::uint64_t>(StatedDataSize);

  Bytes fmt;
  put.U16(fmt, FormatTag);
  put.U16(fmt, Channels);
  put.U32(fmt, SampleRate);
  put.U32(fmt, ByteRate);
  put.U16(fmt, BlockAlign);
  put.U16(fmt, BitsPerSample);
  // The extension is copied as raw bytes, so its byte order is the caller's business, even for
  // RIFX.
  fmt.insert(fmt.end(), FmtExtension.begin(), FmtExtension.end());

  Bytes body;  // everything after the RIFF size
  PutTag(body, "WAVE");
  std::size_t ds64At = 0;
  if (ds64) {
    // The offset of the ds64 body, past its own tag and size: 4 + 8 = 12.
    ds64At = body.size() + 8;
    // The sizes are not known yet, so 28 zero bytes hold the place: three 64-bit numbers and one
    // 32-bit number.
    put.Chunk(body, {"ds64", Bytes(28, 0)});
  }
  for (const TChunk& c : BeforeFmt) put.Chunk(body, c);
  put.Chunk(body, {"fmt ", fmt});
  for (const TChunk& c : BeforeData) put.Chunk(body, c);
  PutTag(body, "data");
  // In the 64-bit forms this value sends the reader to ds64 for the real size.
  put.U32(body, ds64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(dataSize));
  body.insert(body.end(), Data.begin(), Data.end());
  // Odd data that ends the file gets no pad byte; before another chunk it is needed to keep that
  // chunk on an even offset.
  if (Data.size() % 2 != 0 && !AfterData.empty()) body.push_back(0);
  for (const TChunk& c : AfterData) put.Chunk(body, c);

  if (ds64) {
    // The RIFF size as the data size states it, whatever Data holds.
    Bytes sizes;
    // With 80 bytes of body, 8 of them data, and a stated data size of 4294967296, this gives 80 -
    // 8 + 4294967296 = 4294967368.
    put.U64(sizes, body.size() - Data.size() + dataSize);
    put.U64(sizes, dataSize);
    // The frame count; the test keeps a fixture with a zero BlockAlign from dividing by zero.
    put.U64(sizes, BlockAlign ? dataSize / BlockAlign : 0);
    put.U32(sizes, 0);
    std::copy(sizes.begin(), sizes.end(), body.begin() + static_cast<std::ptrdiff_t>(ds64At));
  }
  Bytes file;
  PutTag(file, Form);
  put.U32(file, ds64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

wave::TWaveInfo LoadedPcm(std::uint32_t rate, std::uint16_t blockAlign, std::uint64_t dataSize) {
  wave::TWaveInfo info;
  info.Header.FormatTag = wave::kFormatPcm;
  info.Header.SampleRate = rate;
  info.Header.BlockAlign = blockAlign;
  info.DataSize = dataSize;
  return info;
}

// The first four bytes of a frame hold its index, lowest byte first, and the rest are fixed by
// position: frame 258 of size 6 is 02 01 00 00 A4 A5. Frames under four bytes keep only the low
// part, so at size 2 the numbers repeat after 65536 frames. The extra bytes form a tail after the
// last frame.
Bytes NumberedFrames(std::uint64_t frames, std::size_t frameSize, std::size_t extraBytes) {
  Bytes out;
  out.reserve(frames * frameSize + extraBytes);
  for (std::uint64_t f = 0; f < frames; ++f)
    for (std::size_t j = 0; j < frameSize; ++j)
      out.push_back(j < 4 ? static_cast<std::uint8_t>(f >> (8 * j)) : static_cast<std::uint8_t>(0xA0 + j));
  for (std::size_t j = 0; j < extraBytes; ++j) out.push_back(static_cast<std::uint8_t>(0xE0 + j));
  return out;
}

// Each four-byte frame is the low 16 bits of its index, then 16 bits of noise. The unsigned
// arithmetic wraps, so one seed gives the same bytes on each run.
Bytes NumberedNoise(std::uint64_t frames, std::uint32_t seed) {
  Bytes out;
  out.reserve(frames * 4);
  std::uint32_t state = seed;
  for (std::uint64_t f = 0; f < frames; ++f) {
    state = state * 1664525u + 1013904223u;
    for (const std::uint16_t v : {static_cast<std::uint16_t>(f), static_cast<std::uint16_t>(state >> 16)}) {
      out.push_back(static_cast<std::uint8_t>(v & 0xFF));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  return out;
}

// Reads back the index that NumberedNoise put in each frame, modulo 65536; a tail shorter than
// four bytes is ignored.
std::vector<std::uint16_t> NumberedNoiseOrigins(const Bytes& file) {
  const TFoundChunk data = FindChunk(file, "data");
  std::vector<std::uint16_t> origins;
  for (std::size_t at = data.Offset + 8; at + 4 <= data.Offset + 8 + data.Size; at += 4)
    origins.push_back(static_cast<std::uint16_t>(file[at] | (file[at + 1] << 8)));
  return origins;
}

Bytes ExtensibleExtension(std::uint32_t subFormat, std::uint16_t validBits, std::uint32_t channelMask) {
  Bytes ext;
  // 22 counts what follows this field: 2 for the valid bits, 4 for the mask and 16 for the
  // sub-format GUID, whose first four bytes are `subFormat`.
  PutU16(ext, 22);           // extension size
  PutU16(ext, validBits);    // valid bits per sample
  PutU32(ext, channelMask);  // 0x3: front left and right; 0x3F: 5.1
  PutU32(ext, subFormat);
  const Bytes tail{0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  ext.insert(ext.end(), tail.begin(), tail.end());
  return ext;
}

std::vector<TFoundChunk> ListChunks(const Bytes& file) {
  std::vector<TFoundChunk> chunks;
  // The first chunk starts after the form tag, the RIFF size and "WAVE".
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::uint32_t size = U32At(file, at + 4);
    chunks.push_back({std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                                  file.begin() + static_cast<std::ptrdiff_t>(at + 4)),
                      at, size});
    // The sum must be 64-bit: a size of 0xFFFFFFFF would wrap to a step of 8 in 32 bits, and the
    // walk would go on inside the chunk instead of ending.
    at += 8 + std::uint64_t{size} + (size & 1);
  }
  return chunks;
}

TFoundChunk FindChunk(const Bytes& file, const std::string& tag) {
  for (const TFoundChunk& c : ListChunks(file))
    if (c.Tag == tag) return c;
  throw std::runtime_error("no " + tag + " chunk");
}

Bytes AmbisonicExtension(std::uint16_t validBits) {
  Bytes ext = ExtensibleExtension(1, validBits, 0);
  const Bytes tail{0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
  // Only the last 12 bytes change, so the length and the size field of the extension stay right.
  std::copy(tail.begin(), tail.end(), ext.end() - 12);
  return ext;
}

void WriteFile(const QString& path, const Bytes& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()))
    throw std::runtime_error("cannot write fixture " + path.toStdString());
}

Bytes ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  const QByteArray all = f.readAll();
  return Bytes(all.begin(), all.end());
}

// Does not go into subfolders: with flag 0 `unlinkat` refuses directories, and they stay. A folder
// that cannot be opened is passed over silently.
void RemoveFilesIn(const QString& dir) {
  const QByteArray folder = dir.toUtf8();
  DIR* d = ::opendir(folder.constData());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

std::vector<std::string> ListFiles(const QString& dir) {
  std::vector<std::string> names;
  // Hidden files are listed too, so a leftover dot file shows up in a comparison; sorting by name
  // keeps the order stable.
  const auto entries = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& e : entries) names.push_back(e.toStdString());
  return names;
}

// `at` throws when the field runs past the end. Each byte is widened before its shift, so a high
// top byte cannot reach the sign bit of an int.
std::uint32_t U32At(const Bytes& b, std::size_t o) {
  return static_cast<std::uint32_t>(b.at(o)) | (static_cast<std::uint32_t>(b.at(o + 1)) << 8) |
         (static_cast<std::uint32_t>(b.at(o + 2)) << 16) | (static_cast<std::uint32_t>(b.at(o + 3)) << 24);
}

std::uint16_t U16At(const Bytes& b, std::size_t o) {
  return static_cast<std::uint16_t>(b.at(o) | (b.at(o + 1) << 8));
}

}  // namespace testing_support
