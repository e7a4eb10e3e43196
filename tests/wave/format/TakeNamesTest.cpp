// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's names of a take, from iXML as field recorders write it.
#include "wave/format/TakeNames.h"

#include "tests/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

wave::TWaveInfo WithIxml(const std::string& xml) {
  wave::TWaveInfo info;
  info.Ixml = std::vector<std::uint8_t>(xml.begin(), xml.end());
  return info;
}

struct TNamesCase {
  const char* Name;
  std::string Xml;
  QString Label, Note;
  bool Circled;
  QStringList Tracks;
};

class TakeNamesTest : public testing::TestWithParam<TNamesCase> {};

TEST_P(TakeNamesTest, ReadsWhatTheRecorderWrote) {
  const TNamesCase& c = GetParam();
  const std::optional<wave::TTakeNames> names = wave::ReadTakeNames(WithIxml(c.Xml));
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->Label(), c.Label);
  EXPECT_EQ(names->Note, c.Note);
  EXPECT_EQ(names->Circled, c.Circled);
  EXPECT_EQ(names->Tracks, c.Tracks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TakeNamesTest,
    testing::Values(
        // A poly take, its tracks listed out of order, the document padded
        // with NULs as recorders leave room for later edits.
        TNamesCase{"PolyCircled",
                   std::string("<?xml version=\"1.0\"?><BWFXML><IXML_VERSION>2.1</IXML_VERSION><PROJECT>Day 4</PROJECT>"
                               "<SCENE>12A</SCENE><TAKE>3</TAKE><NOTE>plane at the end</NOTE><CIRCLED>TRUE</CIRCLED>"
                               "<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>"
                               "<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>Lav 1</NAME></TRACK>"
                               "<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Boom</NAME></TRACK>"
                               "</TRACK_LIST></BWFXML>") +
                       std::string(40, '\0'),
                   "12A/3", "plane at the end", true, {"Boom", "Lav 1"}},
        TNamesCase{"NotCircledNoTracks", "<BWFXML><SCENE>4</SCENE><TAKE>12</TAKE><CIRCLED>FALSE</CIRCLED></BWFXML>", "4/12", "",
                   false, {}},
        // Without a take there is no label (the file's name stands instead).
        TNamesCase{"SceneOnly", "<BWFXML><SCENE>7</SCENE><TRACK_LIST><TRACK><NAME>Mix</NAME></TRACK></TRACK_LIST></BWFXML>", "", "",
                   false, {"Mix"}},
        // A nested element of another name is not the take's.
        TNamesCase{"NestedNamesAreNotTheTakes",
                   "<BWFXML><SCENE>1</SCENE><TAKE>2</TAKE><USER><TAKE>99</TAKE></USER><BEXT><BWF_DESCRIPTION>x</BWF_DESCRIPTION></BEXT></BWFXML>",
                   "1/2", "", false, {}}),
    [](const testing::TestParamInfo<TNamesCase>& info) { return info.param.Name; });

TEST(TakeNamesTest, NoNamesWithoutAnIxmlDocument) {
  EXPECT_FALSE(wave::ReadTakeNames(wave::TWaveInfo{}).has_value());
  EXPECT_FALSE(wave::ReadTakeNames(WithIxml("<BWFXML><SCENE>1</SCENE>")).has_value()) << "cut off";
}

}  // namespace
