// Takes the README's screenshot: the window with a one-minute file loaded,
// grabbed from the real window system (run it under Xvfb with the xcb
// platform: scripts/screenshot.sh).

#include "platform/Application.h"
#include "tests/WaveFixture.h"
#include "ui/Unit1.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  platform::TApplication application(argc, argv);
  application.CreateForm(Form1);

  const QString folder = QStringLiteral("/tmp/varnelo-demo/");
  QDir().mkpath(folder);
  testing_support::TWaveFixture w;
  w.Data = testing_support::NumberedFrames(44100 * 60, 4);
  const QString source = folder + QStringLiteral("take1.wav");
  testing_support::WriteFile(source, w.Build());

  SetSourcePath(source);
  LoadWaveInfo(source);
  SetDestinationFolder(folder);
  Form1->Edit1->SetText(QStringLiteral("-250"));
  MakeCorrectedWave();

  Form1->Show();
  int status = 1;
  QTimer::singleShot(500, [&] {
    QWidget* window = Form1->Widget();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window->winId());
    status = shot.save(out) ? 0 : 1;
    QGuiApplication::quit();
  });
  application.Run();
  return status;
}
