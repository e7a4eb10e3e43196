#include "platform/Application.h"

#include "platform/Errors.h"
#include "platform/Forms.h"
#include "platform/Translate.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QSettings>
#include <QTimer>
#include <QMessageBox>

namespace platform {

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv)
    : argc_(&argc), argv_(argv), app_(std::make_unique<QApplication>(argc, argv)) {
  Application = this;
  // The program keeps no state between runs, and Qt's own dialogs would
  // otherwise keep their history in the user's configuration folder: their
  // settings are pointed at a place no file can be made.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/varnelo-keeps-no-settings"));
  UseLanguage(LanguageFor(QLocale().uiLanguages()));
  UseQtTranslations(QLocale());
}

TApplication::~TApplication() {
  forms_.clear();  // the forms' widgets go before the QApplication
  if (qtTranslator_) QCoreApplication::removeTranslator(qtTranslator_.get());
  if (Application == this) Application = nullptr;
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  TForm* created = form.get();
  forms_.push_back(std::move(form));
  Dispatch([created] { created->DoCreate(); });
}

int TApplication::Run() {
  if (!forms_.empty()) forms_.front()->Show();
  return app_->exec();
}

void TApplication::PostHandler(std::function<void()> handler) {
  QTimer::singleShot(0, app_.get(), [this, handler = std::move(handler)] { Dispatch(handler); });
}

bool TApplication::UseQtTranslations(const QLocale& locale) {
  if (qtTranslator_) QCoreApplication::removeTranslator(qtTranslator_.get());
  qtTranslator_.reset();
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;  // Qt's own English, then
  qtTranslator_ = std::move(translator);
  QCoreApplication::installTranslator(qtTranslator_.get());
  return true;
}

std::vector<QByteArray> TApplication::Arguments() const {
  std::vector<QByteArray> args;
  for (int i = 1; i < *argc_; ++i) args.emplace_back(argv_[i]);
  return args;
}

void TApplication::ProcessMessages() { QApplication::processEvents(QEventLoop::AllEvents); }

QString TApplication::Title() const {
  return QFileInfo(QApplication::applicationFilePath()).completeBaseName();
}

void TApplication::Dispatch(const std::function<void()>& handler) noexcept {
  try {
    try {
      handler();
    } catch (const EAbort&) {
      // Ended on purpose; nothing to report.
    } catch (const std::exception& e) {
      ShowException(e);
    } catch (...) {
      ShowException(Exception(Translate("Application", "不明なエラーが発生しました")));
    }
  } catch (...) {
    // Even the report failed (out of memory); the event loop must go on.
  }
}

void TApplication::ShowException(const std::exception& error) {
  const auto* ours = dynamic_cast<const Exception*>(&error);
  lastErrorMessage_ = ours ? ours->Message() : QString::fromLocal8Bit(error.what());
  QMessageBox box(QMessageBox::Critical, Title(), lastErrorMessage_, QMessageBox::Ok);
  box.exec();
}

}  // namespace platform
