// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "tests/WaveFixture.h"
#include "wave/format/FormatErrors.h"
#include "wave/format/WaveReader.h"

#include <QFile>
#include <QTemporaryDir>

#include "tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testing_support::Bytes;
using testing_support::TChunk;
using testing_support::TWaveFixture;
using testing_support::WriteFile;
using wave::ReadWaveInfo;

// The tag search reads blocks of 4 KiB, doubling up to 1 MiB; these are the
// ends of its first block and of its first 1 MiB block, counted from where
// the search starts.
constexpr std::size_t kFirstBlockEnd = 4096;
// The blocks run 4 KiB, 8 KiB and so on to 512 KiB, then 1 MiB. In units of 4096 that is 1 + 2 + 4
// + ... + 256 = 511, so the first 1 MiB block ends 2,093,056 bytes after the search's start.
constexpr std::size_t kFirstLargeBlockEnd = 4096 * 511;
constexpr std::size_t kBlock = std::size_t{1} << 20;

// A "data" tag that straddles the end of the data search's block `blockEnd`.
Bytes DataStraddling(std::size_t blockEnd) {
  // With the usual 16-byte format block the tag after it stands at 36. The filler chunk takes 8
  // bytes of header and `blockEnd` - 10 of payload, so "data" begins at 36 + `blockEnd` - 2: "da"
  // is the block's last two bytes and "ta" the first two of the next. For 4096 the tag is at 4130.
  // `blockEnd` must be at least 10, or the unsigned size wraps, and even, or a pad byte shifts the
  // tag.
  TWaveFixture w;
  w.BeforeData = {{"JUNK", Bytes(blockEnd - 8 - 2, 0)}};
  w.Data = Bytes(400, 0x5A);
  return w.Build();
}

// The name is fixed, so a second call with the same directory replaces the first file.
// QTemporaryDir deletes its contents when destroyed, so the caller has to keep `dir` alive as long
// as the path is read.
QString WriteTemp(const QTemporaryDir& dir, const Bytes& bytes) {
  const QString path = dir.filePath(QStringLiteral("in.wav"));
  WriteFile(path, bytes);
  return path;
}

// One file and what the reader must report for it. The stream operator makes a failure print the
// case's name instead of the bytes of the struct.
struct LoadCase {
  friend std::ostream& operator<<(std::ostream& os, const LoadCase& c) { return os << c.name; }
  // It also becomes part of the test's name, so it has to be unique within the table and made of
  // characters GoogleTest accepts there, without spaces or dashes.
  const char* name;
  // A function and not the bytes themselves, so that a file is built when its test runs; one case
  // alone takes 50 MiB.
  std::function<Bytes()> file;
  // Both offsets count from the start of the file to the tag's first letter, not to the payload 8
  // bytes later.
  std::int64_t fmtAt;
  std::int64_t dataAt;
  std::uint32_t fmtSize;
  std::uint16_t formatTag;
  // The size the reader settles on, which differs from the stated one where the file holds less.
  std::uint32_t dataSize;
  std::uint16_t subFormatTag = 0;
};

// The plain layout the other cases vary: "fmt " at 12, its 16 bytes from 20, "data" at 36 and 400
// bytes of sound from 44. The sound is one repeated byte that occurs in neither tag, so it cannot
// be mistaken for one.
Bytes Canonical() {
  TWaveFixture w;
  w.Data = Bytes(400, 0x5A);
  return w.Build();
}

// The extension lengthens the format block past its 16 basic bytes and pushes the data tag back by
// as much: 2 gives a block of 18 and "data" at 38, 24 gives 40 and "data" at 60.
Bytes WithFmtExtension(std::size_t bytes) {
  TWaveFixture w;
  w.FmtExtension = Bytes(bytes, 0);
  w.Data = Bytes(400, 0x5A);
  return w.Build();
}

// The real format of such a file stands in the extension. The reader is expected to leave 0xFFFE
// in FormatTag and to report `subFormat` apart from it, in SubFormatTag.
Bytes Extensible(std::uint32_t subFormat) {
  TWaveFixture w;
  w.FormatTag = 0xFFFE;
  w.FmtExtension = testing_support::ExtensibleExtension(subFormat);
  w.Data = Bytes(400, 0x5A);
  return w.Build();
}

// The canonical file in another form of the structure.
Bytes InForm(const char* form) {
  // The form decides the offsets too: RF64 and BW64 carry a ds64 chunk of 8 + 28 bytes before the
  // format, which moves "fmt " from 12 to 48 and "data" from 36 to 72. RIFX keeps the places and
  // turns the byte order of the numbers.
  TWaveFixture w;
  w.Form = form;
  w.Data = Bytes(400, 0x5A);
  return w.Build();
}

// The table below runs under the suite name Table/LoadTest, while the plain TEST(LoadTest, ...)
// cases further down do not use this class and have no parameter.
class LoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, FindsTheTagsAndFields) {
  const LoadCase& c = GetParam();
  QTemporaryDir dir;
  const wave::TWaveInfo info = ReadWaveInfo(WriteTemp(dir, c.file()));
  EXPECT_EQ(info.FmtTagOffset, c.fmtAt);
  EXPECT_EQ(info.DataTagOffset, c.dataAt);
  EXPECT_EQ(info.Header.FmtSize, c.fmtSize);
  EXPECT_EQ(info.Header.FormatTag, c.formatTag);
  EXPECT_EQ(info.Header.DataSize, c.dataSize);
  EXPECT_EQ(info.SubFormatTag, c.subFormatTag);
}

// Expected offsets follow from the chunks before them: each takes 8 bytes for tag and size plus
// its payload, and one pad byte more if the payload is odd. A case that leaves out the last value
// expects a SubFormatTag of 0.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadTest,
    testing::Values(
        LoadCase{"Canonical", Canonical, 12, 36, 16, 1, 400},
        LoadCase{"FmtBlockOf18Bytes", [] { return WithFmtExtension(2); }, 12, 38, 18, 1, 400},
        LoadCase{"FmtBlockOf40Bytes", [] { return WithFmtExtension(24); }, 12, 60, 40, 1, 400},
        LoadCase{"ListChunkBeforeData",
                 [] {
                   TWaveFixture w;
                   // 36 + 8 + 26 puts the data tag at 70.
                   w.BeforeData = {{"LIST", Bytes(26, 'i')}};
                   w.Data = Bytes(400, 0x5A);
                   return w.Build();
                 },
                 12, 70, 16, 1, 400},
        LoadCase{"DataTextInsideAnEarlierChunk",
                 // "data" within a LIST chunk's text is passed over with the
                 // chunk: the walk finds the real data chunk behind it.
                 [] {
                   TWaveFixture w;
                   // The text at 45 looks like a whole chunk header, "data" with a size of 8, so a
                   // bare text search would stop there. The payload is 11 bytes and padded to 12,
                   // which puts the real tag at 36 + 8 + 12 = 56.
                   w.BeforeData = {{"LIST", {'x', 'd', 'a', 't', 'a', 8, 0, 0, 0, 1, 2}}};
                   w.Data = Bytes(400, 0x5A);
                   return w.Build();
                 },
                 12, 56, 16, 1, 400},
        LoadCase{"DataTextInAnInfoComment",
                 // As ffmpeg writes it: a LIST/INFO comment whose text holds "data".
                 [] {
                   TWaveFixture w;
                   // The lengths are given because the zero bytes of the size field would end a
                   // plain C string. The pieces make 8 + 4 + 15 = 27 bytes, an odd number, so the
                   // chunk's body takes 28 in the file.
                   const std::string list = std::string("INFOICMT", 8) + std::string("\x10\0\0\0", 4) +
                                            "edited metadata";
                   w.BeforeData = {{"LIST", Bytes(list.begin(), list.end())}};
                   w.Data = Bytes(400, 0x5A);
                   return w.Build();
                 },
                 12, 36 + 8 + 28, 16, 1, 400},
        LoadCase{"RecorderChunksBeforeFmt",
                 // bext and an odd-sized iXML, whose text names "data", before the format.
                 [] {
                   TWaveFixture w;
                   // The last "x" makes the length odd, so that the walk to "fmt " fails unless it
                   // steps over the pad byte: 8 + 47 + 1 = 56.
                   const std::string xml = "<BWFXML><TRACK_LIST>data</TRACK_LIST></BWFXML>x";  // 47 bytes
                   w.BeforeFmt = {{"bext", Bytes(602, 0)}, {"iXML", Bytes(xml.begin(), xml.end())}};
                   w.Data = Bytes(400, 0x5A);
                   return w.Build();
                 },
                 12 + 610 + 56, 12 + 610 + 56 + 24, 16, 1, 400},
        LoadCase{"BigEndianRifx", [] { return InForm("RIFX"); }, 12, 36, 16, 1, 400},
        LoadCase{"Rf64SizesInDs64", [] { return InForm("RF64"); }, 48, 72, 16, 1, 400},
        LoadCase{"Bw64SizesInDs64", [] { return InForm("BW64"); }, 48, 72, 16, 1, 400},
        LoadCase{"DataTagStraddlingTheFirstBlock", [] { return DataStraddling(kFirstBlockEnd); }, 12,
                 36 + static_cast<std::int64_t>(kFirstBlockEnd) - 2, 16, 1, 400},
        LoadCase{"DataTagStraddlingALargeBlock", [] { return DataStraddling(kFirstLargeBlockEnd); },
                 12, 36 + static_cast<std::int64_t>(kFirstLargeBlockEnd) - 2, 16, 1, 400},
        LoadCase{"DataTagBehindALargeChunk",
                 [] {
                   TWaveFixture w;
                   // The filler is the first letter of "data", so every byte of it could begin a
                   // match. The chunk also spans many blocks of the largest size.
                   w.BeforeData = {{"JUNK", Bytes(50 << 20, 'd')}};
                   w.Data = Bytes(400, 0x5A);
                   return w.Build();
                 },
                 12, 36 + 8 + (50 << 20), 16, 1, 400},
        LoadCase{"ExtensiblePcmKeepsItsTag", [] { return Extensible(1); }, 12, 60, 40, 0xFFFE,
                 400, 1},
        LoadCase{"ExtensibleFloat", [] { return Extensible(3); }, 12, 60, 40, 0xFFFE, 400, 3},
        LoadCase{"ExtensibleOtherSubformat", [] { return Extensible(0x92); }, 12, 60, 40, 0xFFFE,
                 400, 0x92},
        LoadCase{"ExtensibleTagWithBasicBlock",
                 [] {
                   TWaveFixture w;
                   // The tag promises an extension, but the block has just the 16 basic bytes.
                   // There is no subformat to read, and it must come back as 0 and not as bytes of
                   // the next chunk.
                   w.FormatTag = 0xFFFE;
                   w.Data = Bytes(400, 0x5A);
                   return w.Build();
                 },
                 12, 36, 16, 0xFFFE, 400, 0},
        LoadCase{"TruncatedDataIsClamped",
                 [] {
                   TWaveFixture w;
                   w.Data = Bytes(400, 0x5A);
                   // The file ends 400 bytes after the data header, so those 400 count and not the
                   // stated 10000.
                   w.StatedDataSize = 10000;
                   return w.Build();
                 },
                 12, 36, 16, 1, 400},
        LoadCase{"UnfinishedRecordingSize",
                 [] {
                   TWaveFixture w;
                   w.Data = Bytes(400, 0x5A);
                   // The largest 32-bit value stands for a size that was not filled in; the data
                   // then runs to the end of the file. The result equals the clamped case, but
                   // RepairTest tells the two apart.
                   w.StatedDataSize = 0xFFFFFFFF;
                   return w.Build();
                 },
                 12, 36, 16, 1, 400},
        LoadCase{"ChunkAfterDataIsNotData",
                 [] {
                   TWaveFixture w;
                   w.Data = Bytes(400, 0x5A);
                   // The sound must end at its stated 400 bytes although the file goes on behind
                   // it.
                   w.AfterData = {{"LIST", Bytes(30, 'i')}};
                   return w.Build();
                 },
                 12, 36, 16, 1, 400},
        LoadCase{"DataTagWithoutSize",
                 [] {
                   Bytes b = Canonical();
                   // Offset 40 is just behind the tag's four letters, so its size field is gone.
                   // The file still loads, with a data size of 0.
                   b.resize(40);
                   return b;
                 },
                 12, 36, 16, 1, 0}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// Each byte of the fields has its own value, 01 to 10 in hex, so that a swapped byte order or a
// field read from the wrong place shows up. The values do not fit together as a format, which
// proves that they are passed on as they stand.
TEST(LoadTest, ReadsEveryFormatFieldLittleEndian) {
  TWaveFixture w;
  w.FormatTag = 0x0102;
  w.Channels = 0x0304;
  w.SampleRate = 0x05060708;
  w.ByteRate = 0x090A0B0C;
  w.BlockAlign = 0x0D0E;
  w.BitsPerSample = 0x0F10;
  w.Data = Bytes(8, 0);
  QTemporaryDir dir;
  const wave::TWaveHeader h = ReadWaveInfo(WriteTemp(dir, w.Build())).Header;
  EXPECT_EQ(h.FormatTag, 0x0102);
  EXPECT_EQ(h.Channels, 0x0304);
  EXPECT_EQ(h.SampleRate, 0x05060708u);
  EXPECT_EQ(h.ByteRate, 0x090A0B0Cu);
  EXPECT_EQ(h.BlockAlign, 0x0D0E);
  EXPECT_EQ(h.BitsPerSample, 0x0F10);
  EXPECT_EQ(h.DataTag, wave::kDataTag);
  // Only the format chunk's numbers and the data tag and size are taken.
  EXPECT_EQ(h.RiffTag, wave::TTag{});
  EXPECT_EQ(h.RiffSize, 0u);
  EXPECT_EQ(h.WaveTag, wave::TTag{});
  EXPECT_EQ(h.FmtTag, wave::TTag{});
}

TEST(LoadTest, FormatBlockCutShortReadsAsZero) {
  // "fmt " near the end of the file: the fields it does not supply are zero,
  // and a "data" tag before it, at or after offset 36, is still found.
  Bytes b(36, 0);
  // Behind the 36 zero bytes "data" lies at 36 and "fmt " at 40. The block's size of 16 is at 44
  // and its format tag 1 at 48, and the file ends at 50, before the channel count. With no RIFF
  // header to start a walk from, both tags have to be found by search, here in reverse order.
  const Bytes tail{'d', 'a', 't', 'a', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0};
  b.insert(b.end(), tail.begin(), tail.end());
  QTemporaryDir dir;
  const wave::TWaveInfo info = ReadWaveInfo(WriteTemp(dir, b));
  EXPECT_EQ(info.FmtTagOffset, 40);
  EXPECT_EQ(info.DataTagOffset, 36);
  EXPECT_EQ(info.Header.FmtSize, 16u);
  EXPECT_EQ(info.Header.FormatTag, 1);
  EXPECT_EQ(info.Header.Channels, 0);
  EXPECT_EQ(info.Header.SampleRate, 0u);
}

// ---- What the reader mended, said ---------------------------------------------

struct RepairCase {
  friend std::ostream& operator<<(std::ostream& os, const RepairCase& c) { return os << c.name; }
  const char* name;
  std::function<Bytes()> file;
  // The complete list in the order the reader notes it; empty means that nothing may be noted.
  std::vector<wave::TRepair> repairs;
};

// The canonical file with `change` made to its fixture.
Bytes CanonicalWith(const std::function<void(TWaveFixture&)>& change) {
  // `change` runs after the sound is set and before the bytes are built, so it can override any
  // field, the sound included.
  TWaveFixture w;
  w.Data = Bytes(400, 0x5A);
  change(w);
  return w.Build();
}

class RepairTest : public testing::TestWithParam<RepairCase> {};

TEST_P(RepairTest, EachMendedFaultIsNoted) {
  const RepairCase& c = GetParam();
  QTemporaryDir dir;
  // Comparing whole vectors also catches a repair too many, one missing or one out of order.
  EXPECT_EQ(ReadWaveInfo(WriteTemp(dir, c.file())).Repairs, c.repairs);
}

using Kind = wave::TRepair::TKind;

// A repair holds its kind, then what the file gave and what was used in its place, as in 1000
// stated and 400 taken. For a broken walk the numbers are where it broke and where the tag was
// found, and the tag is named as well.
INSTANTIATE_TEST_SUITE_P(
    Table, RepairTest,
    testing::Values(
        RepairCase{"SoundFileHasNone", Canonical, {}},
        // 2 channels of 16 bits: 4 bytes a frame.
        RepairCase{"BlockAlignZero", [] { return CanonicalWith([](TWaveFixture& w) { w.BlockAlign = 0; }); },
                   {{Kind::BlockAlignDerived, 0, 4}}},
        RepairCase{"DataPastTheEnd",
                   [] { return CanonicalWith([](TWaveFixture& w) { w.StatedDataSize = 1000; }); },
                   {{Kind::DataClamped, 1000, 400}}},
        RepairCase{"DataSizeNeverWritten",
                   [] { return CanonicalWith([](TWaveFixture& w) { w.StatedDataSize = 0xFFFFFFFF; }); },
                   {{Kind::DataToEnd, 0xFFFFFFFF, 400}}},
        // "XXXX" for "RIFF": both tags are searched for, "data" from offset 36.
        RepairCase{"NoRiffHeader",
                   [] {
                     Bytes b = Canonical();
                     // Only the first four bytes change, so both tags keep their places at 12 and
                     // 36. One repair is expected for each, the format's first.
                     std::fill(b.begin(), b.begin() + 4, 'X');
                     return b;
                   },
                   {{Kind::NoRiffHeader, 0, 12, wave::kFmtTag}, {Kind::NoRiffHeader, 0, 36, wave::kDataTag}}},
        // A chunk whose tag is no text breaks the walk at 36; "data" is
        // found behind it, at 36 + 8 + 4.
        RepairCase{"BrokenWalk",
                   [] {
                     return CanonicalWith([](TWaveFixture& w) { w.BeforeData = {{std::string("\x01\x02\x03\x04", 4), Bytes(4, 0)}}; });
                   },
                   {{Kind::WalkBroken, 36, 48, wave::kDataTag}}}),
    [](const testing::TestParamInfo<RepairCase>& info) { return info.param.name; });

struct RefusalCase {
  friend std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.name; }
  const char* name;
  std::function<Bytes()> file;
  // UTF-16, as QString::fromUtf16 takes it, and with the trailing space that belongs to "fmt ".
  const char16_t* missingTag;
};

class LoadRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(LoadRefusalTest, NamesTheFileAndTheMissingTag) {
  const RefusalCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = WriteTemp(dir, c.file());
  try {
    ReadWaveInfo(path);
    // FAIL records the failure and returns from the test. An exception of another type is not
    // caught here, and GoogleTest reports it as a failure too.
    FAIL() << "loaded a file without the tag";
  } catch (const wave::EWaveFormatError& e) {
    EXPECT_EQ(e.Path(), platform::TPath(path));
    EXPECT_EQ(e.MissingTag(), QString::fromUtf16(c.missingTag));
  }
}

// `b` is taken by value, so the caller's bytes stay as they were. Exactly four characters are
// copied: `four` needs at least that many, and `at` + 4 must not pass the end of `b`.
Bytes Replaced(Bytes b, std::size_t at, const char* four) {
  std::copy(four, four + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}

// A file lacking both tags is refused for "fmt ", so the format is looked for first. The
// upper-case cases pin that tags match by exact letters.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadRefusalTest,
    testing::Values(RefusalCase{"EmptyFile", [] { return Bytes{}; }, u"fmt "},
                    RefusalCase{"NotAWaveFile",
                                [] {
                                  const std::string text = "just some text, not a wave file\n";
                                  return Bytes(text.begin(), text.end());
                                },
                                u"fmt "},
                    RefusalCase{"UpperCaseFmt", [] { return Replaced(Canonical(), 12, "FMT "); },
                                u"fmt "},
                    RefusalCase{"UpperCaseData", [] { return Replaced(Canonical(), 36, "DATA"); },
                                u"data"},
                    RefusalCase{"DataOnlyBeforeOffset36",
                                [] {
                                  Bytes b = Replaced(Canonical(), 36, "xxxx");
                                  // The real tag is overwritten and the word put at offset 0
                                  // instead, where the search for "data", starting at 36, does not
                                  // look.
                                  return Replaced(b, 0, "data");
                                },
                                u"data"},
                    RefusalCase{"LargeFileWithoutData",
                                [] {
                                  Bytes b = Replaced(Canonical(), 36, "xxxx");
                                  // The filler is a letter of "data", which gives partial matches
                                  // all the way. The odd 5 bytes keep the size from being a
                                  // multiple of the block, so the last read is a short one.
                                  b.resize(3 * kBlock + 5, 'a');
                                  return b;
                                },
                                u"data"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(LoadTest, MissingFileRaisesOpenError) {
  QTemporaryDir dir;
  // The directory is new and empty, so the name cannot exist. A file that cannot be opened must be
  // told apart from one that opens but is no wave file.
  EXPECT_THROW(ReadWaveInfo(dir.filePath(QStringLiteral("none.wav"))), platform::EFOpenError);
}

TEST(LoadTest, SourcePastFourGiBKeepsItsStatedSize) {
  // Sparse: a 44-byte header stating 0xFFFFFFF0 bytes, and a file that
  // really holds them; positions and sizes past 2 GiB must not wrap.
  TWaveFixture w;
  // Just below 0xFFFFFFFF, which would be taken as a size not filled in. Without sound the fixture
  // writes the header alone.
  w.StatedDataSize = 0xFFFFFFF0;
  QTemporaryDir dir;
  const QString path = WriteTemp(dir, w.Build());
  {
    QFile f(path);
    // ReadWrite keeps the header already in the file, where WriteOnly alone would truncate it. The
    // inner block closes the file before the reader opens it.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(44 + std::int64_t{0xFFFFFFF0}));
  }
  EXPECT_EQ(ReadWaveInfo(path).Header.DataSize, 0xFFFFFFF0u);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // 3 GiB is less than stated, so the size is now clamped. It is also above 2^31 and would turn
    // negative in a signed 32-bit number.
    ASSERT_TRUE(f.resize(44 + (std::int64_t{3} << 30)));
  }
  EXPECT_EQ(ReadWaveInfo(path).Header.DataSize, std::uint32_t{3} << 30)
      << "clamped to what the file holds";
}

// What the walk records of a file beyond the format and the data.
TEST(LoadTest, KeepsTheChunkListFormAndByteOrder) {
  QTemporaryDir dir;
  TWaveFixture w;
  w.Form = "RF64";
  w.FormatTag = 3;
  w.BitsPerSample = 32;
  w.BlockAlign = 8;
  // Two bytes make the format block 18 long, so the next chunk stands at 48 + 8 + 18 = 74.
  w.FmtExtension = {0, 0};
  w.BeforeData = {{"fact", {100, 0, 0, 0}}};
  w.Data = Bytes(800, 0);
  // Five bytes are odd: the entry keeps the size 5, but the next chunk starts after the pad byte,
  // at 894 + 8 + 5 + 1 = 908.
  w.AfterData = {{"LIST", Bytes(5, 'i')}, {"cue ", Bytes(4, 0)}};
  const wave::TWaveInfo info = ReadWaveInfo(WriteTemp(dir, w.Build()));
  EXPECT_EQ(info.Form, wave::TRiffForm::Rf64);
  EXPECT_EQ(info.Order, wave::TByteOrder::Little);
  ASSERT_TRUE(info.FactFrames.has_value());
  EXPECT_EQ(*info.FactFrames, 100u);
  EXPECT_EQ(info.DataSize, 800u);
  // An entry is the tag, its offset, its size without padding and, for a LIST, the first four
  // bytes of its payload. The list keeps the order of the file and includes the ds64, format and
  // data chunks.
  const std::vector<wave::TChunkInfo> expected{
      {{'d', 's', '6', '4'}, 12, 28},  {{'f', 'm', 't', ' '}, 48, 18},   {{'f', 'a', 'c', 't'}, 74, 4},
      {{'d', 'a', 't', 'a'}, 86, 800}, {{'L', 'I', 'S', 'T'}, 894, 5, {'i', 'i', 'i', 'i'}}, {{'c', 'u', 'e', ' '}, 908, 4}};
  EXPECT_EQ(info.Chunks, expected);

  w.Form = "RIFX";
  // Payloads are given as raw bytes, so the 100 has to be turned to big-endian by hand; the other
  // settings of `w` carry over from the first half.
  w.BeforeData = {{"fact", {0, 0, 0, 100}}};
  const wave::TWaveInfo rifx = ReadWaveInfo(WriteTemp(dir, w.Build()));
  EXPECT_EQ(rifx.Form, wave::TRiffForm::Rifx);
  EXPECT_EQ(rifx.Order, wave::TByteOrder::Big);
  EXPECT_EQ(rifx.Header.SampleRate, 44100u);
  EXPECT_EQ(rifx.Header.BitsPerSample, 32);
  EXPECT_EQ(rifx.DataSize, 800u);
  EXPECT_EQ(*rifx.FactFrames, 100u);
}

}  // namespace
