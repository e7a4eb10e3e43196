#pragma once
// The application object: start-up, the message loop, event processing on
// request, and the error report for any error that leaves a handler.

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QApplication;
class QLocale;
class QTranslator;

namespace platform {

class TForm;

class TApplication {
public:
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Prepares the window system. Kept as a step of its own for the
  // program's main block; the constructor has done the work.
  void Initialize() {}

  // Creates a form, stores it in `ref` before its creation handler runs,
  // then runs that handler. The first form created is the main form.
  template <typename TF>
  void CreateForm(TF*& ref) {
    auto form = std::make_unique<TF>();
    ref = form.get();
    AdoptForm(std::move(form));
  }

  // Shows the main form and runs the message loop until it is closed.
  int Run();

  // Runs `handler` through Dispatch once the message loop has started, so
  // that anything it reports stands over the shown main form.
  void PostHandler(std::function<void()> handler);

  // The program's arguments that are not the window system's own, as bytes.
  std::vector<QByteArray> Arguments() const;

  // Makes Qt's own dialogs and buttons speak `locale`'s language where Qt
  // has a translation for it (the start-up does so for the user's locale);
  // false when it has none, and Qt's own English is used.
  bool UseQtTranslations(const QLocale& locale);

  // Handles the events waiting in the queue, then returns.
  void ProcessMessages();

  // The program file's name without its extension.
  QString Title() const;

  // Runs an event handler. An error that leaves it ends the handler there
  // and is shown by ShowException (EAbort quietly); nothing is thrown into
  // the event loop.
  void Dispatch(const std::function<void()>& handler) noexcept;

  // The error report: a modal message box with the error's message, an OK
  // button and the stop icon, titled with Title().
  void ShowException(const std::exception& error);

  // The message of the last error report, for the tests' sake.
  const QString& LastErrorMessage() const noexcept { return lastErrorMessage_; }

private:
  void AdoptForm(std::unique_ptr<TForm> form);

  // QApplication takes its own options out of these, in place.
  int* argc_;
  char** argv_;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<QTranslator> qtTranslator_;
  std::vector<std::unique_ptr<TForm>> forms_;
  QString lastErrorMessage_;
};

// The program's one application object, set while it exists.
extern TApplication* Application;

}  // namespace platform
