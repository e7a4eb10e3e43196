// SPDX-License-Identifier: GPL-3.0-or-later
#include "mux/SyncedClip.h"

#include "platform/FileStream.h"

#include <QCoreApplication>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

namespace mux {
namespace {

// The new tracks' packets: this many frames each (some tenth of a second).
constexpr std::int64_t kPacketFrames = 4096;
// A new track's packets are written this far ahead of the clip's own.
constexpr double kLeadSeconds = 0.5;
// The output is written through a buffer of this size.
constexpr int kOutputBuffer = 1 << 16;

QString AvText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return QString::fromUtf8(text);
}

struct TInputClose {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct TOutputFree {
  void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};
struct TIoFree {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct TPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// FFmpeg writes into the output file through these: a write or a seek that
// fails keeps its error, to be raised as it was once FFmpeg gives up.
struct TOutputSink {
  platform::TFileStream* File = nullptr;
  std::int64_t Position = 0, Size = 0;
  std::exception_ptr Failure;

  // FFmpeg 5's callback takes the buffer as writable; it is only read.
  static int Write(void* opaque, std::uint8_t* buffer, int size) {
    auto& sink = *static_cast<TOutputSink*>(opaque);
    try {
      sink.File->Write(buffer, size);
    } catch (...) {
      sink.Failure = std::current_exception();
      return AVERROR(EIO);
    }
    sink.Position += size;
    sink.Size = std::max(sink.Size, sink.Position);
    return size;
  }
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto& sink = *static_cast<TOutputSink*>(opaque);
    if (whence & AVSEEK_SIZE) return sink.Size;
    const std::int64_t target = (whence & ~AVSEEK_FORCE) == SEEK_CUR   ? sink.Position + offset
                                : (whence & ~AVSEEK_FORCE) == SEEK_END ? sink.Size + offset
                                                                       : offset;
    try {
      sink.File->Seek(target);
    } catch (...) {
      sink.Failure = std::current_exception();
      return AVERROR(EIO);
    }
    sink.Position = target;
    return target;
  }
};

// One new track as it is written: its samples read from its pieces, in
// packets, with silence between them.
class TTrackWriter {
public:
  TTrackWriter(const TTrack& track, AVStream* stream, std::int64_t firstPts, std::int64_t frames)
      : track_(track), stream_(stream), firstPts_(firstPts), frames_(frames),
        blockAlign_(track.Channels * (track.Bits / 8)) {}

  bool Done() const { return written_ >= frames_; }
  // The time, in seconds of the clip, its next packet starts at.
  double NextSeconds() const { return static_cast<double>(written_) / track_.Rate; }

  // The next packet, its samples read from the copies.
  void Next(AVPacket* packet) {
    const std::int64_t count = std::min(kPacketFrames, frames_ - written_);
    if (av_new_packet(packet, static_cast<int>(count * blockAlign_)) < 0) throw std::bad_alloc();
    std::fill(packet->data, packet->data + packet->size, std::uint8_t{0});
    for (const TPiece& piece : track_.Pieces) {
      const std::int64_t from = std::max(written_, piece.At), to = std::min(written_ + count, piece.At + piece.Frames);
      if (from >= to) continue;
      platform::TFileStream& file = Open(piece);
      file.Seek(piece.DataStart + (from - piece.At) * blockAlign_);
      file.ReadBuffer(packet->data + (from - written_) * blockAlign_, (to - from) * blockAlign_);
    }
    packet->stream_index = stream_->index;
    packet->pts = packet->dts = firstPts_ + written_;
    packet->duration = count;
    packet->flags |= AV_PKT_FLAG_KEY;
    written_ += count;
  }

private:
  platform::TFileStream& Open(const TPiece& piece) {
    if (!open_ || !(open_->FileName() == piece.File))
      open_ = std::make_unique<platform::TFileStream>(piece.File, platform::TFileStream::Mode::OpenRead);
    return *open_;
  }

  const TTrack& track_;
  AVStream* stream_;
  std::int64_t firstPts_;  // in the track's time base, 1 / its rate
  std::int64_t frames_;
  std::int64_t blockAlign_;
  std::int64_t written_ = 0;
  std::unique_ptr<platform::TFileStream> open_;
};

AVCodecID PcmCodec(const TTrack& track) {
  if (track.Float) return AV_CODEC_ID_PCM_F32LE;
  switch (track.Bits) {
    case 16: return AV_CODEC_ID_PCM_S16LE;
    case 24: return AV_CODEC_ID_PCM_S24LE;
    default: return AV_CODEC_ID_PCM_S32LE;
  }
}

// The input stream's codec tag where MOV can carry it under that tag (or
// where MOV knows no tag for its codec: a tmcd data stream's), otherwise
// none, for the muxer to choose.
unsigned CarriedTag(const AVOutputFormat* format, const AVCodecParameters* in) {
  unsigned tag = 0;
  if (!format->codec_tag || av_codec_get_id(format->codec_tag, in->codec_tag) == in->codec_id ||
      !av_codec_get_tag2(format->codec_tag, in->codec_id, &tag))
    return in->codec_tag;
  return 0;
}

}  // namespace

EMuxError::EMuxError(QString clip, QString reason)
    : Exception(QCoreApplication::translate("Mux", "%1: 同期したクリップを書けません: %2").arg(clip, reason)),
      clip_(std::move(clip)),
      reason_(std::move(reason)) {}

void WriteSyncedClip(const TSyncedClip& request, const platform::TProgress& progress) {
  const QString name = request.Clip.Display();
  const auto fail = [&](int error) { throw EMuxError(name, AvText(error)); };
  av_log_set_level(AV_LOG_QUIET);

  // The clip, read only; regular files only, never waited on.
  { const platform::TFileStream checked(request.Clip, platform::TFileStream::Mode::OpenRead); }
  AVFormatContext* opened = nullptr;
  int r = avformat_open_input(&opened, request.Clip.Bytes().constData(), nullptr, nullptr);
  if (r < 0) fail(r);
  const std::unique_ptr<AVFormatContext, TInputClose> in(opened);
  if ((r = avformat_find_stream_info(in.get(), nullptr)) < 0) fail(r);

  AVFormatContext* made = nullptr;
  if ((r = avformat_alloc_output_context2(&made, nullptr, "mov", nullptr)) < 0) fail(r);
  const std::unique_ptr<AVFormatContext, TOutputFree> out(made);
  av_dict_copy(&out->metadata, in->metadata, 0);

  // The clip's streams in their order, the new tracks before its first
  // sound (after its picture where it has none); the clip's sound no longer
  // the default.
  std::vector<int> mapped(in->nb_streams, -1);
  std::vector<AVStream*> newTracks;
  const auto addTracks = [&] {
    for (const TTrack& track : request.Tracks) {
      AVStream* st = avformat_new_stream(out.get(), nullptr);
      if (!st) fail(AVERROR(ENOMEM));
      AVCodecParameters* p = st->codecpar;
      p->codec_type = AVMEDIA_TYPE_AUDIO;
      p->codec_id = PcmCodec(track);
      p->sample_rate = static_cast<int>(track.Rate);
      av_channel_layout_default(&p->ch_layout, track.Channels);
      p->bits_per_coded_sample = track.Bits;
      p->block_align = track.Channels * track.Bits / 8;
      p->bit_rate = static_cast<std::int64_t>(track.Rate) * p->block_align * 8;
      st->time_base = AVRational{1, static_cast<int>(track.Rate)};
      st->disposition = newTracks.empty() ? AV_DISPOSITION_DEFAULT : 0;
      // MOV keeps a track's name as its handler's, where FFmpeg and editors read it back.
      if (!track.Name.isEmpty()) av_dict_set(&st->metadata, "handler_name", track.Name.toUtf8().constData(), 0);
      newTracks.push_back(st);
    }
  };
  int firstSound = -1;
  for (unsigned i = 0; i < in->nb_streams; ++i)
    if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && firstSound < 0) firstSound = static_cast<int>(i);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* from = in->streams[i];
    if (static_cast<int>(i) == firstSound) addTracks();
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    if (!st) fail(AVERROR(ENOMEM));
    if ((r = avcodec_parameters_copy(st->codecpar, from->codecpar)) < 0) fail(r);
    st->codecpar->codec_tag = CarriedTag(out->oformat, from->codecpar);
    st->time_base = from->time_base;
    st->avg_frame_rate = from->avg_frame_rate;
    st->r_frame_rate = from->r_frame_rate;
    st->sample_aspect_ratio = from->sample_aspect_ratio;
    st->disposition = from->disposition;
    if (from->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) st->disposition &= ~AV_DISPOSITION_DEFAULT;
    av_dict_copy(&st->metadata, from->metadata, 0);
    mapped[i] = st->index;
  }
  if (firstSound < 0) addTracks();

  // The new tracks start where the clip's sound does (sample 0 of the
  // measurement), and last as long as the clip.
  const AVStream* sound = firstSound >= 0 ? in->streams[firstSound] : nullptr;
  const double startSeconds = sound && sound->start_time != AV_NOPTS_VALUE ? sound->start_time * av_q2d(sound->time_base) : 0.0;
  const double clipSeconds = in->duration > 0 ? static_cast<double>(in->duration) / AV_TIME_BASE : 0.0;
  std::vector<TTrackWriter> writers;
  for (std::size_t t = 0; t < request.Tracks.size(); ++t) {
    const TTrack& track = request.Tracks[t];
    writers.emplace_back(track, newTracks[t], std::llround(startSeconds * track.Rate),
                         std::llround(clipSeconds * track.Rate));
  }

  // Never written over the clip itself, under whatever name.
  platform::TFileStream file(request.Output, platform::TFileStream::Mode::Create, platform::FileIdOf(request.Clip));
  TOutputSink sink;
  sink.File = &file;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kOutputBuffer));
  if (!buffer) fail(AVERROR(ENOMEM));
  const std::unique_ptr<AVIOContext, TIoFree> io(
      avio_alloc_context(buffer, kOutputBuffer, 1, &sink, nullptr, &TOutputSink::Write, &TOutputSink::Seek));
  if (!io) {
    av_free(buffer);
    fail(AVERROR(ENOMEM));
  }
  out->pb = io.get();
  // Every failure of FFmpeg's after the sink's own is the sink's.
  const auto check = [&](int result) {
    if (sink.Failure) std::rethrow_exception(sink.Failure);
    if (result < 0) fail(result);
  };
  check(avformat_write_header(out.get(), nullptr));

  const std::unique_ptr<AVPacket, TPacketFree> packet(av_packet_alloc()), ours(av_packet_alloc());
  if (!packet || !ours) fail(AVERROR(ENOMEM));
  const std::uint64_t total = in->pb ? static_cast<std::uint64_t>(std::max<std::int64_t>(avio_size(in->pb), 0)) : 0;
  // Packets go to the muxer in the order they are written, never held to be
  // interleaved: the clip's own come in its file's order, which its muxer
  // interleaved, and the new tracks' just before the clip's of their time.
  // (FFmpeg's interleaving would hold up to 10 s of every other stream for a
  // stream as sparse as a timecode track's: 60 MB at a camera's 50 Mb/s.)
  const auto write = [&](AVPacket* p) {
    const int result = av_write_frame(out.get(), p);
    av_packet_unref(p);
    check(result);
  };
  // The new tracks' packets up to `seconds` of the clip.
  const auto writeTracksTo = [&](double seconds) {
    for (TTrackWriter& w : writers)
      while (!w.Done() && w.NextSeconds() <= seconds) {
        w.Next(ours.get());
        write(ours.get());
      }
  };
  while ((r = av_read_frame(in.get(), packet.get())) >= 0) {
    const int index = packet->stream_index;
    if (index < 0 || static_cast<unsigned>(index) >= mapped.size() || mapped[index] < 0) {
      av_packet_unref(packet.get());
      continue;
    }
    const AVStream* from = in->streams[index];
    const std::int64_t at = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    const double seconds = at != AV_NOPTS_VALUE ? at * av_q2d(from->time_base) - startSeconds : 0.0;
    writeTracksTo(seconds + kLeadSeconds);
    av_packet_rescale_ts(packet.get(), from->time_base, out->streams[mapped[index]]->time_base);
    packet->stream_index = mapped[index];
    packet->pos = -1;
    write(packet.get());
    if (progress && total) progress(static_cast<std::uint64_t>(std::max<std::int64_t>(avio_tell(in->pb), 0)), total);
  }
  if (r != AVERROR_EOF) fail(r);
  writeTracksTo(clipSeconds + 1);
  check(av_write_trailer(out.get()));
  avio_flush(io.get());
  check(io->error);
  out->pb = nullptr;
  // The last word before the file takes its name: an interrupt by now
  // still leaves no file.
  if (progress) progress(total, total);
  file.Commit();
}

}  // namespace mux
