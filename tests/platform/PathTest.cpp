// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Path.h"
#include "platform/PathParts.h"

#include "tests/QStringPrinter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using platform::TPath;

struct DisplayCase {
  friend std::ostream& operator<<(std::ostream& os, const DisplayCase& c) { return os << c.name; }
  const char* name;
  // Kept as raw bytes, since several cases are not valid UTF-8 and could not be held in a QString
  // without loss.
  QByteArray bytes;
  const char16_t* shown;
};

class DisplayTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTest, ShowsEveryByteReadably) {
  EXPECT_EQ(TPath::FromBytes(GetParam().bytes).Display(), QString::fromUtf16(GetParam().shown));
}

// Valid UTF-8 is shown as its characters; a byte that belongs to no valid sequence becomes \x and
// two capital hex digits, each byte by itself. Overlong forms, surrogates and values past U+10FFFF
// count as invalid too. The "ByteFF" literal is split because a hex escape would otherwise take
// the b as a further digit.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayTest,
    testing::Values(DisplayCase{"Ascii", "/snd/take1.wav", u"/snd/take1.wav"},
                    DisplayCase{"Japanese", "/\xe9\x9f\xb3/\xe3\x83\x86.wav", u"/音/テ.wav"},
                    DisplayCase{"Latin1E9", "caf\xe9.wav", u"caf\\xE9.wav"},
                    DisplayCase{"ByteFF", "a\xff" "b", u"a\\xFFb"},
                    DisplayCase{"OverlongSlash", "a\xc0\xaf", u"a\\xC0\\xAF"},
                    DisplayCase{"Surrogate", "\xed\xa0\x80", u"\\xED\\xA0\\x80"},
                    DisplayCase{"CutShortAtTheEnd", "x\xe3\x83", u"x\\xE3\\x83"},
                    DisplayCase{"PastU10FFFF", "\xf4\x90\x80\x80", u"\\xF4\\x90\\x80\\x80"}),
    [](const testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

// The name is cut at the last dot only, so ".take" stays, and the byte E9 must survive every cut.
// A trailing delimiter is added only where there is none, and an empty path stays empty: adding
// one would turn it into the root.
TEST(PathTest, PartsKeepTheBytes) {
  const TPath p = TPath::FromBytes("/in/caf\xe9.take.wav");
  EXPECT_EQ(platform::ExtractFilePath(p), TPath::FromBytes("/in/"));
  EXPECT_EQ(platform::RemoveFileExt(platform::ExtractFileName(p)), TPath::FromBytes("caf\xe9.take"));
  EXPECT_EQ(platform::ExtractFileExt(p), TPath::FromBytes(".wav"));
  EXPECT_EQ(platform::IncludeTrailingDelimiter(TPath::FromBytes("/x")), TPath::FromBytes("/x/"));
  EXPECT_EQ(platform::IncludeTrailingDelimiter(TPath::FromBytes("/")), TPath::FromBytes("/"));
  EXPECT_EQ(platform::IncludeTrailingDelimiter(TPath()), TPath());
}

// ASSERT needs a function that returns void, and on failure it leaves only this function, not the
// calling test.
void Touch(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0) << path.constData();
  ::close(fd);
}

// Qt shows an undecodable byte as U+FFFD; the name Qt gives is looked up
// again in its folder.
TEST(PathTest, NameFromQtIsFoundAgainInItsFolder) {
  QTemporaryDir dir;
  // The folder's own name holds an undecodable byte as well, so the search must recover each part
  // of the path and not only the last.
  const QByteArray folder = dir.path().toUtf8() + "/d\xff";
  ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
  Touch(folder + "/caf\xe9.wav");
  const QString shown = QString::fromUtf8(folder + "/caf\xe9.wav");
  // Makes sure that the bytes really were lost in the conversion; otherwise the comparison below
  // would prove nothing.
  ASSERT_TRUE(shown.contains(QChar::ReplacementCharacter));
  EXPECT_EQ(TPath::FromQt(shown), TPath::FromBytes(folder + "/caf\xe9.wav"));
  EXPECT_EQ(TPath::FromQt(dir.path() + QStringLiteral("/テイク.wav")), TPath(dir.path() + QStringLiteral("/テイク.wav")));
}

// Both names turn into the same text, with U+FFFD in place of the last letter of the stem. With
// two files that fit, picking either could open the wrong one, so the result must equal neither.
TEST(PathTest, AmbiguousNameFromQtIsNotGuessed) {
  QTemporaryDir dir;
  const QByteArray folder = dir.path().toUtf8();
  Touch(folder + "/caf\xe9.wav");
  Touch(folder + "/caf\xe8.wav");
  const TPath got = TPath::FromQt(QString::fromUtf8(folder + "/caf\xe9.wav"));
  EXPECT_NE(got, TPath::FromBytes(folder + "/caf\xe9.wav"));
  EXPECT_NE(got, TPath::FromBytes(folder + "/caf\xe8.wav"));
}

}  // namespace
