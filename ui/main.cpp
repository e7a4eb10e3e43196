// Varnelo: makes a wave file a given number of milliseconds longer or
// shorter by repeating or leaving out single sample frames.

#include "platform/Application.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  platform::TApplication application(argc, argv);
  application.Initialize();
  application.CreateForm(Form1);
  return application.Run();
}
