// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the README's screenshot: the window with a one-minute file loaded,
// grabbed from the real window system (run it under Xvfb with the xcb
// platform: scripts/screenshot.sh).

#include "ui/Startup.h"
#include "tests/WaveFixture.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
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
  QApplication application(argc, argv);
  PrepareApplication();
  TForm1 form;

  const QString folder = QStringLiteral("/tmp/varnelo-demo/");
  QDir().mkpath(folder);
  testing_support::TWaveFixture w;
  w.Data = testing_support::NumberedFrames(44100 * 60, 4);
  const QString source = folder + QStringLiteral("take1.wav");
  testing_support::WriteFile(source, w.Build());

  form.Edit1->setText(QStringLiteral("-250"));
  // The file loads, then the copy runs, as the user would have them.
  bool copied = false;
  QObject::connect(&form, &TForm1::JobFinished, &form, [&form, &copied] {
    if (copied || form.LoadedFile().Path.IsEmpty()) return;
    copied = true;
    form.MakeCorrectedWave();
  });
  form.OpenFile(source);

  form.show();
  int status = 1;
  QTimer::singleShot(1500, [&] {
    QWidget* window = &form;
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window->winId());
    status = shot.save(out) ? 0 : 1;
    QGuiApplication::quit();
  });
  QApplication::exec();
  return status;
}
