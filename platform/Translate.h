#pragma once
// The program's own texts in the user's language. Every text a user sees is
// written in Japanese and passed through Translate, with the name of the
// part of the program it belongs to as its context; an English translation
// is built in.

#include <QString>
#include <QStringList>

namespace platform {

enum class TLanguage { Japanese, English };

// The language for a list of preferred languages, most preferred first
// (QLocale::uiLanguages, which follows LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG): the first that is Japanese or English; English when none is.
TLanguage LanguageFor(const QStringList& uiLanguages);

// From now on Translate gives `language`'s texts. False, with the texts
// left Japanese, when the built-in translation cannot be loaded.
bool UseLanguage(TLanguage language);
TLanguage CurrentLanguage();

// `text` (UTF-8) of `context` in the current language. Recognised by
// lupdate as QCoreApplication::translate is.
QString Translate(const char* context, const char* text);

}  // namespace platform
