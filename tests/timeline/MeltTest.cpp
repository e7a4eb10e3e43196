// SPDX-License-Identifier: GPL-3.0-or-later
// An MLT timeline played as Kdenlive and Shotcut play it: rendered by melt,
// each copy in step with its clip's own sound from its first frame to its
// last, whatever its length in frames.
#include "timeline/MltXml.h"
#include "timeline/Sequence.h"

#include "tests/Shell.h"
#include "tests/timeline/MeltRender.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::int64_t kFrame = 1920;  // samples of a 25 fps frame

// Three copies of one clip's sound on one track, each cut from it at a
// frame, their lengths just over, just under and a third of a frame past
// whole frames: melt plays each file as its nearest whole number of frames,
// so an item that asked for the frame its last samples begin would end a
// frame after melt does, and every later item would play a frame early.
TEST(MeltTest, CopiesOfAnyLengthPlayInStepOneAfterAnother) {
  if (const auto missing = testing_support::MissingPrograms({QStringLiteral("melt"), QStringLiteral("sox"), QStringLiteral("ffmpeg")}))
    FAIL() << missing->toStdString();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString d = dir.path();
  struct TCut {
    const char* Name;
    std::int64_t Frame;    // where it starts in the clip
    std::int64_t Samples;  // its length
  };
  const TCut cuts[] = {{"c1.wav", 10, 100 * kFrame + 288}, {"c2.wav", 120, 99 * kFrame + 1152}, {"c3.wav", 230, 50 * kFrame + 576}};
  QString script = QStringLiteral("cd '%1' && sox -n -r 48000 -c 1 -b 16 noise.wav synth 20 whitenoise vol 0.5 && "
                                  "ffmpeg -v error -nostdin -f lavfi -i color=c=black:s=64x36:r=25 -i noise.wav -shortest "
                                  "-c:v mpeg4 -c:a pcm_s16le clip.mov")
                       .arg(d);
  for (const TCut& c : cuts)
    script += QStringLiteral(" && sox noise.wav %1 trim %2s %3s").arg(QLatin1String(c.Name)).arg(c.Frame * kFrame).arg(c.Samples);
  QString why;
  ASSERT_TRUE(testing_support::RunShell(script, &why)) << why.toStdString();

  timeline::TTimelineClip clip;
  clip.Path = platform::TPath(d + QStringLiteral("/clip.mov"));
  clip.Media.Picture = timeline::TPicture{64, 36, {25, 1}, 1, 1, 500};
  clip.Media.AudioChannels = 1;
  clip.Media.AudioRate = kRate;
  clip.Media.Seconds = 20;
  std::vector<timeline::TTimelineCopy> copies;
  for (std::size_t i = 0; i < std::size(cuts); ++i) {
    timeline::TTimelineCopy copy;
    copy.Path = platform::TPath(d + u'/' + QLatin1String(cuts[i].Name));
    copy.Frame = cuts[i].Frame;
    copy.Samples = static_cast<std::uint64_t>(cuts[i].Samples);
    copy.Rate = kRate;
    copy.Take = i;
    copies.push_back(copy);
  }
  const timeline::TSequence s = timeline::PlaceDay({clip}, copies);
  ASSERT_EQ(s.Tracks(timeline::TTrackKind::Copy).size(), 1u) << "the copies do not overlap: one track";
  const QByteArray mlt = timeline::MltXml(s);
  const std::vector<double> clipSound = testing_support::RenderTrack(mlt, QStringLiteral("playlist1"), d + QStringLiteral("/clip"));
  const std::vector<double> copySound = testing_support::RenderTrack(mlt, QStringLiteral("playlist2"), d + QStringLiteral("/copies"));
  // Near both ends of each copy, within 0.25 ms (12 samples).
  for (const TCut& c : cuts) {
    const std::int64_t first = c.Frame * kFrame, last = first + c.Samples;
    for (const std::int64_t at : {first + kRate / 20, last - kRate / 8}) {
      const auto [lag, peak] = testing_support::LagAround(clipSound, copySound, static_cast<std::size_t>(at));
      EXPECT_LE(std::abs(lag), 12) << c.Name << " at sample " << at;
      EXPECT_GT(peak, 0.5) << c.Name << " at sample " << at;
    }
  }
}

}  // namespace
