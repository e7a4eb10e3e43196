// SPDX-License-Identifier: GPL-3.0-or-later
// Varnelo: makes a wave file a given number of milliseconds longer or
// shorter by repeating or leaving out single sample frames.

#include "platform/Path.h"
#include "platform/Translate.h"
#include "ui/Startup.h"
#include "ui/Unit1.h"

#include <QCoreApplication>
#include <QApplication>
#include <QLocale>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Answers --help and --version on the terminal, before any window system
// is needed; true when it did.
bool AnswerOnTerminal(int argc, char** argv) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::puts("varnelo " VARNELO_VERSION);
    return true;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);  // for the translation only
    platform::UseLanguage(platform::LanguageFor(QLocale::system().uiLanguages()));
    std::fputs(QCoreApplication::translate("main",
                                   "使い方: varnelo [FILE.wav]\n"
                                   "       varnelo --day\n"
                                   "WAV ファイルの長さをミリ秒単位で補正するウィンドウを開きます。FILE を指定すると読み込んだ状態で開きます。\n"
                                   "--day では、撮影した一日のカメラとテイクを同期するウィンドウを開きます。\n"
                                   "コマンドラインからは varnelo-cli を使ってください（varnelo-cli --help）。\n")
                   .toLocal8Bit()
                   .constData(),
               stdout);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerOnTerminal(argc, argv)) return 0;
  QApplication app(argc, argv);
  PrepareApplication();

  // "varnelo --day": the day window alone, as the main window's 一日の同期…
  // opens it.
  if (argc == 2 && std::strcmp(argv[1], "--day") == 0) {
    TDayWindow day;
    day.show();
    return QApplication::exec();
  }
  TForm1 window;
  window.show();
  // "varnelo FILE.wav", as a file manager's "Open with" starts it; the
  // file loads once the window is up, so a report stands over it.
  if (argc > 1) {
    const platform::TPath file = platform::TPath::FromBytes(QByteArray(argv[1]));
    QTimer::singleShot(0, &window, [&window, file] { window.OpenFile(file); });
  }
  return QApplication::exec();
}
