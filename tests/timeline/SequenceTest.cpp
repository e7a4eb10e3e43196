// SPDX-License-Identifier: GPL-3.0-or-later
// The day as an editor's timeline, on clips and copies described in code:
// the rate's arithmetic, where each copy starts on the picture's frames,
// where every clip and copy is placed, and both files read back as an
// editor reads them.
#include "timeline/FcpXml.h"
#include "timeline/FinalCutProXml.h"
#include "timeline/MltXml.h"
#include "timeline/Otio.h"
#include "timeline/Sequence.h"

#include "tests/QStringPrinter.h"
#include "tests/timeline/TimelineReader.h"

#include <gtest/gtest.h>

namespace {

using timeline::TFrameRate;
using timeline::TPlacedItem;
using timeline::TTimelineClip;
using timeline::TTimelineCopy;
using timeline::TTrackKind;

constexpr std::int64_t kDay25 = 24 * 3600 * 25;

timeline::TPicture Picture(int num, int den, std::int64_t frames) {
  timeline::TPicture p;
  p.Width = 1920;
  p.Height = 1080;
  p.Rate = TFrameRate(num, den);
  p.Frames = frames;
  return p;
}

// `s` with the start timecode its caller would give it.
timeline::TSequence WithStart(timeline::TSequence s, const QString& text) {
  s.StartText = text;
  return s;
}

// The items of track `track` of one kind, in order of time.
std::vector<TPlacedItem> Track(const timeline::TSequence& s, TTrackKind kind, std::size_t track) {
  std::vector<TPlacedItem> items;
  const std::vector<std::vector<const TPlacedItem*>> tracks = s.Tracks(kind);
  if (track < tracks.size())
    for (const TPlacedItem* item : tracks[track]) items.push_back(*item);
  return items;
}

// A 25 fps clip of `frames`, starting at `timecode` (frames since
// midnight) where one is given.
TTimelineClip Clip(const char* path, std::size_t camera, std::int64_t frames, std::optional<std::int64_t> timecode,
                   int num = 25, int den = 1) {
  TTimelineClip clip;
  clip.Path = platform::TPath::FromBytes(path);
  clip.Camera = camera;
  clip.Media.Picture = Picture(num, den, frames);
  clip.Media.AudioChannels = 2;
  clip.Media.AudioRate = 48000;
  clip.Media.Seconds = static_cast<double>(frames) * den / num;
  if (timecode) {
    timeline::TStartTimecode start;
    start.Text = QStringLiteral("tc");
    start.Rate = TFrameRate(num, den);
    start.Frame = *timecode;
    start.FramesPerDay = static_cast<std::int64_t>(24) * 3600 * num / den;
    clip.Start = start;
  }
  return clip;
}

// A copy of `seconds` at 48 kHz under `clip`, from its frame `frame`.
TTimelineCopy Copy(const char* path, std::size_t clip, std::int64_t frame, double seconds, std::size_t take) {
  TTimelineCopy copy;
  copy.Path = platform::TPath::FromBytes(path);
  copy.Clip = clip;
  copy.Frame = frame;
  copy.Samples = static_cast<std::uint64_t>(std::llround(seconds * 48000));
  copy.Rate = 48000;
  copy.Channels = 2;
  copy.Bits = 24;
  copy.Take = take;
  return copy;
}

struct TFrameStartCase {
  const char* Name;
  double Offset;
  int Num, Den;
  std::int64_t Frame;
  std::uint64_t LeadIn;
};

class FrameStartTest : public testing::TestWithParam<TFrameStartCase> {};

// The frame at or before the copy's first sample, and the silence from it:
// never a whole frame's worth (a start within half a sample of the next
// frame starts on it).
TEST_P(FrameStartTest, StartsOnTheFrameAtOrBefore) {
  const TFrameStartCase& c = GetParam();
  const timeline::TFrameStart start = timeline::FrameStart(c.Offset, TFrameRate(c.Num, c.Den), 48000);
  EXPECT_EQ(start.Frame, c.Frame);
  EXPECT_EQ(start.LeadInSamples, c.LeadIn);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameStartTest,
    testing::Values(TFrameStartCase{"BetweenFrames", 2.517292, 25, 1, 62, 1790},  // 0.037292 s after 2.48
                    TFrameStartCase{"OnAFrame", 2.48, 25, 1, 62, 0},
                    TFrameStartCase{"JustShortOfAFrame", 2.4799999, 25, 1, 62, 0},
                    TFrameStartCase{"AlmostAFrameOn", 2.5199, 25, 1, 62, 1915},
                    TFrameStartCase{"WithinHalfASampleOfTheNext", 2.51999, 25, 1, 63, 0},
                    TFrameStartCase{"BeforeTheClip", -0.01, 25, 1, -1, 1440},
                    // Frame 29 of 29.97 fps lies at 29 x 1001 / 30000 = 0.9676333 s.
                    TFrameStartCase{"Ntsc", 1.0, 30000, 1001, 29, 1554}),
    [](const testing::TestParamInfo<TFrameStartCase>& info) { return info.param.Name; });

// Clips at their timecodes, on either side of midnight as the day's first
// says; clips without one after them, a second apart; each camera on its
// own tracks; a copy that starts before its clip moves the whole day on.
TEST(PlaceDayTest, ClipsStandAtTheirTimecodesAndCopiesUnderThem) {
  const std::int64_t late = kDay25 - 10 * 25;  // 23:59:50:00
  std::vector<TTimelineClip> clips{Clip("/a/A001.mov", 0, 500, late), Clip("/a/A002.mov", 0, 200, 20 * 25),
                                   Clip("/b/B001.mov", 1, 100, std::nullopt), Clip("/b/B002.mov", 1, 50, std::nullopt)};
  std::vector<TTimelineCopy> copies{Copy("/s/T01.wav", 0, -30, 10, 0), Copy("/s/T02.wav", 1, 5, 4, 1)};
  const timeline::TSequence s = timeline::PlaceDay(clips, copies);
  ASSERT_TRUE(s.StartFrame.has_value());
  EXPECT_EQ(*s.StartFrame, late - 30);  // the copy before A001 starts the day
  ASSERT_EQ(s.Tracks(TTrackKind::Picture).size(), 2u);
  const std::vector<TPlacedItem> a = Track(s, TTrackKind::Picture, 0), b = Track(s, TTrackKind::Picture, 1);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].Start, 30);
  EXPECT_EQ(a[1].Start, 30 + 30 * 25);  // 00:00:20:00 is 30 s after 23:59:50:00
  EXPECT_EQ(a[1].Length, 200);
  // The untimed clips: after the last timed clip's end (frame 980), 25 frames apart.
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].Start, 980 + 25);
  EXPECT_EQ(b[1].Start, 980 + 25 + 100 + 25);
  EXPECT_EQ(s.Tracks(TTrackKind::ClipSound).size(), 2u);
  ASSERT_EQ(s.Tracks(TTrackKind::Copy).size(), 1u);  // the takes do not overlap
  const std::vector<TPlacedItem> copied = Track(s, TTrackKind::Copy, 0);
  EXPECT_EQ(copied[0].Start, 0);
  EXPECT_EQ(copied[0].Length, 250);
  EXPECT_EQ(copied[1].Start, 30 + 750 + 5);
  EXPECT_EQ(s.Length, 980 + 25 + 100 + 25 + 50);
  EXPECT_TRUE(s.OtherRate.empty());
}

// A poly take's copies on side-by-side tracks; a take at the same time on
// tracks of its own; a later take back on the first.
TEST(PlaceDayTest, TakesThatOverlapGetTracksOfTheirOwn) {
  std::vector<TTimelineClip> clips{Clip("/a/A001.mov", 0, 2500, 0)};
  std::vector<TTimelineCopy> copies{Copy("/s/T01_1.wav", 0, 0, 20, 0), Copy("/s/T01_2.wav", 0, 0, 20, 0),
                                    Copy("/s/R01.wav", 0, 100, 10, 1), Copy("/s/T02.wav", 0, 1000, 5, 2)};
  const timeline::TSequence s = timeline::PlaceDay(clips, copies);
  ASSERT_EQ(s.Tracks(TTrackKind::Copy).size(), 3u);
  const auto file = [&](std::size_t track, std::size_t i) { return Track(s, TTrackKind::Copy, track).at(i).Path.Bytes(); };
  EXPECT_EQ(file(0, 0), "/s/T01_1.wav");
  EXPECT_EQ(file(1, 0), "/s/T01_2.wav");
  EXPECT_EQ(file(2, 0), "/s/R01.wav");
  ASSERT_EQ(Track(s, TTrackKind::Copy, 0).size(), 2u);
  EXPECT_EQ(file(0, 1), "/s/T02.wav");
}

// A clip of another rate stands at its own time, in the sequence's frames,
// and is named.
TEST(PlaceDayTest, AClipOfAnotherRateStandsAtItsOwnTime) {
  std::vector<TTimelineClip> clips{Clip("/a/A001.mov", 0, 250, 3600 * 25), Clip("/b/B001.mov", 1, 500, 3601 * 50, 50)};
  const timeline::TSequence s = timeline::PlaceDay(clips, {});
  ASSERT_EQ(s.OtherRate.size(), 1u);
  EXPECT_EQ(s.OtherRate[0].Path.Bytes(), "/b/B001.mov");
  ASSERT_EQ(s.Tracks(TTrackKind::Picture).size(), 2u);
  EXPECT_EQ(Track(s, TTrackKind::Picture, 1).at(0).Start, 25);
  EXPECT_EQ(Track(s, TTrackKind::Picture, 1).at(0).Length, 250);
}

TEST(PlaceDayTest, NeedsAClipWithAPicture) {
  TTimelineClip sound = Clip("/a/A001.wav", 0, 250, std::nullopt);
  sound.Media.Picture.reset();
  try {
    (void)timeline::SequencePicture({sound});
    FAIL() << "a day without a picture was placed";
  } catch (const timeline::ETimelineError& e) {
    EXPECT_EQ(e.What(), timeline::ETimelineError::TWhat::NoPicture);
  }
}

// Both files read back: every item where it was placed, each file defined
// once and referred to after, its name surviving whatever its bytes.
TEST(TimelineFileTest, BothFormsReadBackAsPlaced) {
  std::vector<TTimelineClip> clips{Clip("/day 1/A001.mov", 0, 250, 3600 * 25), Clip("/day 1/A002.mov", 0, 100, 3610 * 25)};
  std::vector<TTimelineCopy> copies{Copy("/day 1/s\xc3\xa9/T01.wav", 0, 40, 8, 0), Copy("/day 1/s\xc3\xa9/T02.wav", 1, -3, 2, 1)};
  const timeline::TSequence s = timeline::PlaceDay(clips, copies);
  for (const bool fcp : {true, false}) {
    SCOPED_TRACE(fcp ? "FCP 7 XML" : "MLT XML");
    const testing_support::TReadTimeline t =
        fcp ? testing_support::ReadFcpXml(timeline::FcpXml(WithStart(s, QStringLiteral("01:00:00:00")))) : testing_support::ReadMltXml(timeline::MltXml(s));
    EXPECT_TRUE(t.Problems.isEmpty()) << t.Problems.join(u'\n').toStdString();
    EXPECT_EQ(t.RateNum, 25);
    EXPECT_EQ(t.RateDen, 1);
    ASSERT_EQ(t.Picture.size(), 1u);
    ASSERT_EQ(t.Picture[0].size(), 2u);
    EXPECT_EQ(t.Picture[0][0].File, "/day 1/A001.mov");
    EXPECT_EQ(t.Picture[0][0].Start, 0);
    EXPECT_EQ(t.Picture[0][0].Length, 250);
    EXPECT_EQ(t.Picture[0][1].Start, 250);
    ASSERT_EQ(t.Sound.size(), 2u);  // the clips' own sound, then the copies'
    EXPECT_EQ(t.Sound[0].size(), 2u);
    ASSERT_EQ(t.Sound[1].size(), 2u);
    EXPECT_EQ(t.Sound[1][0].File, "/day 1/s\xc3\xa9/T01.wav");
    EXPECT_EQ(t.Sound[1][0].Start, 40);
    EXPECT_EQ(t.Sound[1][0].Length, 200);
    EXPECT_EQ(t.Sound[1][1].Start, 247);
    for (const auto& [file, times] : t.Definitions) EXPECT_EQ(times, 1) << file.constData();
    if (fcp) {
      EXPECT_EQ(t.StartTimecode, QStringLiteral("01:00:00:00"));
      EXPECT_EQ(t.StartFrame, 3600 * 25);
    }
  }
  const QByteArray fcp = timeline::FcpXml(s);
  EXPECT_TRUE(fcp.contains("<pathurl>file://localhost/day%201/s%C3%A9/T01.wav</pathurl>")) << fcp.constData();
}

// A name that is not UTF-8: percent-encoded byte for byte in FCP 7 XML;
// MLT XML, which names files by their text, refuses it.
TEST(TimelineFileTest, ANameThatIsNotTextSurvivesOrIsRefused) {
  const timeline::TSequence s =
      timeline::PlaceDay({Clip("/a/A001.mov", 0, 250, std::nullopt)}, {Copy("/s/caf\xe9.wav", 0, 0, 1, 0)});
  const testing_support::TReadTimeline t = testing_support::ReadFcpXml(timeline::FcpXml(s));
  ASSERT_EQ(t.Sound.size(), 2u);
  EXPECT_EQ(t.Sound[1][0].File, "/s/caf\xe9.wav");
  try {
    (void)timeline::MltXml(s);
    FAIL() << "MLT XML held a name that is not text";
  } catch (const timeline::ETimelineError& e) {
    EXPECT_EQ(e.What(), timeline::ETimelineError::TWhat::NameNotText);
  }
}

}  // namespace

namespace {

// The rate's arithmetic, worked by hand: 29.97 is 30000/1001, so 1.001 s is
// 30 of its frames; a 29.97 clip of 303 frames lasts 303 x 1001 / 30000 =
// 10.1101 s, 252.75 frames of 25.
struct TRateCase {
  const char* Name;
  TFrameRate Rate;
  std::uint64_t Samples;  // at 48 kHz
  std::int64_t WholeFrames;
  std::int64_t OtherFrames;  // of `Other`, in frames of `Rate`
  TFrameRate Other;
  std::int64_t InRate;
  QString Text;
  QByteArray Ratio;
  int Timebase;
};

class FrameRateTest : public testing::TestWithParam<TRateCase> {};

TEST_P(FrameRateTest, ConvertsExactly) {
  const TRateCase& c = GetParam();
  EXPECT_EQ(c.Rate.WholeFrames(c.Samples, 48000), c.WholeFrames);
  EXPECT_EQ(c.Rate.WholeFramesOf(c.OtherFrames, c.Other), c.InRate);
  EXPECT_EQ(c.Rate.Text(), c.Text);
  EXPECT_EQ(c.Rate.RatioText(), c.Ratio);
  EXPECT_EQ(c.Rate.Timebase(), c.Timebase);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameRateTest,
    testing::Values(TRateCase{"JustOverAFrame", {25, 1}, 100 * 1920 + 288, 100, 303, {30000, 1001}, 252, "25", "25/1", 25},
                    TRateCase{"JustUnderAFrame", {25, 1}, 100 * 1920 - 1, 99, 305, {30000, 1001}, 254, "25", "25/1", 25},
                    TRateCase{"NtscOnAFrame", {30000, 1001}, 48048, 30, 250, {30000, 1001, true}, 250, "29.97", "30000/1001", 30},
                    TRateCase{"NtscJustShort", {30000, 1001}, 48047, 29, 25, {25, 1}, 29, "29.97", "30000/1001", 30},
                    TRateCase{"Film", {24000, 1001}, 48000, 23, 48, {48, 1}, 23, "23.976", "24000/1001", 24},
                    TRateCase{"BeforeTheStart", {25, 1}, 0, 0, -1, {50, 1}, -1, "25", "25/1", 25},
                    TRateCase{"HighRate", {60000, 1001}, 4800, 5, 60, {60, 1}, 59, "59.94", "60000/1001", 60}),
    [](const testing::TestParamInfo<TRateCase>& info) { return info.param.Name; });

TEST(FrameRateTest, OneRateHoweverItsTimecodeCounts) {
  EXPECT_TRUE(TFrameRate(30000, 1001, true).SameRate(TFrameRate(30000, 1001)));
  EXPECT_TRUE(TFrameRate(50, 2).SameRate(TFrameRate(25, 1)));
  EXPECT_FALSE(TFrameRate(30, 1).SameRate(TFrameRate(30000, 1001)));
}

// Every item lasts the whole frames its file holds, never the frame its
// last samples only begin: melt plays a file of 100.15 frames as 100, so an
// item of 101 would end a frame late and every later item of its track
// would start a frame early. Both forms say the same lengths.
TEST(PlaceDayTest, ItemsLastTheWholeFramesTheirFilesHold) {
  TTimelineClip other = Clip("/b/B001.mov", 1, 303, std::nullopt, 30000, 1001);  // 252.75 frames of 25
  std::vector<TTimelineClip> clips{Clip("/a/A001.mov", 0, 1000, std::nullopt), other};
  std::vector<TTimelineCopy> copies{Copy("/s/T01.wav", 0, 10, 100.15 / 25, 0), Copy("/s/T02.wav", 0, 120, 99.6 / 25, 1),
                                    Copy("/s/T03.wav", 0, 230, 50.3 / 25, 2)};
  const timeline::TSequence s = timeline::PlaceDay(clips, copies);
  const std::vector<TPlacedItem> copied = Track(s, TTrackKind::Copy, 0);
  ASSERT_EQ(copied.size(), 3u);
  const std::int64_t lengths[] = {100, 99, 50}, starts[] = {10, 120, 230};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(copied[i].Length, lengths[i]) << i;
    EXPECT_EQ(copied[i].Start, starts[i]) << i;
  }
  EXPECT_EQ(Track(s, TTrackKind::Picture, 1).at(0).Length, 252);
  for (const bool fcp : {true, false}) {
    SCOPED_TRACE(fcp ? "FCP 7 XML" : "MLT XML");
    const testing_support::TReadTimeline t =
        fcp ? testing_support::ReadFcpXml(timeline::FcpXml(s)) : testing_support::ReadMltXml(timeline::MltXml(s));
    EXPECT_TRUE(t.Problems.isEmpty()) << t.Problems.join(u'\n').toStdString();
    ASSERT_EQ(t.Sound.size(), 3u);
    ASSERT_EQ(t.Sound[2].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(t.Sound[2][i].Start, starts[i]) << i;
      EXPECT_EQ(t.Sound[2][i].Length, lengths[i]) << i;
    }
    ASSERT_EQ(t.Picture.size(), 2u);
    EXPECT_EQ(t.Picture[1].at(0).Length, 252);
  }
}

}  // namespace

namespace {

// ---- Every form of the same day ---------------------------------------------

enum class TForm { Fcp7, Fcpxml, Otio, Mlt };

testing_support::TReadTimeline ReadForm(TForm form, const timeline::TSequence& s) {
  switch (form) {
    case TForm::Fcp7: return testing_support::ReadFcpXml(timeline::FcpXml(s));
    case TForm::Fcpxml: return testing_support::ReadFcpxml(timeline::FinalCutProXml(s));
    case TForm::Otio: return testing_support::ReadOtio(timeline::OtioJson(s));
    case TForm::Mlt: break;
  }
  return testing_support::ReadMltXml(timeline::MltXml(s));
}

// A day at one rate, the counts worked by hand: 10:00:00:00 is frame
// 900000 at 25, 1078920 at 29.97 drop-frame (10 x 107892), 864000 at
// 23.976; a copy of 30 s is 750, 899 (899.1) and 719 (719.28) whole frames,
// of 5 s 125, 149 and 119, of 4 s 100, 119 and 95; frame 20 lies at sample
// 38400, 32032 (20 x 1601.6) and 40040 (20 x 2002) of 48 kHz.
struct TDayCase {
  const char* Name;
  int Num, Den;
  bool Drop;
  std::int64_t TenHours, Day;
  std::int64_t Thirty, Five, Four;
  double TwentyInSamples;
};

class EveryFormTest : public testing::TestWithParam<TDayCase> {};

TEST_P(EveryFormTest, EveryFormReadsBackAsPlaced) {
  const TDayCase& c = GetParam();
  const auto clip = [&](const char* path, std::size_t camera, std::int64_t frames, std::int64_t at) {
    TTimelineClip k = Clip(path, camera, frames, c.TenHours + at, c.Num, c.Den);
    k.Start->Rate = TFrameRate(c.Num, c.Den, c.Drop);
    k.Start->FramesPerDay = c.Day;
    k.CameraName = camera == 0 ? QStringLiteral("cameraA") : QStringLiteral("cameraB");
    return k;
  };
  std::vector<TTimelineClip> clips{clip("/day/A/A001.mov", 0, 500, 0), clip("/day/A/A002.mov", 0, 300, 600),
                                   clip("/day/B/B001.mov", 1, 400, 100)};
  wave::TTakeNames circled;
  circled.Scene = QStringLiteral("12A"), circled.Take = QStringLiteral("3"), circled.Note = QStringLiteral("plane at the end");
  circled.Circled = true;
  wave::TTakeNames poly;
  poly.Scene = QStringLiteral("14"), poly.Take = QStringLiteral("1"), poly.Tracks = {QStringLiteral("Boom"), QStringLiteral("Lav 1")};
  // A take over both of A's clips; a poly take split in two mono files; a
  // take without iXML under B's clip.
  TTimelineCopy t1 = Copy("/day/s/T01 (+2 frames).wav", 0, 20, 30, 0);
  t1.Names = circled;
  TTimelineCopy t2a = Copy("/day/s/T02_1 (+0 frames).wav", 1, 50, 5, 1), t2b = Copy("/day/s/T02_2 (+0 frames).wav", 1, 50, 5, 1);
  t2a.Channels = t2b.Channels = 1;
  t2a.Names = t2b.Names = poly;
  const TTimelineCopy t3 = Copy("/day/s/T03 (-1 frame).wav", 2, 10, 4, 2);
  timeline::TSequence s = timeline::PlaceDay(clips, {t1, t2a, t2b, t3});
  s.StartText = QStringLiteral("10:00:00:00");
  using testing_support::TReadItem;
  for (const TForm form : {TForm::Fcp7, TForm::Fcpxml, TForm::Otio, TForm::Mlt}) {
    SCOPED_TRACE(form == TForm::Fcp7 ? "FCP 7 XML" : form == TForm::Fcpxml ? "FCPXML" : form == TForm::Otio ? "OTIO" : "MLT XML");
    const testing_support::TReadTimeline t = ReadForm(form, s);
    EXPECT_TRUE(t.Problems.isEmpty()) << t.Problems.join(u'\n').toStdString();
    if (form != TForm::Otio) {
      EXPECT_EQ(t.Definitions.size(), 7u) << "three clips and four copies";
      for (const auto& [file, times] : t.Definitions) EXPECT_EQ(times, 1) << file.constData();
    }
    EXPECT_EQ(t.RateNum, c.Num);
    EXPECT_EQ(t.RateDen, c.Den);
    if (form != TForm::Mlt) {
      EXPECT_EQ(t.StartFrame, c.TenHours);
    }
    ASSERT_EQ(t.Picture.size(), 2u);
    ASSERT_EQ(t.Picture[0].size(), 2u);
    EXPECT_EQ(t.Picture[0][0].File, "/day/A/A001.mov");
    EXPECT_EQ(t.Picture[0][1].Start, 600);
    EXPECT_EQ(t.Picture[0][1].Length, 300);
    ASSERT_EQ(t.Picture[1].size(), 1u);
    EXPECT_EQ(t.Picture[1][0].Start, 100);
    // The copies' tracks: T01, T03, then T02's two files side by side on
    // tracks of their own (FCPXML holds the clips' sound in their clips,
    // the other forms on tracks of their own before the copies').
    const std::size_t first = form == TForm::Fcpxml ? 0 : 2;
    ASSERT_EQ(t.Sound.size(), first + 4);
    for (std::size_t k = first; k < first + 4; ++k) ASSERT_EQ(t.Sound[k].size(), 1u) << k;
    const TReadItem &a = t.Sound[first][0], &b = t.Sound[first + 1][0], &d = t.Sound[first + 2][0], &e = t.Sound[first + 3][0];
    EXPECT_EQ(a.File, "/day/s/T01 (+2 frames).wav");
    EXPECT_EQ(b.File, "/day/s/T03 (-1 frame).wav");
    EXPECT_EQ(d.File, "/day/s/T02_1 (+0 frames).wav");
    EXPECT_EQ(e.File, "/day/s/T02_2 (+0 frames).wav");
    if (form == TForm::Otio) {
      // To the sample, in the sound's own rate.
      EXPECT_DOUBLE_EQ(a.StartSamples, c.TwentyInSamples);
      EXPECT_EQ(a.LeadInSamples, 0);
    } else {
      EXPECT_EQ(a.Start, 20);
      EXPECT_EQ(a.Length, c.Thirty);
      EXPECT_EQ(b.Start, 110);
      EXPECT_EQ(b.Length, c.Four);
      EXPECT_EQ(e.Start, 650);
      EXPECT_EQ(e.Length, c.Five);
    }
    // The takes' names, where the form holds them; a take without iXML is
    // named by its file.
    EXPECT_EQ(a.Name, QStringLiteral("12A/3"));
    EXPECT_EQ(d.Name, QStringLiteral("14/1"));
    EXPECT_EQ(b.Name, QStringLiteral("T03 (-1 frame).wav"));
    if (form != TForm::Mlt) {
      EXPECT_EQ(a.Scene, QStringLiteral("12A"));
      EXPECT_EQ(a.Take, QStringLiteral("3"));
      EXPECT_EQ(a.Note, QStringLiteral("plane at the end"));
      EXPECT_TRUE(a.Circled);
      EXPECT_FALSE(d.Circled);
    }
    if (form == TForm::Otio || form == TForm::Mlt) {
      EXPECT_EQ(t.PictureNames, (QStringList{QStringLiteral("cameraA"), QStringLiteral("cameraB")}));
      EXPECT_EQ(t.SoundNames, (QStringList{QStringLiteral("cameraA"), QStringLiteral("cameraB"), QString(), QString(),
                                           QStringLiteral("Boom"), QStringLiteral("Lav 1")}))
          << "each of a split take's files its own track's name";
    }
  }
}

// The FCPXML versions for newer Final Cut releases differ only in the
// version they state.
TEST(FcpxmlTest, WritesTheVersionAskedAndNothingElseChanges) {
  const timeline::TSequence s = timeline::PlaceDay({Clip("/a/A001.mov", 0, 250, 3600 * 25)}, {Copy("/s/T01.wav", 0, 10, 4, 0)});
  const QByteArray base = timeline::FinalCutProXml(s);
  EXPECT_TRUE(base.contains(R"(<fcpxml version="1.10">)")) << base.constData();
  for (const char* version : {"1.11", "1.13"}) {
    QByteArray other = timeline::FinalCutProXml(s, QString::fromLatin1(version));
    EXPECT_TRUE(other.contains(QByteArray(R"(<fcpxml version=")") + version + "\">")) << version;
    EXPECT_EQ(other.replace(QByteArray(R"(<fcpxml version=")") + version, R"(<fcpxml version="1.10)"), base) << version;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EveryFormTest,
                         testing::Values(TDayCase{"Pal", 25, 1, false, 900000, 2160000, 750, 125, 100, 38400},
                                         TDayCase{"NtscDropFrame", 30000, 1001, true, 1078920, 2589408, 899, 149, 119, 32032},
                                         TDayCase{"Film", 24000, 1001, false, 864000, 2073600, 719, 119, 95, 40040}),
                         [](const testing::TestParamInfo<TDayCase>& info) { return info.param.Name; });

}  // namespace
