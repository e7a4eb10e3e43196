// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/ui/UiTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace testing_support {

// Returns at once and polls every 10 ms, so call it before opening a dialog: the dialog's own loop
// keeps the timer firing.
void WhenWindowAppears(WindowMatch match, WindowAction act) {
  auto* timer = new QTimer(qApp);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, match = std::move(match), act = std::move(act)] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && match(w)) {
        // Stopped before act, which may run a nested loop where another tick would act again;
        // deleteLater, as this lambda lives in the timer's connection.
        timer->stop();
        timer->deleteLater();
        act(w);
        return;
      }
    }
    if (clock->elapsed() > 10000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "the expected window did not appear";
      // Rejecting ends any exec() the test is blocked in.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    }
  });
  timer->start();
}

// Copies the name, as the matcher runs after this call returns.
WindowMatch Named(const QString& objectName) {
  return [objectName](QWidget* w) { return w->objectName() == objectName; };
}

}  // namespace testing_support
