// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The language of the program's own texts. Every text a user sees is
// written in Japanese and passed through QCoreApplication::translate, with
// the name of the part of the program it belongs to as its context; an
// English translation is built in and installed as Qt installs any.

#include <QString>
#include <QStringList>

namespace platform {

enum class TLanguage { Japanese, English };

// The language for a list of preferred languages, most preferred first
// (QLocale::uiLanguages, which follows LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG): the first that is Japanese or English; English when none is.
TLanguage LanguageFor(const QStringList& uiLanguages);

// From now on the program's texts are `language`'s: installs or removes
// the built-in English translation with the application object (which must
// exist). False, with the texts left Japanese, when it cannot be loaded.
bool UseLanguage(TLanguage language);
TLanguage CurrentLanguage();

}  // namespace platform
