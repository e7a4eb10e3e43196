// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/Reference.h"

#include "align/AlignErrors.h"
#include "platform/FileStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/timecode.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace align {
namespace {

// A range this far ahead of what has been decoded is reached by seeking;
// a nearer one by decoding on.
constexpr double kSeekAheadSeconds = 10;
// Decoding starts this long before a range that was sought: a decoder's
// first frames after a seek may lack what earlier frames would have left
// (AAC's overlap, MP3's bit reservoir), and a container seeks to a key
// frame at or before the time asked.
constexpr double kPrerollSeconds = 0.25;

// FFmpeg's objects, each freed by its own function.
struct TFormatClose {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct TCodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TSwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct TPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TFrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// The start timecode of `format`: the file's tag (MXF), else the first
// stream's that has one (MOV and MP4 give it on the picture stream and on
// the tmcd track), counted at the picture stream's rate (the tmcd track's
// where there is no picture). Nothing where the tag does not parse at it.
std::optional<TStartTimecode> StartTimecodeOf(const AVFormatContext* format) {
  const AVDictionaryEntry* tag = av_dict_get(format->metadata, "timecode", nullptr, 0);
  const AVStream* holder = nullptr;
  for (unsigned i = 0; i < format->nb_streams && !tag; ++i)
    if ((tag = av_dict_get(format->streams[i]->metadata, "timecode", nullptr, 0))) holder = format->streams[i];
  if (!tag) return std::nullopt;
  AVRational rate{0, 1};
  for (unsigned i = 0; i < format->nb_streams && rate.num <= 0; ++i)
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) rate = format->streams[i]->avg_frame_rate;
  if (rate.num <= 0 && holder) rate = holder->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return std::nullopt;
  AVTimecode tc{};
  if (av_timecode_init_from_string(&tc, rate, tag->value, nullptr) < 0) return std::nullopt;
  TStartTimecode start;
  start.Text = QString::fromUtf8(tag->value);
  start.RateNum = rate.num;
  start.RateDen = rate.den;
  start.DropFrame = (tc.flags & AV_TIMECODE_FLAG_DROPFRAME) != 0;
  start.Frame = tc.start;
  // A day: 24 hours of tc.fps frames, less the two (four at 60) dropped
  // each minute but every tenth where the timecode drops frames.
  const std::int64_t perHour = std::int64_t{3600} * tc.fps - (start.DropFrame ? 54 * (tc.fps / 15) : 0);
  start.FramesPerDay = 24 * perHour;
  start.Frame %= start.FramesPerDay;
  return start;
}

// The recording's picture and sound (`audio`, none where null) as its
// container states them.
TMedia MediaOf(const AVFormatContext* format, const AVStream* audio) {
  TMedia media;
  if (audio) {
    media.AudioChannels = audio->codecpar->ch_layout.nb_channels;
    media.AudioRate = static_cast<std::uint32_t>(std::max(0, audio->codecpar->sample_rate));
    const int bits = audio->codecpar->bits_per_raw_sample ? audio->codecpar->bits_per_raw_sample
                                                          : audio->codecpar->bits_per_coded_sample;
    if (bits == 24 || bits == 32) media.AudioBits = bits;
  }
  if (format->duration > 0) media.Seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* st = format->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0 || st->codecpar->width <= 0 || st->codecpar->height <= 0) continue;
    TPicture picture;
    picture.Width = st->codecpar->width;
    picture.Height = st->codecpar->height;
    picture.RateNum = rate.num;
    picture.RateDen = rate.den;
    if (st->codecpar->sample_aspect_ratio.num > 0 && st->codecpar->sample_aspect_ratio.den > 0) {
      picture.AspectNum = st->codecpar->sample_aspect_ratio.num;
      picture.AspectDen = st->codecpar->sample_aspect_ratio.den;
    }
    if (st->nb_frames > 0) picture.Frames = st->nb_frames;
    else if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
      picture.Frames = av_rescale_q(st->duration, st->time_base, av_inv_q(rate));
    else if (format->duration > 0)
      picture.Frames = av_rescale_q(format->duration, AV_TIME_BASE_Q, av_inv_q(rate));
    media.Picture = picture;
    break;
  }
  return media;
}

QString AvText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return QString::fromUtf8(text);
}

}  // namespace

struct TReferenceAudio::TState {
  platform::TPath path;
  std::optional<int> requested;  // the stream asked for, if one was
  bool soundless = false;        // opened without sound where it has none but a timecode
  QString name;
  std::unique_ptr<AVFormatContext, TFormatClose> format;
  std::unique_ptr<AVCodecContext, TCodecFree> codec;
  std::unique_ptr<SwrContext, TSwrFree> swr;
  std::unique_ptr<AVPacket, TPacketFree> packet;
  std::unique_ptr<AVFrame, TFrameFree> frame;
  int stream = -1;
  std::uint32_t rate = 0;
  bool seekable = false;
  std::optional<TStartTimecode> timecode;
  TMedia media;

  // Where sample 0 lies on the stream's clock, once the first frame from
  // the start has been decoded.
  std::optional<std::int64_t> origin;
  std::uint64_t samples = 0;  // the stream's length, once read to its end

  // The frame decoded last, as mono samples, and the index of its first.
  std::vector<float> mono;
  std::int64_t monoFirst = 0;
  bool atEnd = false;
  bool fromStart = true;  // nothing sought since the decode began at the start
  bool timed = false;     // the last frame carried its time stamp

  ~TState() { Close(); }

  void Close() {
    frame.reset();
    packet.reset();
    swr.reset();
    codec.reset();
    format.reset();
  }

  void Open();

  [[noreturn]] void Fail(EReferenceError::TWhat what, int error) const {
    throw EReferenceError(what, name, error == 0 ? QString() : AvText(error));
  }

  std::int64_t MonoEnd() const { return monoFirst + static_cast<std::int64_t>(mono.size()); }

  // The index of a frame's first sample from its time stamp, where it has
  // one and the origin is known.
  std::optional<std::int64_t> IndexOf(const AVFrame* f) const {
    const std::int64_t pts = f->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE || !origin) return std::nullopt;
    const AVRational base = format->streams[stream]->time_base;
    return av_rescale_q_rnd(pts - *origin, base, AVRational{1, static_cast<int>(rate)},
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  }

  // Decodes the next frame into `mono`; false at the stream's end.
  bool NextFrame() {
    while (!atEnd) {
      int r = avcodec_receive_frame(codec.get(), frame.get());
      if (r == 0) {
        Convert();
        av_frame_unref(frame.get());
        return true;
      }
      if (r == AVERROR_EOF) {
        atEnd = true;
        break;
      }
      if (r != AVERROR(EAGAIN)) Fail(EReferenceError::TWhat::Decode, r);
      r = av_read_frame(format.get(), packet.get());
      if (r == AVERROR_EOF) {
        avcodec_send_packet(codec.get(), nullptr);  // drain what the decoder holds
        continue;
      }
      if (r < 0) Fail(EReferenceError::TWhat::Decode, r);
      if (packet->stream_index == stream) {
        r = avcodec_send_packet(codec.get(), packet.get());
        // A damaged packet is passed over, as players do; what it held is
        // missing from the analysis, which only weakens a window's peak.
        if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA) Fail(EReferenceError::TWhat::Decode, r);
      }
      av_packet_unref(packet.get());
    }
    return false;
  }

  void Convert() {
    const std::int64_t previousEnd = MonoEnd();
    if (!origin && fromStart) origin = frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame->best_effort_timestamp;
    const std::optional<std::int64_t> index = IndexOf(frame.get());
    timed = index.has_value();
    // Decoding on from the start counts samples; after a seek each frame's
    // time stamp says where it lies.
    monoFirst = fromStart || !index ? previousEnd : *index;
    mono.resize(static_cast<std::size_t>(swr_get_out_samples(swr.get(), frame->nb_samples)));
    std::uint8_t* out[] = {reinterpret_cast<std::uint8_t*>(mono.data())};
    const int n = swr_convert(swr.get(), out, static_cast<int>(mono.size()), const_cast<const std::uint8_t**>(frame->extended_data),
                              frame->nb_samples);
    if (n < 0) Fail(EReferenceError::TWhat::Decode, n);
    mono.resize(static_cast<std::size_t>(n));
  }

  // Back to the start: the file opened anew, so that the decode is the
  // same, sample for sample, as the first one (a seek to the start would
  // not drop an encoder's delay again with every container).
  void Restart() {
    Close();
    Open();
    mono.clear();
    monoFirst = 0;
    atEnd = false;
    fromStart = true;
  }

  // Brings the decode to just before `first`, by a seek where that is
  // allowed and worth it.
  void SeekNear(std::int64_t first) {
    const auto ahead = static_cast<std::int64_t>(kSeekAheadSeconds * rate);
    const auto preroll = static_cast<std::int64_t>(kPrerollSeconds * rate);
    if (first >= monoFirst && first <= MonoEnd() + ahead) return;
    if (!seekable || !origin || first - preroll <= 0) {
      if (first < monoFirst) Restart();
      return;
    }
    const AVRational base = format->streams[stream]->time_base;
    const std::int64_t target = *origin + av_rescale_q(first - preroll, AVRational{1, static_cast<int>(rate)}, base);
    if (av_seek_frame(format.get(), stream, target, AVSEEK_FLAG_BACKWARD) < 0) {
      if (first < monoFirst) Restart();
      return;
    }
    avcodec_flush_buffers(codec.get());
    mono.clear();
    atEnd = false;
    fromStart = false;
    // The first frame after the seek must carry its time and lie at or
    // before the range; otherwise the decode goes on from the start.
    if (!NextFrame() || !timed || monoFirst > first) Restart();
  }
};

void TReferenceAudio::TState::Open() {
  TState& s = *this;
  const std::optional<int>& stream = requested;
  s.stream = -1;
  // The reference is opened here first, without waiting on it, and refused
  // unless it is a regular file: FFmpeg's own open of a FIFO would wait for
  // a writer for ever, and no signal ends that wait. FFmpeg opens it by its
  // name, whose extension helps it tell raw streams apart.
  try {
    const platform::TFileStream checked(path, platform::TFileStream::Mode::OpenRead);
  } catch (const platform::EFileError& e) {
    throw EReferenceError(EReferenceError::TWhat::Open, s.name, platform::ReasonText(e.Reason()));
  }
  AVFormatContext* opened = nullptr;  // freed by FFmpeg itself where the open fails
  int r = avformat_open_input(&opened, path.Bytes().constData(), nullptr, nullptr);
  if (r < 0) s.Fail(EReferenceError::TWhat::Open, r);
  s.format.reset(opened);
  r = avformat_find_stream_info(s.format.get(), nullptr);
  if (r < 0) s.Fail(EReferenceError::TWhat::Open, r);
  if (stream) {
    if (*stream < 0 || static_cast<unsigned>(*stream) >= s.format->nb_streams ||
        s.format->streams[*stream]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
      throw EReferenceError(EReferenceError::TWhat::NotAudio, s.name, QString::number(*stream));
    s.stream = *stream;
  } else {
    for (unsigned i = 0; i < s.format->nb_streams && s.stream < 0; ++i)
      if (s.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) s.stream = static_cast<int>(i);
    if (s.stream < 0) {
      s.timecode = StartTimecodeOf(s.format.get());
      if (!s.soundless || !s.timecode) throw EReferenceError(EReferenceError::TWhat::NoAudio, s.name, {});
      s.media = MediaOf(s.format.get(), nullptr);
      s.rate = 0;
      return;
    }
  }
  for (unsigned i = 0; i < s.format->nb_streams; ++i)
    s.format->streams[i]->discard = static_cast<int>(i) == s.stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const AVCodecParameters* parameters = s.format->streams[s.stream]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (!decoder) s.Fail(EReferenceError::TWhat::Decode, AVERROR_DECODER_NOT_FOUND);
  s.codec.reset(avcodec_alloc_context3(decoder));
  if (!s.codec) s.Fail(EReferenceError::TWhat::Decode, AVERROR(ENOMEM));
  r = avcodec_parameters_to_context(s.codec.get(), parameters);
  if (r < 0) s.Fail(EReferenceError::TWhat::Decode, r);
  // With the stream's time base the decoder moves a frame's time stamp past
  // the samples it drops (an encoder's delay), so that the stamps after a
  // seek count from the same first sample as the decode from the start.
  s.codec->pkt_timebase = s.format->streams[s.stream]->time_base;
  r = avcodec_open2(s.codec.get(), decoder, nullptr);
  if (r < 0) s.Fail(EReferenceError::TWhat::Decode, r);
  if (s.codec->sample_rate <= 0) s.Fail(EReferenceError::TWhat::Decode, AVERROR_INVALIDDATA);
  s.rate = static_cast<std::uint32_t>(s.codec->sample_rate);

  // Mixed to mono at the stream's own rate: a change of sample format and
  // channels only, so no sample moves in time.
  AVChannelLayout in{};
  if (s.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || s.codec->ch_layout.nb_channels == 0)
    av_channel_layout_default(&in, std::max(1, s.codec->ch_layout.nb_channels));
  else
    av_channel_layout_copy(&in, &s.codec->ch_layout);
  AVChannelLayout out = AV_CHANNEL_LAYOUT_MONO;
  SwrContext* swr = nullptr;
  r = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, s.codec->sample_rate, &in, s.codec->sample_fmt,
                          s.codec->sample_rate, 0, nullptr);
  s.swr.reset(swr);
  av_channel_layout_uninit(&in);
  if (r < 0 || swr_init(s.swr.get()) < 0) s.Fail(EReferenceError::TWhat::Decode, r < 0 ? r : AVERROR(EINVAL));
  s.packet.reset(av_packet_alloc());
  s.frame.reset(av_frame_alloc());
  if (!s.packet || !s.frame) s.Fail(EReferenceError::TWhat::Decode, AVERROR(ENOMEM));
  s.seekable = s.format->pb && (s.format->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
  s.timecode = StartTimecodeOf(s.format.get());
  s.media = MediaOf(s.format.get(), s.format->streams[s.stream]);
}

TReferenceAudio::TReferenceAudio(const platform::TPath& path, std::optional<int> stream, bool soundless)
    : state_(std::make_unique<TState>()) {
  state_->path = path;
  state_->requested = stream;
  state_->soundless = soundless;
  state_->name = path.Display();
  // The libraries' own log stays quiet: a failure reaches the user as this
  // program's error, with FFmpeg's reason in it.
  av_log_set_level(AV_LOG_QUIET);
  state_->Open();
}

TReferenceAudio::~TReferenceAudio() = default;

std::uint32_t TReferenceAudio::Rate() const noexcept { return state_->rate; }

const std::optional<TStartTimecode>& TReferenceAudio::StartTimecode() const noexcept { return state_->timecode; }

const TMedia& TReferenceAudio::Media() const noexcept { return state_->media; }

QString TReferenceAudio::TimecodeAt(double seconds) const {
  const std::optional<TStartTimecode>& start = state_->timecode;
  if (!start) return {};
  const double frames = seconds * start->RateNum / start->RateDen;
  const double whole = std::floor(frames);
  double rest = frames - whole;
  auto frame = static_cast<std::int64_t>(whole) % start->FramesPerDay;
  if (frame < 0) frame += start->FramesPerDay;
  // The rest to two places, carried into the next frame where it rounds up.
  if (std::lround(rest * 100) == 100) rest = 0, frame = (frame + 1) % start->FramesPerDay;
  AVTimecode tc{};
  if (av_timecode_init(&tc, AVRational{start->RateNum, start->RateDen}, start->DropFrame ? AV_TIMECODE_FLAG_DROPFRAME : 0,
                       0, nullptr) < 0)
    return {};
  char text[AV_TIMECODE_STR_SIZE] = {};
  av_timecode_make_string(&tc, text, static_cast<int>(frame));
  return QString::fromLatin1(text) + QString::asprintf(".%02ld", std::lround(rest * 100));
}

std::uint64_t TReferenceAudio::Samples() const noexcept { return state_->samples; }

std::uint64_t TReferenceAudio::Length() const noexcept {
  return state_->samples ? state_->samples : ExpectedSamples();
}

std::uint64_t TReferenceAudio::ExpectedSamples() const noexcept {
  const TState& s = *state_;
  if (s.stream < 0) return 0;
  const AVStream* st = s.format->streams[s.stream];
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    return static_cast<std::uint64_t>(av_rescale_q(st->duration, st->time_base, AVRational{1, static_cast<int>(s.rate)}));
  if (s.format->duration > 0) return static_cast<std::uint64_t>(av_rescale(s.format->duration, s.rate, AV_TIME_BASE));
  return 0;
}

void TReferenceAudio::ReadAll(const std::function<void(const float*, std::size_t)>& sink,
                              const platform::TProgress& progress) {
  TState& s = *state_;
  if (s.stream < 0) throw EReferenceError(EReferenceError::TWhat::NoAudio, s.name, {});
  if (!s.fromStart || s.monoFirst != 0 || !s.mono.empty() || s.atEnd) s.Restart();
  const std::uint64_t total = ExpectedSamples();
  std::uint64_t done = 0;
  while (s.NextFrame()) {
    if (!s.mono.empty()) sink(s.mono.data(), s.mono.size());
    done += s.mono.size();
    if (progress) progress(done, std::max(total, done));
  }
  s.samples = done;
}

std::vector<float> TReferenceAudio::ReadRange(std::int64_t first, std::size_t count) {
  TState& s = *state_;
  if (s.stream < 0) throw EReferenceError(EReferenceError::TWhat::NoAudio, s.name, {});
  std::vector<float> out(count, 0.0f);
  const std::int64_t end = first + static_cast<std::int64_t>(count);
  if (end <= 0) return out;
  s.SeekNear(first);
  const auto take = [&] {
    const std::int64_t from = std::max(first, s.monoFirst);
    const std::int64_t to = std::min(end, s.MonoEnd());
    if (from < to)
      std::copy(s.mono.begin() + (from - s.monoFirst), s.mono.begin() + (to - s.monoFirst), out.begin() + (from - first));
  };
  take();
  while (s.MonoEnd() < end && s.NextFrame()) take();
  return out;
}

}  // namespace align
