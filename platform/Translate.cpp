// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Translate.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace platform {
namespace {

// The built-in translation, compiled into the programs from
// translations/varnelo_en.ts.
const QString kEnglishTranslation = QStringLiteral(":/i18n/varnelo_en.qm");

// Japanese is the source language and needs no translator, so the pointer below is set only while
// English is current.
TLanguage current = TLanguage::Japanese;
std::unique_ptr<QTranslator> translator;

}  // namespace

TLanguage LanguageFor(const QStringList& uiLanguages) {
  // Regions are ignored and other languages skipped: "fr-FR", "ja-JP", "en-US" gives Japanese.
  for (const QString& name : uiLanguages) {
    const QLocale::Language language = QLocale(name).language();
    if (language == QLocale::Japanese) return TLanguage::Japanese;
    if (language == QLocale::English) return TLanguage::English;
  }
  return TLanguage::English;
}

bool UseLanguage(TLanguage language) {
  // The application holds a plain pointer to the translator, so it is removed before being freed.
  // Resetting to Japanese first means a failed load needs no undoing.
  if (translator) QCoreApplication::removeTranslator(translator.get());
  translator.reset();
  current = TLanguage::Japanese;
  if (language == TLanguage::Japanese) return true;
  auto loaded = std::make_unique<QTranslator>();
  if (!loaded->load(kEnglishTranslation) || !QCoreApplication::installTranslator(loaded.get())) return false;
  translator = std::move(loaded);
  current = language;
  return true;
}

TLanguage CurrentLanguage() { return current; }

}  // namespace platform
