#pragma once
// The main window: choose a source file (dialog or drop), see its playing
// time and attributes, choose the destination folder and the correction,
// and make the corrected copy.

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Path.h"
#include "wave/WaveHeader.h"
#include "wave/WaveReader.h"

#include <cstdint>
#include <vector>

class TForm1 : public platform::TForm {
public:
  TForm1();

  platform::TLabel* Label1;   // "対象WAV File"
  platform::TButton* Button1; // choose the source file
  platform::TLabel* Label6;   // the source file's full path
  platform::TLabel* Label2;   // the playing time
  platform::TLabel* Label3;   // the attributes
  platform::TLabel* Label4;   // "保存先フォルダ"
  platform::TButton* Button3; // choose the destination folder
  platform::TLabel* Label5;   // the destination folder, ending with '/'
  platform::TLabel* Label10;  // "補正時間(単位:1/1000秒)"
  platform::TButton* Button4; // flip the correction's sign
  platform::TEdit* Edit1;     // the correction in milliseconds
  platform::TButton* Button2; // make the corrected copy
  platform::TLabel* Label7;   // the notice line
  platform::TLabel* Label9;   // the web address
  platform::TStatusBar* StatusBar1;
  platform::TOpenDialog* OpenDialog1;

  void FormCreate();
  // Files dropped on the window: the first is loaded, the rest ignored.
  void WMDropFiles(const std::vector<platform::TPath>& files);
  // A file named when the program starts ("Open with"), loaded as a
  // dropped file is.
  void OpenFile(const platform::TPath& name);
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

private:
  platform::TOpenDialog openDialog_;
};

extern TForm1* Form1;

// The source file: its path as bytes (Label6 shows it, readably) and what
// was loaded from it, which is empty before the first load and after a
// load that found no wave file.
struct TLoadedFile {
  platform::TPath Path;
  wave::TWaveInfo Info;
};
extern TLoadedFile LoadedFile;

// The destination folder as bytes; Label5 shows it, readably.
extern platform::TPath DestinationFolder;

// Set the path of the loaded file and the destination folder, always
// together with the label that shows them.
void SetSourcePath(const platform::TPath& path);
void SetDestinationFolder(const platform::TPath& folder);

// Loads `path` into the state above and shows its playing time and
// attributes in Label2 and Label3, and how far a long load has come in
// StatusBar1.
void LoadWaveInfo(const platform::TPath& path);

// Writes the copy of the loaded file corrected by Edit1's
// milliseconds into the folder of Label5, showing progress in StatusBar1.
void MakeCorrectedWave();
