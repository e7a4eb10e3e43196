// varnelo-cli: the corrected copy, and the file information, from a shell.
// A thin front end on the wave core, so its files are those the window
// writes, byte for byte.

#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "platform/IntParse.h"
#include "platform/Path.h"
#include "platform/PathParts.h"
#include "platform/Translate.h"
#include "wave/CorrectedWave.h"
#include "wave/CorrectionForms.h"
#include "wave/Metadata.h"
#include "wave/SmoothEdits.h"
#include "wave/WaveFormat.h"
#include "wave/WaveReader.h"
#include "wave/WaveTexts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>
#include <unistd.h>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSignalBase = 128;

constexpr std::chrono::milliseconds kProgressInterval{100};

const char kProgram[] = "varnelo-cli";

// The usage lines and the help, in the user's language.
QString Usage() {
  return QCoreApplication::translate(
      "Cli",
      "使い方: varnelo-cli [-o DIR] [--plain] [--plan] [--smooth[=MS]] [--] MS FILE...\n"
      "        varnelo-cli [-o DIR] [--plain] [--plan] [--smooth[=MS]] FORM FILE...\n"
      "        varnelo-cli -i FILE...\n"
      "        varnelo-cli -h | --help | --version\n");
}

QString Help() {
  return QCoreApplication::translate(
      "Cli",
      "WAV ファイルの長さを MS ミリ秒だけ補正したコピーを作ります。サンプルフレームを\n"
      "等間隔に繰り返す（長くする）か抜く（短くする）だけで、音は一切変えません。\n"
      "元のファイルは変更されず、コピーは「名前 (MSms).wav」として書かれます。\n"
      "\n"
      "  MS          補正時間（ミリ秒）。正の数で長く、負の数で短くします。\n"
      "              10進数のほか、$FA、x1F、0x10 の形の16進数も使えます。\n"
      "              補正時間として読める語（-250、-$FA など）はオプションでは\n"
      "              なく補正時間です。\n"
      "  FILE        元の WAV ファイル。いくつでも指定できます。\n"
      "\n"
      "FORM: ミリ秒の代わりに、次のどれか一つで補正を指定します（どれもフレーム数で\n"
      "正確に決まり、コピーは「名前 (+2400 frames).wav」のように変わったフレーム数で\n"
      "名付けられます。既に目標の長さのファイルはコピーせず、その旨を表示します）。\n"
      "  --to DURATION   各ファイルをちょうど DURATION の長さにします。DURATION は\n"
      "                  [[H:]MM:]SS[.小数]（1:02:03.480、45.5、0:07）か、フレーム数\n"
      "                  N に f を付けたもの（2877123f、各ファイルのレートで）。\n"
      "  --like OTHER    別の WAV ファイル OTHER と同じ秒数にします。\n"
      "  --frames K      ちょうど K フレーム（符号付き）変えます。\n"
      "  --ratio R       長さを R 倍にします。R は 1.001、1001/1000、24/23.976 の形。\n"
      "  --ppm P         長さを 1 + P/1000000 倍にします（正で長く）。\n"
      "  --sync A=B,C=D  音声の時刻 A を B に、C を D に合わせる比率で補正します\n"
      "                  （時刻は --to と同じ形）。コピーは元と同じ位置から始まる\n"
      "                  ので、A に残るずれ（B - A×比率）を標準エラーに出します。\n"
      "  --plan          何も書かず、各ファイルの計画を JSON で 1 行ずつ出します。\n"
      "  --smooth[=MS]   各編集（繰り返す・抜くフレーム）を、等間隔の位置から前後 MS\n"
      "                  ミリ秒（省略時 0.5。24f のようにフレーム数でも）以内で、波形の\n"
      "                  段差が最も小さいフレームに移します。フレーム数とレートが同じ\n"
      "                  ファイルは一つのテイクのトラックとして同じ位置で編集します。\n"
      "  --smooth-separate[=MS]  --smooth と同じですが、ファイルごとに位置を選びます。\n"
      "  -o DIR      コピーを書くフォルダ（既にあるもの）。省略すると元の\n"
      "              ファイルと同じフォルダに書きます。\n"
      "  --plain     ヘッダーとサンプルデータだけのコピーを書きます（タイムコード、\n"
      "              マーカー、タグなどのチャンクを引き継ぎません）。\n"
      "  -i          コピーは作らず、各 FILE の演奏時間と属性、チャンクの一覧\n"
      "              （ID とバイト数）を表示します。\n"
      "  --          これより後の語をオプションとして扱いません。\n"
      "  -h, --help  この説明を表示します。\n"
      "  --version   バージョンを表示します。\n"
      "\n"
      "成功したファイルごとに、書いたコピーのパスを標準出力に1行で出します。\n"
      "失敗したファイルは「varnelo-cli: FILE: 理由」を標準エラーに出して次へ進みます。\n"
      "終了コード: 0 すべて成功、1 失敗したファイルあり、2 使い方の誤り。\n"
      "\n"
      "例:\n"
      "  varnelo-cli --to 1:02:03.480 take1.wav  映像と同じ 1 時間 2 分 3.480 秒にする\n"
      "  varnelo-cli --like picture.wav take1.wav  picture.wav と同じ長さにする\n"
      "  varnelo-cli --ppm 38 take1.wav          38 ppm の時計のずれを直す\n"
      "  varnelo-cli --ratio 24000/23976 take1.wav  長さを 24000/23976 倍にする（フレームレートの違い）\n"
      "  varnelo-cli --plan --to 1:02:03.480 *.wav  書かずに計画だけを JSON で見る\n"
      "  varnelo-cli --sync 0:05=0:05,1:00:05=1:00:05.137 take1.wav  2 点で合わせる\n"
      "  varnelo-cli --frames -1 take1.wav       1 フレームだけ短くする\n"
      "  varnelo-cli --smooth --ppm 38 t1.wav t2.wav  2 トラックを同じ位置で目立たず直す\n"
      "  varnelo-cli -250 take1.wav take2.wav   take1 (-250ms).wav などを書く\n"
      "  varnelo-cli -o /srv/out +100 take1.wav  /srv/out/take1 (100ms).wav を書く\n"
      "  varnelo-cli -i take1.wav                演奏時間と属性を表示する\n");
}

volatile std::sig_atomic_t interruptedBy = 0;

extern "C" void OnInterrupt(int signal) { interruptedBy = signal; }

// Raised from the copy's callbacks once a signal has come in; the copy is
// abandoned and its temporary file removed on the way out.
struct TInterrupted {};

void CheckInterrupt() {
  if (interruptedBy != 0) throw TInterrupted{};
}

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void PrintBytes(std::FILE* to, const QByteArray& bytes) {
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
}

void Print(std::FILE* to, const QString& text) { PrintBytes(to, text.toUtf8()); }

// Options and numbers as text; file names stay the bytes they were given.
QString Arg(const char* word) { return QString::fromUtf8(word); }
platform::TPath PathArg(const char* word) { return platform::TPath::FromBytes(QByteArray(word)); }

[[noreturn]] void UsageError(const QString& message) {
  Print(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), message));
  Print(stderr, Usage());
  std::exit(kExitUsage);
}

// How the correction is given: milliseconds, or one of the exact forms.
enum class TFormKind { Milliseconds, Frames, To, Like, Ratio, Ppm, Sync };

struct TForm {
  TFormKind Kind = TFormKind::Milliseconds;
  wave::TRational::TWide Frames;           // --frames
  wave::TTimeValue Target;                 // --to
  std::uint64_t LikeFrames = 0;            // --like: the other file's frames and rate
  std::uint32_t LikeRate = 0;
  wave::TRational Ratio;                   // --ratio, --ppm
  std::array<wave::TTimeValue, 4> Sync{};  // --sync A, B, C, D
};

struct TOptions {
  bool info = false;
  bool plain = false;
  bool plan = false;
  // --smooth[=MS]: the search window on each side of an edit; --smooth-separate
  // places each file's edits on its own rather than with its take's.
  std::optional<wave::TTimeValue> smooth;
  bool smoothSeparate = false;
  TForm form;
  std::optional<platform::TPath> outputDir;
  std::int32_t correction = 0;
  std::vector<platform::TPath> files;
};

// A word that reads as a correction is one, whatever its form (-250, -$FA).
bool IsCorrection(const QString& word) {
  try {
    platform::StrToInt(word);
    return true;
  } catch (const platform::EConvertError&) {
    return false;
  }
}

[[noreturn]] void RaiseNotSyncPoints(const QString& text) {
  throw platform::EConvertError(text, QCoreApplication::translate("Cli", "「%1」は A=B,C=D の形ではありません").arg(text));
}

// The sync points "A=B,C=D".
std::array<wave::TTimeValue, 4> ParseSync(const QString& text) {
  const QStringList pairs = text.split(u',');
  if (pairs.size() != 2) RaiseNotSyncPoints(text);
  std::array<wave::TTimeValue, 4> points{};
  for (int p = 0; p < 2; ++p) {
    const QStringList times = pairs[p].split(u'=');
    if (times.size() != 2) RaiseNotSyncPoints(text);
    points[2 * p] = wave::ParseTime(times[0]);
    points[2 * p + 1] = wave::ParseTime(times[1]);
  }
  if (points[0] == points[2] || points[1] == points[3]) wave::RaiseSyncTimesEqual();
  return points;
}

// Sets the form named by option `name` from `value`; a bad value is a usage error.
void SetForm(TOptions& options, const QString& name, const QByteArray& raw) {
  const QString value = QString::fromUtf8(raw);
  static const std::map<QString, TFormKind> kinds{
      {QStringLiteral("--frames"), TFormKind::Frames}, {QStringLiteral("--to"), TFormKind::To},
      {QStringLiteral("--like"), TFormKind::Like},     {QStringLiteral("--ratio"), TFormKind::Ratio},
      {QStringLiteral("--ppm"), TFormKind::Ppm},       {QStringLiteral("--sync"), TFormKind::Sync}};
  if (options.form.Kind != TFormKind::Milliseconds)
    UsageError(QCoreApplication::translate("Cli", "補正の指定は一つだけです（「%1」）").arg(name));
  TForm& form = options.form;
  form.Kind = kinds.at(name);
  try {
    switch (form.Kind) {
      case TFormKind::Frames: form.Frames = wave::ParseFrames(value); break;
      case TFormKind::To: form.Target = wave::ParseTime(value); break;
      case TFormKind::Ratio: form.Ratio = wave::ParseRatio(value); break;
      case TFormKind::Ppm: form.Ratio = wave::PpmRatio(value); break;
      case TFormKind::Sync: form.Sync = ParseSync(value); break;
      case TFormKind::Like: {
        const wave::TWaveInfo other = wave::ReadWaveInfo(platform::TPath::FromBytes(raw));
        form.LikeFrames = wave::PlayingFrames(other);
        form.LikeRate = other.Header.SampleRate;
        if (form.LikeRate == 0) throw platform::EDivByZero(wave::ZeroSampleRateText());
        break;
      }
      case TFormKind::Milliseconds: break;
    }
  } catch (const platform::Exception& e) {
    UsageError(QStringLiteral("%1 %2: %3").arg(name, value, e.Message()));
  }
}

// The window of --smooth=MS: milliseconds as a decimal, or frames as "24f".
wave::TTimeValue SmoothWindow(const QString& text) {
  wave::TTimeValue ms = wave::ParseTime(text);
  if (!ms.Frames) ms.Seconds.Den *= 1000;  // typed in milliseconds
  return ms;
}

// The frames of the window on each side of an edit at `rate`.
std::uint64_t WindowFrames(const wave::TTimeValue& window, std::uint32_t rate) {
  const wave::TRational::TWide frames = wave::FramesAt(window, rate);
  if (frames <= 0) return 0;
  return frames >= wave::kMaxSmoothWindow ? wave::kMaxSmoothWindow : frames.get_ui();
}

bool IsFormOption(const QString& name) {
  for (const char* form : {"--frames", "--to", "--like", "--ratio", "--ppm", "--sync"})
    if (name == QLatin1String(form)) return true;
  return false;
}

TOptions ParseArguments(int argc, char** argv) {
  TOptions options;
  int i = 1;
  for (; i < argc; ++i) {
    const QString word = Arg(argv[i]);
    // "--frames=-1" and "--frames -1" alike.
    const qsizetype equals = word.startsWith(QStringLiteral("--")) ? word.indexOf(u'=') : -1;
    const QString name = equals < 0 ? word : word.left(equals);
    if (IsFormOption(name)) {
      if (equals < 0 && ++i >= argc) UsageError(QCoreApplication::translate("Cli", "%1 には値を指定してください").arg(name));
      // The value keeps its bytes: --like names a file.
      SetForm(options, name, equals < 0 ? QByteArray(argv[i]) : QByteArray(argv[i]).mid(equals + 1));
      continue;
    }
    if (word == QStringLiteral("--")) {
      ++i;
      break;
    }
    if (!word.startsWith(u'-') || word.size() == 1 || IsCorrection(word)) break;
    if (word == QStringLiteral("-h") || word == QStringLiteral("--help")) {
      Print(stdout, Usage() + u'\n' + Help());
      std::exit(kExitOk);
    }
    if (word == QStringLiteral("--version")) {
      std::puts("varnelo-cli 1.13");
      std::exit(kExitOk);
    }
    if (word == QStringLiteral("-i")) {
      options.info = true;
    } else if (word == QStringLiteral("--plain")) {
      options.plain = true;
    } else if (word == QStringLiteral("--plan")) {
      options.plan = true;
    } else if (name == QStringLiteral("--smooth") || name == QStringLiteral("--smooth-separate")) {
      options.smoothSeparate = name == QStringLiteral("--smooth-separate");
      const QString ms = equals < 0 ? QStringLiteral("0.5") : word.mid(equals + 1);
      try {
        options.smooth = SmoothWindow(ms);
      } catch (const platform::Exception& e) {
        UsageError(QStringLiteral("%1 %2: %3").arg(name, ms, e.Message()));
      }
    } else if (word == QStringLiteral("-o")) {
      if (++i >= argc) UsageError(QCoreApplication::translate("Cli", "-o にはフォルダを指定してください"));
      options.outputDir = PathArg(argv[i]);
    } else {
      UsageError(QCoreApplication::translate("Cli", "不明なオプション「%1」").arg(word));
    }
  }

  if (options.info && options.outputDir)
    UsageError(QCoreApplication::translate("Cli", "-i と -o は同時に使えません"));
  if (options.info && (options.plain || options.plan || options.smooth || options.form.Kind != TFormKind::Milliseconds))
    UsageError(QCoreApplication::translate("Cli", "-i は補正の指定や --plain、--plan、--smooth と同時に使えません"));
  if (!options.info && options.form.Kind == TFormKind::Milliseconds) {
    if (i >= argc) UsageError(QCoreApplication::translate("Cli", "補正時間 MS を指定してください"));
    try {
      options.correction = platform::StrToInt(Arg(argv[i++]));
    } catch (const platform::EConvertError& e) {
      UsageError(e.Message());
    }
  }
  for (; i < argc; ++i) options.files.push_back(PathArg(argv[i]));
  if (options.files.empty()) UsageError(QCoreApplication::translate("Cli", "WAV ファイルを指定してください"));

  if (options.outputDir) {
    if (!platform::IsFolder(*options.outputDir))
      UsageError(QCoreApplication::translate("Cli", "出力先フォルダ「%1」がありません").arg(options.outputDir->Display()));
    *options.outputDir = platform::IncludeTrailingDelimiter(*options.outputDir);
  }
  return options;
}

// A one-line progress display on a terminal, redrawn in place.
class TProgressLine {
public:
  TProgressLine(const QString& file, bool enabled) : file_(file), enabled_(enabled) {}
  ~TProgressLine() { Clear(); }

  // `what` says what is under way ("読み込み中" while loading), or is empty.
  void Update(std::uint64_t done, std::uint64_t total, const QString& what = {}) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < kProgressInterval) return;
    last_ = now;
    shown_ = true;
    const int percent = total ? static_cast<int>(done * 100 / total) : 100;
    const QString label = what.isEmpty() ? QString() : what + u' ';
    Print(stderr, QStringLiteral("\r%1: %2%3%\x1b[K").arg(file_, label, QString::number(percent)));
    std::fflush(stderr);
  }

  void Clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }

private:
  QString file_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// Loads `file`, showing on a terminal how far a long load has come; an
// interrupt abandons it.
wave::TWaveInfo Load(const platform::TPath& file, TProgressLine& progress) {
  return wave::ReadWaveInfo(file, [&progress](std::int64_t done, std::int64_t total) {
    CheckInterrupt();
    progress.Update(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(total),
                    QCoreApplication::translate("Cli", "読み込み中"));
  });
}

bool ProgressWanted() { return isatty(STDERR_FILENO) != 0; }

void ShowInfo(const platform::TPath& file) {
  TProgressLine progress(file.Display(), ProgressWanted());
  const wave::TWaveInfo info = Load(file, progress);
  progress.Clear();
  const QString playingTime = wave::MakePlayingTimeText(info);
  const QString attributes = wave::MakeAttributeText(info.Header);
  QString chunks;
  for (const wave::TChunkInfo& c : info.Chunks) {
    chunks += chunks.isEmpty() ? QCoreApplication::translate("Cli", "チャンク:") : QStringLiteral(",");
    chunks += QStringLiteral(" %1 %2")
                  .arg(QString::fromLatin1(reinterpret_cast<const char*>(c.Id.data()), 4))
                  .arg(static_cast<qulonglong>(c.Size));
  }
  Print(stdout, file.Display() + u'\n' + playingTime + u'\n' + attributes + u'\n' +
                    (chunks.isEmpty() ? QString() : chunks + u'\n'));
}

// The copies this run has written, by the file each is, with the source
// each came from: a later source whose copy would land on one of them is
// refused, so that two sources of one name never overwrite each other.
using TWrittenCopies = std::map<platform::TFileId, platform::TPath>;

// A text for JSON, quoted.
QString JsonString(const QString& text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    if (c == u'"' || c == u'\\') out += u'\\' + QString(c);
    else if (c.unicode() < 0x20) out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    else out += c;
  }
  return out + u'"';
}

// The frame change K the form asks of `info`, and the offset that remains
// at A for --sync. Raises ERangeError for a K past 64 bits.
struct TChange {
  std::int64_t K = 0;
  std::optional<wave::TRational> OffsetSeconds;
};

TChange ChangeFor(const TForm& form, const wave::TWaveInfo& info) {
  const std::uint64_t frames = wave::PlayingFrames(info);
  const std::uint32_t rate = info.Header.SampleRate;
  if (rate == 0 && form.Kind != TFormKind::Frames)
    throw platform::EDivByZero(wave::ZeroSampleRateText());
  TChange change;
  wave::TRational::TWide k = 0;
  switch (form.Kind) {
    case TFormKind::Frames: k = form.Frames; break;
    case TFormKind::To: k = wave::ChangeToLength(frames, wave::FramesAt(form.Target, rate)); break;
    case TFormKind::Like:
      k = wave::ChangeToLength(
          frames, wave::RoundHalfAway({static_cast<wave::TRational::TWide>(form.LikeFrames) * rate, form.LikeRate}));
      break;
    case TFormKind::Ratio:
    case TFormKind::Ppm: k = wave::ChangeByRatio(frames, form.Ratio); break;
    case TFormKind::Sync: {
      const wave::TSync sync = wave::SyncAt(form.Sync[0], form.Sync[1], form.Sync[2], form.Sync[3], rate);
      k = wave::ChangeByRatio(frames, sync.Ratio);
      change.OffsetSeconds = sync.OffsetSeconds;
      break;
    }
    case TFormKind::Milliseconds: break;
  }
  // Past 64 bits no file holds so many frames: that file's failure, never a
  // wrapped count.
  if (!k.fits_slong_p() || k == std::numeric_limits<long>::min())
    throw platform::ERangeError(QCoreApplication::translate("Cli", "補正のフレーム数が 64 ビットの範囲を超えています"));
  change.K = k.get_si();
  return change;
}

// What a run does with one file: the change, the copy's plan and name.
struct TFilePlan {
  std::int64_t K = 0;
  std::optional<wave::TRational> Offset;         // --sync: what remains at A
  std::optional<wave::TCorrectionPlan> Plan;     // none: already of the target length
  std::optional<platform::TPath> Output;
  QByteArray Asked;                              // the correction, for the bext history
};

TFilePlan PlanFile(const platform::TPath& file, const wave::TWaveInfo& info, const TOptions& options) {
  const platform::TPath folder = options.outputDir ? *options.outputDir : platform::ExtractFilePath(file);
  TFilePlan f;
  if (options.form.Kind == TFormKind::Milliseconds) {
    f.Plan = wave::PlanCorrection(info, options.correction);
    f.K = f.Plan->Lengthen ? static_cast<std::int64_t>(f.Plan->K) : -static_cast<std::int64_t>(f.Plan->K);
    f.Output = wave::MakeCorrectedName(folder, file, options.correction);
    f.Asked = wave::MillisecondsText(options.correction);
    return f;
  }
  const TChange change = ChangeFor(options.form, info);
  f.K = change.K;
  f.Offset = change.OffsetSeconds;
  if (f.K != 0) {
    f.Plan = wave::PlanFrames(info, f.K);
    f.Output = wave::MakeFramesName(folder, file, f.K);
    f.Asked = wave::FramesText(f.K);
  }
  return f;
}

// One line of --plan: what a real run would do with this file.
void PrintPlan(const platform::TPath& file, const wave::TWaveInfo& info, const TFilePlan& f, const TOptions& options,
               bool smooth) {
  const std::uint64_t before = wave::PlayingFrames(info);
  const std::uint32_t rate = info.Header.SampleRate;
  const wave::TRational::TWide magnitude = abs(wave::TRational::TWide(static_cast<long>(f.K)));
  const wave::TRational perSecond{magnitude * rate, before == 0 ? wave::TRational::TWide(1) : wave::TRational::TWide(static_cast<unsigned long>(before))};
  QString chunks;
  if (f.Plan && !options.plain) {
    for (const wave::TCarriedChunk& c : wave::PlanChunks(info, wave::TEditFrames(*f.Plan), f.Asked, !wave::IsPcmCoding(info))) {
      if (!chunks.isEmpty()) chunks += QStringLiteral(", ");
      chunks += QStringLiteral("{\"id\": %1, \"action\": \"%2\"}")
                    .arg(JsonString(QString::fromLatin1(reinterpret_cast<const char*>(c.Source.Id.data()), 4)),
                         wave::ChunkActionName(c.Action));
    }
  }
  QString line = QStringLiteral("{\"source\": %1, \"output\": %2, \"rate\": %3, \"frames_before\": %4, "
                                "\"frames_after\": %5, \"K\": %6, \"S\": %7, \"edits_per_second\": %8, "
                                "\"change_seconds\": %9, \"placement\": \"%10\", \"chunks\": [%11]")
                     .arg(JsonString(file.Display()), f.Output ? JsonString(f.Output->Display()) : QStringLiteral("null"))
                     .arg(rate)
                     .arg(static_cast<qulonglong>(before))
                     .arg(static_cast<qlonglong>(static_cast<std::int64_t>(before) + f.K))
                     .arg(static_cast<qlonglong>(f.K))
                     .arg(static_cast<qulonglong>(f.Plan ? f.Plan->S : 0))
                     .arg(wave::SignedDecimal(perSecond, 2).mid(1))
                     .arg(JsonString(wave::FractionText(f.K, rate == 0 ? 1 : rate)))
                     .arg(smooth ? QStringLiteral("smooth") : QStringLiteral("even"))
                     .arg(chunks);
  if (f.Offset) {
    QString value = wave::SignedDecimal(*f.Offset, 6);
    if (value.startsWith(u'+')) value.remove(0, 1);
    line += QStringLiteral(", \"offset_seconds\": ") + value;
  }
  Print(stdout, line + QStringLiteral("}\n"));
}

// The takes of a --smooth run: files of equal frame count and rate, which
// the same correction gives the same plan, get one set of edit frames,
// placed on their summed cost, so a multitrack recorder's tracks stay
// sample-aligned. Each take is placed when its first file's turn comes,
// and let go after its last.
class TTakes {
public:
  // Reads each file's header once, with progress on a terminal; an
  // interrupt abandons the pass (TInterrupted).
  explicit TTakes(const TOptions& options) : options_(options) {
    if (!options.smooth || options.smoothSeparate) return;
    for (const platform::TPath& file : options.files) {
      // A file that cannot be loaded or planned has its failure reported
      // at its own turn, and belongs to no take.
      try {
        TProgressLine progress(file.Display(), ProgressWanted());
        wave::TWaveInfo info = Load(file, progress);
        const TFilePlan plan = PlanFile(file, info, options);
        loaded_.emplace_back(file, info);
        if (!plan.Plan) continue;
        const TKey key{plan.Plan->Total, info.Header.SampleRate, plan.K};
        TTake& take = takes_[key];
        take.Infos.push_back(std::move(info));
        take.Paths.push_back(file);
      } catch (const platform::Exception&) {
      } catch (const TInterrupted&) {
        interruptedAt_ = file;
        return;
      }
    }
  }

  // The file the pass was reading when an interrupt came.
  const std::optional<platform::TPath>& InterruptedAt() const { return interruptedAt_; }

  // The header the pass read of `file`, handed over once; nothing where the
  // pass did not read it.
  std::optional<wave::TWaveInfo> TakeLoaded(const platform::TPath& file) {
    std::optional<wave::TWaveInfo> info;
    const auto it = std::find_if(loaded_.begin(), loaded_.end(), [&](const auto& l) { return l.first == file; });
    if (it != loaded_.end()) {
      info.emplace(std::move(it->second));
      loaded_.erase(it);
    }
    return info;
  }

  // Whether the edits of `file` are placed smoothly: its own samples can be
  // decoded, or, in a take, those of any of its tracks.
  bool PlacedSmooth(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TCorrectionPlan& plan) const {
    if (!options_.smooth) return false;
    if (const TTake* take = TakeOf(file, info, plan))
      return std::any_of(take->Infos.begin(), take->Infos.end(), wave::CanDecodeSamples);
    return wave::CanDecodeSamples(info);
  }

  // The edit frames for `file`, its take's when it has one.
  wave::TEditFrames EditsFor(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TCorrectionPlan& plan,
                             TProgressLine& progress) {
    const std::uint64_t window = WindowFrames(*options_.smooth, info.Header.SampleRate);
    const auto placed = [&progress](std::uint64_t done, std::uint64_t total) {
      CheckInterrupt();
      progress.Update(done, total, QCoreApplication::translate("Cli", "配置中"));
    };
    for (auto it = takes_.begin(); it != takes_.end(); ++it) {
      TTake& take = it->second;
      if (!IsMember(it, file, info, plan)) continue;
      if (!take.Edits) {
        std::vector<wave::TTrackSource> tracks;
        for (std::size_t t = 0; t < take.Paths.size(); ++t) tracks.push_back({&take.Infos[t], take.Paths[t]});
        take.Edits = wave::PlaceSmoothEdits(tracks, plan, window, placed);
      }
      wave::TEditFrames edits = *take.Edits;
      if (++take.Done == take.Paths.size()) takes_.erase(it);
      return edits;
    }
    return wave::PlaceSmoothEdits({{&info, file}}, plan, window, placed);
  }

private:
  struct TKey {
    std::uint64_t Frames;
    std::uint32_t Rate;
    std::int64_t K;
    auto operator<=>(const TKey&) const = default;
  };
  struct TTake {
    std::vector<wave::TWaveInfo> Infos;
    std::vector<platform::TPath> Paths;
    std::optional<wave::TEditFrames> Edits;
    std::size_t Done = 0;
  };
  using TTakeMap = std::map<TKey, TTake>;

  static bool IsMember(TTakeMap::const_iterator it, const platform::TPath& file, const wave::TWaveInfo& info,
                       const wave::TCorrectionPlan& plan) {
    const TTake& take = it->second;
    return std::find(take.Paths.begin(), take.Paths.end(), file) != take.Paths.end() &&
           it->first.Frames == plan.Total && it->first.Rate == info.Header.SampleRate;
  }

  const TTake* TakeOf(const platform::TPath& file, const wave::TWaveInfo& info, const wave::TCorrectionPlan& plan) const {
    for (auto it = takes_.begin(); it != takes_.end(); ++it)
      if (IsMember(it, file, info, plan)) return &it->second;
    return nullptr;
  }

  const TOptions& options_;
  TTakeMap takes_;
  std::vector<std::pair<platform::TPath, wave::TWaveInfo>> loaded_;
  std::optional<platform::TPath> interruptedAt_;
};

void Correct(const platform::TPath& file, const TOptions& options, TWrittenCopies& written, TTakes& takes) {
  TProgressLine progress(file.Display(), ProgressWanted());
  std::optional<wave::TWaveInfo> loaded = takes.TakeLoaded(file);
  if (!loaded) loaded.emplace(Load(file, progress));
  const wave::TWaveInfo& info = *loaded;
  progress.Clear();
  const TFilePlan f = PlanFile(file, info, options);
  if (f.Offset)
    // One form in every language: scripts read this line.
    Print(stderr, QStringLiteral("%1: %2: offset at A: %3 s\n")
                      .arg(QLatin1String(kProgram), file.Display(), wave::SignedDecimal(*f.Offset, 6)));
  if (options.plan) {
    PrintPlan(file, info, f, options, f.Plan && takes.PlacedSmooth(file, info, *f.Plan));
    return;
  }
  if (!f.Output) {
    Print(stderr, QCoreApplication::translate("Cli", "%1: %2: 既に目標の長さです。コピーは作りません\n")
                      .arg(QLatin1String(kProgram), file.Display()));
    return;
  }
  if (const auto id = platform::FileIdOf(*f.Output)) {
    if (const auto earlier = written.find(*id); earlier != written.end())
      throw platform::EFCreateError(*f.Output, platform::TFileReason::Described(
                                                 QCoreApplication::translate("Cli", "この実行で「%1」から書いたコピーと同じ名前です").arg(
                                                     earlier->second.Display())));
  }
  const wave::TEditFrames edits =
      options.smooth ? takes.EditsFor(file, info, *f.Plan, progress) : wave::TEditFrames(*f.Plan);
  progress.Clear();
  wave::WriteCorrectedWave(
      info, file, *f.Output, edits, f.Asked, {},
      [&progress](std::uint64_t done, std::uint64_t total) {
        CheckInterrupt();
        progress.Update(done, total);
      },
      wave::TCopyOptions{options.plain});
  progress.Clear();
  if (const auto id = platform::FileIdOf(*f.Output)) written.emplace(*id, file);
  PrintBytes(stdout, f.Output->Bytes() + '\n');
}

}  // namespace

int main(int argc, char** argv) {
  // No window system: the application object only holds the translation.
  // The words of the command line are read from argv as bytes.
  int qtArgc = 1;
  QCoreApplication application(qtArgc, argv);
  platform::UseLanguage(platform::LanguageFor(QLocale::system().uiLanguages()));
  const TOptions options = ParseArguments(argc, argv);
  InstallInterruptHandlers();

  int status = kExitOk;
  TWrittenCopies written;
  TTakes takes(options);
  if (takes.InterruptedAt())
    Print(stderr, QCoreApplication::translate("Cli", "%1: %2: 中断されました\n")
                      .arg(QLatin1String(kProgram), takes.InterruptedAt()->Display()));
  for (const platform::TPath& file : options.files) {
    if (takes.InterruptedAt()) break;
    const QString shown = file.Display();
    try {
      CheckInterrupt();
      if (options.info) ShowInfo(file);
      else Correct(file, options, written, takes);
    } catch (const TInterrupted&) {
      Print(stderr, QCoreApplication::translate("Cli", "%1: %2: 中断されました\n").arg(QLatin1String(kProgram), shown));
      break;
    } catch (const platform::Exception& e) {
      Print(stderr, QStringLiteral("%1: %2: %3\n").arg(QLatin1String(kProgram), shown, e.Message()));
      status = kExitFailed;
    } catch (const std::exception& e) {
      Print(stderr, QStringLiteral("%1: %2: %3\n").arg(QLatin1String(kProgram), shown, Arg(e.what())));
      status = kExitFailed;
    }
    std::fflush(stdout);
  }
  if (interruptedBy != 0) {
    // Leave by the signal's own way, so the shell sees what ended us.
    const int signal = interruptedBy;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return kExitSignalBase + signal;
  }
  return status;
}
