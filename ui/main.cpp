// Varnelo: makes a wave file a given number of milliseconds longer or
// shorter by repeating or leaving out single sample frames.

#include "platform/Application.h"
#include "platform/Path.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  platform::TApplication application(argc, argv);
  application.Initialize();
  application.CreateForm(Form1);
  // "varnelo FILE.wav", as a file manager's "Open with" starts it.
  if (const auto args = application.Arguments(); !args.empty()) {
    const platform::TPath file = platform::TPath::FromBytes(args.front());
    application.PostHandler([file] { Form1->OpenFile(file); });
  }
  return application.Run();
}
