// SPDX-License-Identifier: GPL-3.0-or-later
// The user's texts of the platform and the wave logic: each message as it
// is formatted from its error's data, in Japanese (the language the texts
// are written in) and, for a few, in English; and the choice of language.

#include "platform/Errors.h"
#include "platform/Translate.h"
#include "tests/QStringPrinter.h"
#include "tests/WaveFixture.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/format/WaveReader.h"
#include "wave/format/WaveTexts.h"
#include "wave/correct/CorrectionErrors.h"
#include "wave/format/FormatErrors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

using platform::TFileReason;
using platform::TPath;

// Checks the wording users see for errors and correction requests, the counts an error carries,
// and how the language is chosen. Each table row keeps its message as a function, which the shared
// test body calls and compares with the Japanese text. The rows set no language themselves, so
// Japanese has to be in force when they run. The last test switches to English and back, which is
// why its order of steps matters to whatever runs after it.
struct MessageCase {
  friend std::ostream& operator<<(std::ostream& os, const MessageCase& c) { return os << c.name; }
  const char* name;
  std::function<QString()> message;
  const char16_t* japanese;
};

class MessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(MessageTest, IsFormattedFromItsData) {
  EXPECT_EQ(GetParam().message(), QString::fromUtf16(GetParam().japanese));
}

// The error type is named by the row and the argument types are deduced. The arguments are copied
// into the function, which outlives this call; the error is then built and its message read
// without being thrown.
template <typename E, typename... Args>
std::function<QString()> MessageOf(Args... args) {
  return [=] { return E(args...).Message(); };
}

// The byte E9 followed by a dot is not valid UTF-8, so the path can't simply be shown as text. The
// messages must spell the byte out as \xE9, which the expected strings write with a doubled
// backslash.
const TPath kTake = TPath::FromBytes("/rec/take\xE9.wav");

// The error class supplies the sentence before the colon and the TFileReason the part after it.
// The two creation rows show this: same opening, different reason.
INSTANTIATE_TEST_SUITE_P(
    Platform, MessageTest,
    testing::Values(
        MessageCase{"OpenNotRegular",
                    MessageOf<platform::EFOpenError>(kTake, TFileReason::NotRegular(platform::TFileType::Pipe)),
                    u"ファイル「/rec/take\\xE9.wav」を開けません: 通常のファイルではありません（名前付きパイプ）"},
        MessageCase{"CreateSymbolicLink",
                    MessageOf<platform::EFCreateError>(kTake, TFileReason::Of(TFileReason::TKind::SymbolicLink)),
                    u"ファイル「/rec/take\\xE9.wav」を作成できません: シンボリックリンクです。リンクもリンク先も書き換えません"},
        MessageCase{"CreateSourceItself",
                    MessageOf<platform::EFCreateError>(kTake, TFileReason::Of(TFileReason::TKind::SourceItself)),
                    u"ファイル「/rec/take\\xE9.wav」を作成できません: 元のファイルそのものです。元のファイルは書き換えません"},
        MessageCase{"ReadEndedEarly", MessageOf<platform::EReadError>(kTake, TFileReason::EndedEarly(4096, 1000)),
                    u"ファイル「/rec/take\\xE9.wav」を読み込めません: ファイルが途中で終わっています（4096 バイト中 1000 バイトしか読めません）"},
        MessageCase{"WriteDescribed", MessageOf<platform::EWriteError>(kTake, TFileReason::Described(QStringLiteral("x"))),
                    u"ファイル「/rec/take\\xE9.wav」に書き込めません: x"},
        MessageCase{"NotAnInteger", MessageOf<platform::EConvertError>(QStringLiteral("12a")),
                    u"「12a」は有効な整数ではありません"},
        MessageCase{"DivisionByZero", MessageOf<platform::EDivByZero>(QStringLiteral("n")),
                    u"0 で割り算をしようとしました（n）"}),
    [](const testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

// The flag given to ECorrectionBeyondSource picks between two sentences: false for a cut that
// leaves no frame (12000 of 9000), true for repeating more frames than there are (2204999 of
// 2204998). ZeroCorrectionText likewise picks its text from its arguments: zero milliseconds at a
// usable rate, a rate of 0, or a rate under 1000 Hz, where 1 ms is less than a frame.
INSTANTIATE_TEST_SUITE_P(
    Wave, MessageTest,
    testing::Values(
        MessageCase{"NotAWave", MessageOf<wave::EWaveFormatError>(kTake, QStringLiteral("data")),
                    u"「/rec/take\\xE9.wav」は WAV ファイルとして読めません:「data」タグが見つかりません"},
        MessageCase{"NoFrameWouldRemain",
                    MessageOf<wave::ECorrectionBeyondSource>(wave::MillisecondsAskedText(-250, 12000), false, 12000u,
                                                             9000u),
                    u"補正 -250 ミリ秒（12000 フレーム） では 1 フレームも残りません（元のデータは 9000 フレーム）"},
        MessageCase{"RepeatsMoreThanTheSource",
                    MessageOf<wave::ECorrectionBeyondSource>(wave::FramesAskedText(2204999), true, 2204999u, 2204998u),
                    u"補正 2204999 フレーム は元のデータのフレーム数（2204998）より多くのフレームを繰り返すことになります"},
        MessageCase{"FramePacked", MessageOf<wave::EPackedCoding>(QStringLiteral("IMA ADPCM")),
                    u"符号化方式 IMA ADPCM は 1 ブロックに多くのサンプルを詰めるため、フレーム単位では補正できません"},
        MessageCase{"TooLargeForRifx", MessageOf<wave::ETooLargeForRifx>(std::uint64_t{5000000000}),
                    u"補正後のデータサイズ 5000000000 バイトは RIFX 形式の上限（4 GiB）を超えます"},
        MessageCase{"ZeroCorrection", [] { return wave::ZeroCorrectionText(0, 48000); }, u"補正時間が 0 ミリ秒です"},
        MessageCase{"NothingLoaded", [] { return wave::ZeroCorrectionText(250, 0); },
                    u"WAV ファイルが読み込まれていないか、サンプリング周波数が 0 Hz です"},
        MessageCase{"RateBelow1000", [] { return wave::ZeroCorrectionText(250, 999); },
                    u"サンプリング周波数 999 Hz は 1000 Hz 未満です"},
        MessageCase{"FramesAsked", [] { return wave::FramesAskedText(-2400); }, u"-2400 フレーム"}),
    [](const testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

TEST(ErrorDataTest, RefusedCorrectionCarriesItsCounts) {
  // 5000 frames at 1000 Hz; 5001 ms asks for 5001 of them.
  try {
    // 10000 bytes at 2 bytes a frame make the 5000 frames, so the request is over the limit by
    // exactly one.
    wave::PlanCorrection(testing_support::LoadedPcm(1000, 2, 10000), 5001);
    // Reached if no exception comes; without it the test would pass silently when nothing is
    // refused.
    FAIL() << "planned a correction longer than the file";
  } catch (const wave::ECorrectionBeyondSource& e) {
    EXPECT_EQ(e.Frames(), 5001u);
    EXPECT_EQ(e.SourceFrames(), 5000u);
    EXPECT_TRUE(e.Lengthen());
    EXPECT_EQ(e.Asked(), QStringLiteral("5001 ミリ秒（5001 フレーム）"));
  }
}

TEST(LanguageTest, FirstJapaneseOrEnglishPreferenceWins) {
  // The list is read in order and the first Japanese or English entry decides: French before
  // Japanese gives Japanese, while British English before Japanese gives English. Region suffixes
  // don't matter, and a list with neither language, or an empty one, falls back to English.
  const struct {
    QStringList preferred;
    platform::TLanguage expected;
  } cases[] = {
      {{QStringLiteral("ja-JP")}, platform::TLanguage::Japanese},
      {{QStringLiteral("ja")}, platform::TLanguage::Japanese},
      {{QStringLiteral("en-US")}, platform::TLanguage::English},
      {{QStringLiteral("fr-FR"), QStringLiteral("ja-JP")}, platform::TLanguage::Japanese},
      {{QStringLiteral("en-GB"), QStringLiteral("ja-JP")}, platform::TLanguage::English},
      {{QStringLiteral("de-DE")}, platform::TLanguage::English},
      {{QStringLiteral("C")}, platform::TLanguage::English},
      {{}, platform::TLanguage::English},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::LanguageFor(c.preferred), c.expected) << c.preferred.join(u',').toStdString();
}

TEST(LanguageTest, EnglishTextsAreBuiltIn) {
  ASSERT_TRUE(platform::UseLanguage(platform::TLanguage::English));
  // Both texts are made while English is in force, because the language is applied when a text is
  // formatted. They are compared after the switch back, so a failed comparison can't leave English
  // set for later tests.
  const QString english = platform::EReadError(kTake, TFileReason::EndedEarly(4096, 1000)).Message();
  // 48000 x 4 bytes make one second, so this is 65 seconds of audio.
  const QString time = wave::MakePlayingTimeText(testing_support::LoadedPcm(48000, 4, 48000 * 4 * 65));
  ASSERT_TRUE(platform::UseLanguage(platform::TLanguage::Japanese));
  // English puts 1000 before 4096 and the Japanese text has them the other way round, so a
  // translation must be able to reorder the values it is given.
  EXPECT_EQ(english, QStringLiteral("Cannot read the file \"/rec/take\\xE9.wav\": the file ends early (only 1000 of "
                                    "4096 bytes could be read)"));
  EXPECT_EQ(time, QStringLiteral("Playing time: 1 min 5 s"));
  // The same call as above now gives Japanese, which shows that the switch back took effect.
  EXPECT_EQ(wave::MakePlayingTimeText(testing_support::LoadedPcm(48000, 4, 48000 * 4 * 65)),
            QStringLiteral("演奏時間:1分5秒"));
}

}  // namespace
