// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Startup.h"

#include "platform/Translate.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include <memory>

namespace {

// Sets the user's language and keeps settings from being saved; this translator stays installed
// until the next UseQtTranslations call replaces it, and is null when Qt's own English is in use.
std::unique_ptr<QTranslator> qtTexts;

}  // namespace

void PrepareApplication() {
  // /dev/null is no directory, so nothing can be created below it; each format has its own path.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/varnelo-keeps-no-settings"));
  platform::UseLanguage(platform::LanguageFor(QLocale().uiLanguages()));
  UseQtTranslations(QLocale());
}

bool UseQtTranslations(const QLocale& locale) {
  // The old translator goes before the new one is tried, so a failed load leaves English, not the
  // previous language.
  if (qtTexts) QCoreApplication::removeTranslator(qtTexts.get());
  qtTexts.reset();
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  qtTexts = std::move(translator);
  QCoreApplication::installTranslator(qtTexts.get());
  return true;
}
