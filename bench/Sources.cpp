// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/Sources.h"

#include "bench/Timing.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

// Generates WAV files filled with repeatable noise as benchmark input. MakeSource works out every
// size first, because the RIFF header goes out before the data it measures, then writes header,
// leading chunks, samples and trailing chunks strictly in sequence. AddBroadcastChunks only queues
// metadata on the source, so it has to run before MakeSource. Failures end the process through
// Die, which reads errno.
void Die(const std::string& what) {
  std::fprintf(stderr, "varnelo-bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// Stores the low byte first, as RIFF requires: 16 becomes 10 00 00 00 in hex. The buffer must
// already reach at + 4, since nothing grows it.
void PutU32(std::vector<char>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

void WriteAll(int fd, const std::vector<char>& b) {
  if (::write(fd, b.data(), b.size()) != static_cast<ssize_t>(b.size())) Die("write");
}

namespace {

std::vector<char> ChunkBytes(const std::string& id, std::size_t size) {
  std::vector<char> b(8);
  std::memcpy(b.data(), id.data(), 4);
  PutU32(b, 4, static_cast<std::uint32_t>(size));
  return b;
}

void WriteChunks(int fd, const std::vector<TChunk>& chunks) {
  for (const TChunk& c : chunks) {
    WriteAll(fd, ChunkBytes(c.id, c.body.size()));
    WriteAll(fd, c.body);
    // RIFF chunks start on even offsets; the pad byte is left out of the chunk's own size field.
    if (c.body.size() % 2) WriteAll(fd, {0});
  }
}

// Must count exactly what WriteChunks emits: a 5-byte body takes 8 + 5 + 1 = 14 bytes.
std::uint64_t ChunksSize(const std::vector<TChunk>& chunks) {
  std::uint64_t size = 0;
  for (const TChunk& c : chunks) size += 8 + c.body.size() + c.body.size() % 2;
  return size;
}

}  // namespace

void MakeSource(const TSource& s) {
  const std::uint16_t frame = static_cast<std::uint16_t>(s.channels * s.bits / 8);
  const std::uint64_t dataSize = s.seconds * s.rate * frame;
  std::vector<char> head(36, 0);
  std::memcpy(head.data(), "RIFF", 4);
  // The 36 covers "WAVE" (4), the fmt chunk (24) and the data chunk's header (8).
  PutU32(head, 4, static_cast<std::uint32_t>(36 + dataSize + ChunksSize(s.before) + ChunksSize(s.after)));
  std::memcpy(head.data() + 8, "WAVEfmt ", 8);
  PutU32(head, 16, 16);
  head[20] = 1;
  head[22] = static_cast<char>(s.channels);
  PutU32(head, 24, s.rate);
  PutU32(head, 28, s.rate * frame);
  head[32] = static_cast<char>(frame);
  head[34] = static_cast<char>(s.bits);
  const int fd = ::open(s.path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Die("create " + s.path.toStdString());
  WriteAll(fd, head);
  WriteChunks(fd, s.before);
  WriteAll(fd, ChunkBytes("data", dataSize));
  std::vector<char> block(kBufferSize);
  // The fixed seed gives the same bytes on every run.
  std::uint32_t x = 12345;
  for (char& c : block) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  for (std::uint64_t left = dataSize; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) Die("write");
    left -= n;
  }
  WriteChunks(fd, s.after);
  ::close(fd);
}

void AddBroadcastChunks(TSource& s) {
  s.before.push_back({"bext", std::vector<char>(602 + 64, 'b')});
  s.before.push_back({"iXML", std::vector<char>(4000, 'x')});
  std::vector<char> cue(4 + 100 * 24, 0);
  PutU32(cue, 0, 100);
  for (std::uint32_t i = 0; i < 100; ++i) {
    PutU32(cue, 4 + 24 * i, i + 1);
    // Sample offset, so it depends on the rate: at 48000, i = 2 gives 576000.
    PutU32(cue, 4 + 24 * i + 20, i * s.rate * 6);  // every 6 s
  }
  s.after.push_back({"cue ", cue});
}

}  // namespace bench
