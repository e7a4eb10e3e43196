// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PathParts.h"

#include <QDir>
#include <QFileInfo>

#include "tests/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
  friend std::ostream& operator<<(std::ostream& os, const PathCase& c) { return os << c.name; }
  const char* name;
  const char16_t* path;
  const char16_t* folder;
  const char16_t* fileName;
  const char16_t* extension;
  const char16_t* withoutExtension;
};

class PathPartsTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathPartsTest, SplitsAtTheLastSeparatorAndDot) {
  const PathCase& c = GetParam();
  const QString path = QString::fromUtf16(c.path);
  EXPECT_EQ(platform::ExtractFilePath(path), QString::fromUtf16(c.folder));
  EXPECT_EQ(platform::ExtractFileName(path), QString::fromUtf16(c.fileName));
  EXPECT_EQ(platform::ExtractFileExt(path), QString::fromUtf16(c.extension));
  EXPECT_EQ(platform::RemoveFileExt(path), QString::fromUtf16(c.withoutExtension));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathPartsTest,
    testing::Values(
        PathCase{"Full", u"/snd/take1.wav", u"/snd/", u"take1.wav", u".wav", u"/snd/take1"},
        PathCase{"TwoDots", u"/in/a.b.wav", u"/in/", u"a.b.wav", u".wav", u"/in/a.b"},
        PathCase{"CapitalExtension", u"/in/A.WAV", u"/in/", u"A.WAV", u".WAV", u"/in/A"},
        PathCase{"DotInFolderOnly", u"/in.d/take", u"/in.d/", u"take", u"", u"/in.d/take"},
        PathCase{"NoFolder", u"take1.wav", u"", u"take1.wav", u".wav", u"take1"},
        PathCase{"Root", u"/", u"/", u"", u"", u"/"},
        PathCase{"Empty", u"", u"", u"", u"", u""},
        PathCase{"BackslashIsNoSeparator", u"/x/c:\\snd\\a.wav", u"/x/", u"c:\\snd\\a.wav",
                 u".wav", u"/x/c:\\snd\\a"},
        PathCase{"Japanese", u"/音声/テイク1.wav", u"/音声/", u"テイク1.wav", u".wav",
                 u"/音声/テイク1"}),
    [](const testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// The folder of this test program, as the system knows it: the program's
// own file stands in it.
TEST(ProgramFolderTest, HoldsTheRunningProgram) {
  const platform::TPath folder = platform::ProgramFolder();
  ASSERT_TRUE(folder.Bytes().startsWith('/') && folder.Bytes().endsWith('/')) << folder.Bytes().constData();
  EXPECT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(folder.Bytes() + "platform_tests")));
}

// A name from the root, by the name alone: relative names joined to the
// working folder, "." and doubled separators dropped, ".." taking away the
// part before it (never past the root); bytes that are not UTF-8 kept.
TEST(AbsolutePathTest, JoinsAndTidiesByTheNameAlone) {
  const QByteArray here = QDir::currentPath().toLocal8Bit();
  struct TCase {
    QByteArray Given, Expected;
  };
  for (const TCase& c : {TCase{"/snd/take1.wav", "/snd/take1.wav"}, TCase{"take1.wav", here + "/take1.wav"},
                         TCase{"./out//a.wav", here + "/out/a.wav"}, TCase{"/a/b/../c/./d.wav", "/a/c/d.wav"},
                         TCase{"/../../x.wav", "/x.wav"}, TCase{"/in/\xe9t\xe9.wav", "/in/\xe9t\xe9.wav"}})
    EXPECT_EQ(platform::AbsolutePath(platform::TPath::FromBytes(c.Given)).Bytes(), c.Expected) << c.Given.constData();
}

}  // namespace
