// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the README's screenshots, grabbed from the real window system (run
// it under Xvfb with the xcb platform: scripts/screenshot.sh): the window
// with a one-minute file loaded and copied; with "unfolded", the panel of
// every form open on a take measured against a camera's sound (made by
// sox from the take: 2.5 s later, its clock 38 ppm slow), with its picture;
// with "day", the day window on a generated day of two cameras, measured,
// the first take chosen.

#include "ui/Startup.h"
#include "tests/WaveFixture.h"
#include "tests/ui/DayMaterial.h"
#include "ui/DayWindow.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [unfolded]\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const bool unfolded = argc > 2 && QByteArray(argv[2]) == "unfolded";
  const bool day = argc > 2 && QByteArray(argv[2]) == "day";
  QApplication application(argc, argv);
  PrepareApplication();
  const QString folder = QStringLiteral("/tmp/varnelo-demo/");
  QDir().mkpath(folder);
  if (day) {
    testing_support::TDayMaterial material;
    QDir(folder + QStringLiteral("day")).removeRecursively();
    if (!testing_support::MakeDayMaterial(folder + QStringLiteral("day"), material)) return 1;
    // The window as it first opens: no settings of an earlier run.
    QDir(folder + QStringLiteral("config")).removeRecursively();
    qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("config")).toUtf8());
    TDayWindow window;
    window.SetCommandLine(platform::TPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../varnelo-cli"))));
    window.CameraList->Add(platform::TPath(material.CameraA));
    window.CameraList->Add(platform::TPath(material.CameraB));
    window.TakeList->Add(platform::TPath(material.Takes));
    window.SetDestination(platform::TPath(folder + QStringLiteral("day/out")));
    QDir().mkpath(folder + QStringLiteral("day/out"));
    for (QCheckBox* c : {window.TimelineChecks[0], window.TimelineChecks[2]}) c->setChecked(true);
    window.resize(1100, 760);
    window.show();
    int status = 1;
    QObject::connect(&window, &TDayWindow::RunFinished, &window, [&] {
      window.ChooseSource(material.Takes + QStringLiteral("/t1.wav"));
      QTimer::singleShot(500, [&] {
        status = QGuiApplication::primaryScreen()->grabWindow(window.winId()).save(out) ? 0 : 1;
        QGuiApplication::quit();
      });
    });
    window.Measure();
    QApplication::exec();
    return status;
  }
  TForm1 form;

  if (unfolded) {
    const QString take = folder + QStringLiteral("take1.wav"), camera = folder + QStringLiteral("A001.wav");
    if (QProcess::execute(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("sox -n -r 48000 -b 24 -c 2 '%1' synth 90 pinknoise vol 0.5 && "
                                                  "sox '%1' -c 1 -b 16 '%2' speed 0.999962 rate -v 48000 pad 2.5 1")
                                                      .arg(take, camera)}) != 0)
      return 1;
    form.SetCommandLine(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../varnelo-cli")));
    form.MoreButton->click();
    form.SetCorrection(TForm1::TCorrection::Align);
    form.SetValueFile(camera);
    form.OpenFile(take);
    form.show();
    // The load, then the measurement: grabbed once both have ended.
    int ended = 0, status = 1;
    QObject::connect(&form, &TForm1::JobFinished, &form, [&] {
      if (++ended < 2) return;
      QTimer::singleShot(500, [&] {
        status = QGuiApplication::primaryScreen()->grabWindow(form.winId()).save(out) ? 0 : 1;
        QGuiApplication::quit();
      });
    });
    QApplication::exec();
    return status;
  }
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
