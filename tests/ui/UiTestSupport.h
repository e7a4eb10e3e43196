// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Driving the real window in tests: a QApplication on the offscreen
// platform, and acting on dialogs (which run their own loops) once they
// appear.

#include <QString>
#include <QWidget>

#include <functional>

namespace testing_support {

using WindowMatch = std::function<bool(QWidget*)>;
using WindowAction = std::function<void(QWidget*)>;

// Once a visible top-level window that `match` accepts appears, runs `act`
// on it from the event loop. Gives up after a few seconds: the test fails
// and every dialog is closed, so a missing window cannot hang the suite.
void WhenWindowAppears(WindowMatch match, WindowAction act);

// Matches the active modal window of class T (a message box, a dialog).
template <typename T>
WindowMatch ModalOf() {
  return [](QWidget* w) { return w->isModal() && qobject_cast<T*>(w) != nullptr; };
}

// Matches a window by its object name.
WindowMatch Named(const QString& objectName);

}  // namespace testing_support
