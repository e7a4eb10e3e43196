// varnelo-cli: the corrected copy, and the file information, from a shell.
// A thin front end on the wave core, so its files are those the window
// writes, byte for byte.

#include "platform/Errors.h"
#include "platform/FileStream.h"
#include "platform/IntParse.h"
#include "platform/Path.h"
#include "platform/PathParts.h"
#include "wave/CorrectedWave.h"
#include "wave/WaveReader.h"
#include "wave/WaveTexts.h"

#include <QString>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

const char kUsage[] =
    "使い方: varnelo-cli [-o DIR] [--plain] [--] MS FILE...\n"
    "        varnelo-cli -i FILE...\n"
    "        varnelo-cli -h | --help | --version\n";

const char kHelp[] =
    "WAV ファイルの長さを MS ミリ秒だけ補正したコピーを作ります。サンプルフレームを\n"
    "等間隔に繰り返す（長くする）か抜く（短くする）だけで、音は一切変えません。\n"
    "元のファイルは変更されず、コピーは「名前 (MSms).wav」として書かれます。\n"
    "\n"
    "  MS          補正時間（ミリ秒）。正の数で長く、負の数で短くします。\n"
    "              10進数のほか、$FA、x1F、0x10 の形の16進数も使えます。\n"
    "              補正時間として読める語（-250、-$FA など）はオプションでは\n"
    "              なく補正時間です。\n"
    "  FILE        元の WAV ファイル。いくつでも指定できます。\n"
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
    "  varnelo-cli -250 take1.wav take2.wav   take1 (-250ms).wav などを書く\n"
    "  varnelo-cli -o /srv/out +100 take1.wav  /srv/out/take1 (100ms).wav を書く\n"
    "  varnelo-cli -i take1.wav                演奏時間と属性を表示する\n";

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
  std::fputs(kUsage, stderr);
  std::exit(kExitUsage);
}

struct TOptions {
  bool info = false;
  bool plain = false;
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

TOptions ParseArguments(int argc, char** argv) {
  TOptions options;
  int i = 1;
  for (; i < argc; ++i) {
    const QString word = Arg(argv[i]);
    if (word == QStringLiteral("--")) {
      ++i;
      break;
    }
    if (!word.startsWith(u'-') || word.size() == 1 || IsCorrection(word)) break;
    if (word == QStringLiteral("-h") || word == QStringLiteral("--help")) {
      std::fputs(kUsage, stdout);
      std::fputs("\n", stdout);
      std::fputs(kHelp, stdout);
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
    } else if (word == QStringLiteral("-o")) {
      if (++i >= argc) UsageError(QStringLiteral("-o にはフォルダを指定してください"));
      options.outputDir = PathArg(argv[i]);
    } else {
      UsageError(QStringLiteral("不明なオプション「%1」").arg(word));
    }
  }

  if (options.info && options.outputDir)
    UsageError(QStringLiteral("-i と -o は同時に使えません"));
  if (options.info && options.plain)
    UsageError(QStringLiteral("-i と --plain は同時に使えません"));
  if (!options.info) {
    if (i >= argc) UsageError(QStringLiteral("補正時間 MS を指定してください"));
    try {
      options.correction = platform::StrToInt(Arg(argv[i++]));
    } catch (const platform::EConvertError& e) {
      UsageError(e.Message());
    }
  }
  for (; i < argc; ++i) options.files.push_back(PathArg(argv[i]));
  if (options.files.empty()) UsageError(QStringLiteral("WAV ファイルを指定してください"));

  if (options.outputDir) {
    if (!platform::IsFolder(*options.outputDir))
      UsageError(QStringLiteral("出力先フォルダ「%1」がありません").arg(options.outputDir->Display()));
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
                    QStringLiteral("読み込み中"));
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
    chunks += chunks.isEmpty() ? QStringLiteral("チャンク:") : QStringLiteral(",");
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

void Correct(const platform::TPath& file, const TOptions& options, TWrittenCopies& written) {
  TProgressLine progress(file.Display(), ProgressWanted());
  const wave::TWaveInfo info = Load(file, progress);
  const platform::TPath folder = options.outputDir ? *options.outputDir : platform::ExtractFilePath(file);
  const platform::TPath output = wave::MakeCorrectedName(folder, file, options.correction);
  if (const auto id = platform::FileIdOf(output)) {
    if (const auto earlier = written.find(*id); earlier != written.end())
      throw platform::EFCreateError(
          output.Display(),
          QStringLiteral("この実行で「%1」から書いたコピーと同じ名前です").arg(earlier->second.Display()));
  }
  wave::WriteCorrectedWave(
      info, file, output, options.correction, {},
      [&progress](std::uint64_t done, std::uint64_t total) {
        CheckInterrupt();
        progress.Update(done, total);
      },
      wave::TCopyOptions{options.plain});
  progress.Clear();
  if (const auto id = platform::FileIdOf(output)) written.emplace(*id, file);
  PrintBytes(stdout, output.Bytes() + '\n');
}

}  // namespace

int main(int argc, char** argv) {
  const TOptions options = ParseArguments(argc, argv);
  InstallInterruptHandlers();

  int status = kExitOk;
  TWrittenCopies written;
  for (const platform::TPath& file : options.files) {
    const QString shown = file.Display();
    try {
      CheckInterrupt();
      if (options.info) ShowInfo(file);
      else Correct(file, options, written);
    } catch (const TInterrupted&) {
      Print(stderr, QStringLiteral("%1: %2: 中断されました\n").arg(QLatin1String(kProgram), shown));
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
