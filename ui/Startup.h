// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window's program sets up before its window: no saved settings,
// and the user's language for its own texts and for Qt's dialogs.

class QLocale;

// Points Qt's settings at a place no file can be made (the program keeps no
// state between runs, and Qt's dialogs would keep their history), and
// chooses the languages from the user's preferences. Needs the application
// object.
void PrepareApplication();

// Makes Qt's own dialogs and buttons speak `locale`'s language where Qt has
// a translation for it; false when it has none, and Qt's own English is used.
bool UseQtTranslations(const QLocale& locale);
