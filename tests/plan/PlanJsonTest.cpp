// SPDX-License-Identifier: GPL-3.0-or-later
// What varnelo-cli says to the window: a plan of every shape written and
// read back, a line as the command line prints it read by its keys, and the
// progress lines both ways.
#include "plan/PlanJson.h"
#include "plan/ProgressLine.h"

#include "tests/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

// A plan whose numbers agree with one another: 2880000 frames at 48000 a second are 60 seconds,
// 12000 frames come off and leave 2868000, 12000 over 60 seconds gives the 200 edits a second, and
// 12000 / 48000 is the quarter second in ChangeSeconds. The other shapes start as copies of it, so
// a value changed here changes them too.
plan::TFilePlan Corrected() {
  plan::TFilePlan p;
  p.Source = QStringLiteral("take1.wav");
  p.Output = QStringLiteral("take1 (-250ms).wav");
  p.Rate = 48000;
  p.FramesBefore = 2880000;
  p.FramesAfter = 2868000;
  p.K = -12000;
  p.S = 239;
  p.EditsPerSecond = 200;
  p.ChangeSeconds = QStringLiteral("-1/4");
  // RIFF chunk ids are four characters long, so the space that ends "cue " belongs to the id and
  // has to survive the round trip.
  p.Chunks = {{QStringLiteral("bext"), QStringLiteral("rebuilt")}, {QStringLiteral("cue "), QStringLiteral("moved")}};
  return p;
}

// Fills a match with values that differ from field to field, so that two keys swapped in the
// writer or the reader show up: 5 windows used out of 6, for instance. OtherCamera and
// PassedOverFor keep their defaults; a caller that needs them sets them afterwards.
plan::TMatch Match(const char* clip, double offset) {
  plan::TMatch m;
  m.Reference = QString::fromUtf8(clip);
  m.OffsetSeconds = offset;
  m.DriftPpm = -1.25;
  m.WindowsUsed = 5;
  m.Windows = 6;
  m.Score = 31.5;
  m.TakeFromSeconds = 0;
  m.TakeToSeconds = 59.98;
  return m;
}

// One reference with a timecode and a lead-in; a day with another camera
// and a clip passed over; a take whose TimeReference stays and that needs
// no copy.
std::vector<std::pair<const char*, plan::TFilePlan>> EveryShape() {
  // The names are string literals, so the bare pointers stay good after the function returns.
  // Shapes are built one from another and copied in as they stand, so a later change to a source
  // plan does not reach a shape already stored.
  std::vector<std::pair<const char*, plan::TFilePlan>> shapes;
  shapes.emplace_back("Corrected", Corrected());

  plan::TFilePlan one = Corrected();
  one.Smooth = true;
  // Deliberately not the same number as the alignment's own offset below: the two share a field
  // name at different depths, and a reader that took one for the other would fail the comparison.
  one.OffsetSeconds = 2.499987;
  plan::TAlign a;
  // Seventeen significant digits, as many as a double can need to come back bit for bit; a writer
  // that rounded to fewer would lose the tail.
  a.OffsetSeconds = 2.4999871234567891;
  a.DriftPpm = 0.1;
  // One window used and one left out, so a flag that is dropped or fixed at one value is noticed.
  a.Windows = {{2, 2.49999, 312.25, true}, {30, 2.50001, 3.5, false}};
  a.ResidualFrames = 0.031;
  a.LeadInFrames = 1790;
  a.Reference = QStringLiteral("clip.mov");
  a.Matches = {Match("clip.mov", 2.4999871234567891)};
  one.Align = a;
  plan::TTimecode t;
  t.Reference = QStringLiteral("10:00:00:00");
  t.Rate = QStringLiteral("29.97");
  t.Copy = QStringLiteral("10:00:02:14.99");
  t.TimeReference = 1728119952;
  t.TakeWas = 12345;
  t.RecorderOffSeconds = -2.0400000375;
  one.Timecode = t;
  shapes.emplace_back("OneReferenceTimecodeLeadIn", one);

  plan::TFilePlan day = one;
  // Starts from the shape above, which has a lead-in, and takes it away: the field must read back
  // as absent and not as zero.
  day.Align->LeadInFrames.reset();
  day.Align->Reference = QStringLiteral("A/A001.mov");
  plan::TMatch other = Match("B/B001.mov", 1.5);
  other.OtherCamera = true;
  plan::TMatch passed = Match("A/A002.mov", 2.5);
  // Names the clip that was preferred, the same one the alignment has as its Reference.
  passed.PassedOverFor = QStringLiteral("A/A001.mov");
  day.Align->Matches = {Match("A/A001.mov", 2.4999871234567891), other, passed};
  // Scene and Take are set in this shape alone; in the others the comparison checks that they come
  // back at their defaults.
  day.Scene = QStringLiteral("12A");
  day.Take = QStringLiteral("3");
  shapes.emplace_back("DayOfSeveralClips", day);

  plan::TFilePlan kept = Corrected();
  // An empty Output stands for no copy being written, which is different from a copy with an empty
  // name.
  kept.Output.reset();
  kept.K = 0;
  // The frame counts are made equal to go with K = 0, while EditsPerSecond and ChangeSeconds keep
  // what Corrected gave them. The round trip has to return what was set, not work it out afresh.
  kept.FramesAfter = kept.FramesBefore;
  kept.Chunks.clear();
  // Holds nothing but the reason, yet the timecode must still be present after reading, with its
  // other fields at their defaults.
  plan::TTimecode unchanged;
  unchanged.Unchanged = QStringLiteral("no_start_timecode");
  kept.Timecode = unchanged;
  shapes.emplace_back("NoCopyAndTimecodeUnchanged", kept);
  return shapes;
}

// Compares field by field so that a failure names the field that was lost. A field added to the
// plan needs a line here, or the round trip will not notice it missing. The ASSERT macros return
// from this function only, which is why it returns void and why the caller goes on to the next
// shape.
void ExpectSame(const plan::TFilePlan& a, const plan::TFilePlan& b) {
  EXPECT_EQ(a.Source, b.Source);
  EXPECT_EQ(a.Output, b.Output);
  EXPECT_EQ(a.Rate, b.Rate);
  EXPECT_EQ(a.FramesBefore, b.FramesBefore);
  EXPECT_EQ(a.FramesAfter, b.FramesAfter);
  EXPECT_EQ(a.K, b.K);
  EXPECT_EQ(a.S, b.S);
  EXPECT_EQ(a.EditsPerSecond, b.EditsPerSecond);
  EXPECT_EQ(a.ChangeSeconds, b.ChangeSeconds);
  EXPECT_EQ(a.Smooth, b.Smooth);
  // Sizes must agree before the loop indexes both lists; with EXPECT the loop could run past the
  // end of b.
  ASSERT_EQ(a.Chunks.size(), b.Chunks.size());
  for (std::size_t i = 0; i < a.Chunks.size(); ++i) {
    EXPECT_EQ(a.Chunks[i].Id, b.Chunks[i].Id);
    EXPECT_EQ(a.Chunks[i].Action, b.Chunks[i].Action);
  }
  EXPECT_EQ(a.OffsetSeconds, b.OffsetSeconds);
  // Fatal because the block below tests only a and then dereferences b as well.
  ASSERT_EQ(a.Align.has_value(), b.Align.has_value());
  if (a.Align) {
    EXPECT_EQ(a.Align->OffsetSeconds, b.Align->OffsetSeconds);  // every digit of a double survives
    EXPECT_EQ(a.Align->DriftPpm, b.Align->DriftPpm);
    EXPECT_EQ(a.Align->ResidualFrames, b.Align->ResidualFrames);
    // Compares the optionals themselves: both empty counts as equal, while one empty and one zero
    // does not.
    EXPECT_EQ(a.Align->LeadInFrames, b.Align->LeadInFrames);
    EXPECT_EQ(a.Align->Reference, b.Align->Reference);
    ASSERT_EQ(a.Align->Windows.size(), b.Align->Windows.size());
    for (std::size_t i = 0; i < a.Align->Windows.size(); ++i) {
      EXPECT_EQ(a.Align->Windows[i].At, b.Align->Windows[i].At);
      EXPECT_EQ(a.Align->Windows[i].LagSeconds, b.Align->Windows[i].LagSeconds);
      EXPECT_EQ(a.Align->Windows[i].Score, b.Align->Windows[i].Score);
      EXPECT_EQ(a.Align->Windows[i].Used, b.Align->Windows[i].Used);
    }
    ASSERT_EQ(a.Align->Matches.size(), b.Align->Matches.size());
    for (std::size_t i = 0; i < a.Align->Matches.size(); ++i) {
      const plan::TMatch &x = a.Align->Matches[i], &y = b.Align->Matches[i];
      EXPECT_EQ(x.Reference, y.Reference);
      EXPECT_EQ(x.OffsetSeconds, y.OffsetSeconds);
      EXPECT_EQ(x.DriftPpm, y.DriftPpm);
      EXPECT_EQ(x.WindowsUsed, y.WindowsUsed);
      EXPECT_EQ(x.Windows, y.Windows);
      EXPECT_EQ(x.Score, y.Score);
      EXPECT_EQ(x.TakeFromSeconds, y.TakeFromSeconds);
      EXPECT_EQ(x.TakeToSeconds, y.TakeToSeconds);
      EXPECT_EQ(x.OtherCamera, y.OtherCamera);
      EXPECT_EQ(x.PassedOverFor, y.PassedOverFor);
    }
  }
  ASSERT_EQ(a.Timecode.has_value(), b.Timecode.has_value());
  if (a.Timecode) {
    EXPECT_EQ(a.Timecode->Reference, b.Timecode->Reference);
    EXPECT_EQ(a.Timecode->Rate, b.Timecode->Rate);
    EXPECT_EQ(a.Timecode->Copy, b.Timecode->Copy);
    EXPECT_EQ(a.Timecode->TimeReference, b.Timecode->TimeReference);
    EXPECT_EQ(a.Timecode->Unchanged, b.Timecode->Unchanged);
    EXPECT_EQ(a.Timecode->TakeWas, b.Timecode->TakeWas);
    EXPECT_EQ(a.Timecode->RecorderOffSeconds, b.Timecode->RecorderOffSeconds);
  }
  EXPECT_EQ(a.Scene, b.Scene);
  EXPECT_EQ(a.Take, b.Take);
}

TEST(PlanJsonTest, EveryShapeReadsBackAsWritten) {
  // The temporary vector lives as long as the loop does, so binding to its elements by reference
  // is sound.
  for (const auto& [name, written] : EveryShape()) {
    // Adds the shape's name to failures reported inside ExpectSame, whose own messages do not say
    // which plan was being compared.
    SCOPED_TRACE(name);
    const QByteArray line = plan::PlanLine(written);
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1) << "one line a file";
    const std::optional<plan::TFilePlan> read = plan::ReadPlanLine(line);
    ASSERT_TRUE(read.has_value()) << line.constData();
    ExpectSame(written, *read);
  }
}

// A line as varnelo-cli prints it, the keys spelled out: scripts read these
// names, so they never change.
TEST(PlanJsonTest, ALineIsReadByItsKeys) {
  // Adjacent raw strings join into a single line. It has no newline at its end, so the reader must
  // accept a line without one, unlike those PlanLine writes.
  const QByteArray line =
      R"({"K":0,"S":960000,"align":{"drift_ppm":-0.0006924313900036339,"lead_in_frames":1776,"matches":[{"drift_ppm":-0.0006924313900036339,)"
      R"("offset_seconds":2.317000001977041,"other_camera":false,"reference":"A001.mov","score":334.056578987271,"take_from_seconds":0,)"
      R"("take_to_seconds":20,"windows":3,"windows_used":3}],"offset_seconds":2.317000001977041,"reference":"A001.mov",)"
      R"("residual_frames":9.09047130903673e-05,"windows":[{"at":2,"lag_seconds":2.3170000015391023,"score":334.056578987271,"used":true}]},)"
      R"("change_seconds":"0","chunks":[{"action":"added","id":"bext"}],"edits_per_second":0,"frames_after":960000,"frames_before":960000,)"
      R"("offset_seconds":2.317,"output":"take (+0 frames).wav","placement":"even","rate":48000,"source":"take.wav",)"
      R"("timecode":{"copy":"10:00:02:07.93","rate":"25","reference":"10:00:00:00","time_reference":1728111216}})";
  const std::optional<plan::TFilePlan> p = plan::ReadPlanLine(line);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->Source, QStringLiteral("take.wav"));
  EXPECT_EQ(p->Output, QStringLiteral("take (+0 frames).wav"));
  EXPECT_EQ(p->FramesBefore, 960000);
  EXPECT_EQ(p->S, 960000);
  ASSERT_EQ(p->Chunks.size(), 1u);
  EXPECT_EQ(p->Chunks[0].Action, QStringLiteral("added"));
  ASSERT_TRUE(p->Align.has_value());
  // The alignment's own offset, 2.317000001977041, and not the 2.317 that stands under the same
  // key at the top level.
  EXPECT_EQ(p->Align->OffsetSeconds, 2.317000001977041);
  EXPECT_EQ(p->Align->LeadInFrames, 1776);
  EXPECT_EQ(p->Align->Reference, QStringLiteral("A001.mov"));
  ASSERT_EQ(p->Align->Matches.size(), 1u);
  EXPECT_EQ(p->Align->Matches[0].TakeToSeconds, 20);
  ASSERT_EQ(p->Align->Windows.size(), 1u);
  EXPECT_TRUE(p->Align->Windows[0].Used);
  ASSERT_TRUE(p->Timecode.has_value());
  EXPECT_EQ(p->Timecode->Copy, QStringLiteral("10:00:02:07.93"));
  // The numbers in the line fit together: ten hours plus 2.317 seconds is 36002.317 seconds, and
  // times 48000 that is 1728111216. At 25 frames a second the last 0.317 seconds are 7.925 frames,
  // printed in the copy's timecode as 07.93.
  EXPECT_EQ(p->Timecode->TimeReference, 1728111216);
  // The line has no key called smooth; it is the placement "even" that has to give false here.
  EXPECT_FALSE(p->Smooth);
}

// The day's last line: read as the day's, never as a file's, so a reader
// of the files' lines passes over it.
TEST(PlanJsonTest, TheDaysLineReadsBackAndIsNoFilesLine) {
  plan::TDayPlan day;
  day.Cameras = {{QStringLiteral("cameraA/"), -2.040000037, 0.0011, 4}, {QStringLiteral("B001.mov"), 0.5, 0, 1}};
  const QByteArray line = plan::DayLine(day);
  // Fixes the outer key, and also that "camera" comes first within an entry, so a change of key
  // order fails here.
  EXPECT_TRUE(line.startsWith(R"({"day":{"cameras":[{"camera":"cameraA/",)")) << line.constData();
  const std::optional<plan::TDayPlan> read = plan::ReadDayLine(line);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->Cameras.size(), 2u);
  EXPECT_EQ(read->Cameras[0].Camera, QStringLiteral("cameraA/"));
  EXPECT_EQ(read->Cameras[0].RecorderOffSeconds, -2.040000037);
  EXPECT_EQ(read->Cameras[0].SpreadSeconds, 0.0011);
  EXPECT_EQ(read->Cameras[1].Takes, 1);
  EXPECT_FALSE(plan::ReadPlanLine(line).has_value());
  // Joining the lines works because PlanLine ends its output with a newline. The same plan twice
  // counts as two files: equal lines are not merged.
  const std::vector<plan::TFilePlan> files = plan::ReadPlanLines(plan::PlanLine(Corrected()) + plan::PlanLine(Corrected()) + line);
  EXPECT_EQ(files.size(), 2u);
  EXPECT_FALSE(plan::ReadDayLine(plan::PlanLine(Corrected())).has_value());
}

// A day's --plan as a whole: each kind of line to its own list, in the
// order printed, and none of them taken for another kind.
TEST(PlanJsonTest, ADaysLinesAreReadEachByItsKind) {
  // A take that failed although its header was read: rate, frames and time are known. Take is left
  // unset on purpose and checked below as an empty string.
  plan::TFailedPlan wild;
  wild.Source = QStringLiteral("takes/wild.wav");
  wild.Reason = QStringLiteral("どの参照とも共通の音がありません");
  wild.Rate = 48000;
  wild.Frames = 315840;
  wild.TimeReference = 1762560000;
  wild.Scene = QStringLiteral("7");
  plan::TFailedPlan unreadable;
  unreadable.Source = QStringLiteral("takes/bad.wav");
  unreadable.Reason = QStringLiteral("not a wave file");
  plan::TClipPlan a001{QStringLiteral("A/A001.mov"), 0, QStringLiteral("A"), 36000.72, 9.4, QStringLiteral("matched"), {}};
  // Has no start time, which must stay distinct from a start of zero when read back.
  plan::TClipPlan notes{QStringLiteral("A/notes.txt"), 0, QStringLiteral("A"), std::nullopt, 0,
                        QStringLiteral("passed_over"), QStringLiteral("no sound")};
  plan::TMuxPlan mux;
  mux.File = QStringLiteral("out/A001.mov");
  mux.Clip = QStringLiteral("A/A001.mov");
  plan::TDayPlan dayLine;
  dayLine.Cameras = {{QStringLiteral("A"), 0.25, 0, 2}};
  // Seven lines of five kinds, with the mux line ahead of the clips, so sorting them has to go by
  // the key of the line and not by its position.
  const QByteArray out = plan::PlanLine(Corrected()) + plan::FailedLine(wild) + plan::FailedLine(unreadable) +
                         plan::MuxLine(mux) + plan::ClipLine(a001) + plan::ClipLine(notes) + plan::DayLine(dayLine);
  EXPECT_TRUE(plan::FailedLine(wild).startsWith(R"({"failed":{)"));
  EXPECT_TRUE(plan::ClipLine(a001).startsWith(R"({"clip":{)"));

  const plan::TDayReading day = plan::ReadDay(out);
  ASSERT_EQ(day.Files.size(), 1u);
  ExpectSame(day.Files[0], Corrected());
  ASSERT_EQ(day.Failed.size(), 2u);
  EXPECT_EQ(day.Failed[0].Source, wild.Source);
  EXPECT_EQ(day.Failed[0].Reason, wild.Reason);
  EXPECT_EQ(day.Failed[0].Rate, 48000);
  EXPECT_EQ(day.Failed[0].Frames, 315840);
  EXPECT_EQ(day.Failed[0].TimeReference, 1762560000);
  EXPECT_EQ(day.Failed[0].Scene, QStringLiteral("7"));
  EXPECT_EQ(day.Failed[0].Take, QString());
  EXPECT_FALSE(day.Failed[1].Rate || day.Failed[1].Frames || day.Failed[1].TimeReference) << "its header was never read";
  ASSERT_EQ(day.Clips.size(), 2u);
  EXPECT_EQ(day.Clips[0].File, a001.File);
  EXPECT_EQ(day.Clips[0].StartSeconds, 36000.72);
  EXPECT_EQ(day.Clips[0].Seconds, 9.4);
  EXPECT_EQ(day.Clips[0].State, QStringLiteral("matched"));
  EXPECT_EQ(day.Clips[1].CameraName, QStringLiteral("A"));
  EXPECT_FALSE(day.Clips[1].StartSeconds.has_value());
  EXPECT_EQ(day.Clips[1].Reason, QStringLiteral("no sound"));
  ASSERT_EQ(day.Mux.size(), 1u);
  EXPECT_EQ(day.Mux[0].Clip, mux.Clip);
  ASSERT_TRUE(day.Day.has_value());
  EXPECT_EQ(day.Day->Cameras.size(), 1u);
  EXPECT_EQ(plan::ReadPlanLines(out).size(), 1u) << "no other line is a file's";
}

TEST(PlanJsonTest, WhatIsNoPlanIsNotRead) {
  // The last text has a plan's key but lacks its closing brace, so a line cut short is refused
  // whole and not read as far as it goes.
  for (const char* line : {"", "not json", "[1, 2]", R"({"day": {}})", R"({"source": "a.wav")"})
    EXPECT_FALSE(plan::ReadPlanLine(line).has_value()) << line;
}

// Name becomes part of the test's name through the lambda given to the instantiation, so it has to
// be unique and made of letters, digits or underscores.
struct TProgressCase {
  const char* Name;
  QString File, Word;
  int Percent;
};

class ProgressLineTest : public testing::TestWithParam<TProgressCase> {};

TEST_P(ProgressLineTest, ReadsBackAsWritten) {
  const TProgressCase& c = GetParam();
  // Written and read in one step. The comparison covers the word and the percentage; the file name
  // is there to show that its spaces and colons do not disturb them.
  const std::optional<plan::TProgress> read = plan::ReadProgressLine(plan::ProgressLine(c.File, c.Word, c.Percent));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->Word, c.Word);
  EXPECT_EQ(read->Percent, c.Percent);
}

// Covers both ends of the range, 0 and 100, a line with no word, a word outside ASCII, and a file
// name that itself contains the colon and space used as a separator.
INSTANTIATE_TEST_SUITE_P(Table, ProgressLineTest,
                         testing::Values(TProgressCase{"Measuring", QStringLiteral("take1.wav"), QStringLiteral("照合中"), 37},
                                         TProgressCase{"Copying", QStringLiteral("take1.wav"), QString(), 100},
                                         TProgressCase{"NameWithSpacesAndColons", QStringLiteral("day 1: A/t 2.wav"),
                                                       QStringLiteral("Measuring"), 0}),
                         [](const testing::TestParamInfo<TProgressCase>& info) { return info.param.Name; });

// A plain test can share the suite's name because the table's cases are registered with the prefix
// Table/.
TEST(ProgressLineTest, MessagesAreNoProgress) {
  // Near misses: the first differs from a progress line by the program's own name in front, the
  // third lacks the number, the fourth the file, and the last the space after the colon.
  for (const char* line : {"varnelo-cli: take.wav: 50%", "take.wav: already of the target length", "take.wav: %", "50%",
                           "take.wav:50%"})
    EXPECT_FALSE(plan::ReadProgressLine(QString::fromUtf8(line)).has_value()) << line;
}

}  // namespace
