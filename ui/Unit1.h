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
  void WMDropFiles(platform::TMessage& message);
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

// The file loaded last; empty before the first load and after a load that
// found no wave file.
extern wave::TWaveInfo LoadedWave;

// The source path and the destination folder as bytes: Label6 and Label5
// show them, readably, and are set only together with them.
extern platform::TPath SourcePath;
extern platform::TPath DestinationFolder;
void SetSourcePath(const platform::TPath& path);
void SetDestinationFolder(const platform::TPath& folder);

// Loads `path` into the state above and shows its playing time and
// attributes in Label2 and Label3, and how far a long load has come in
// StatusBar1.
void LoadWaveInfo(const platform::TPath& path);

// Writes the copy of the loaded file (Label6) corrected by Edit1's
// milliseconds into the folder of Label5, showing progress in StatusBar1.
void MakeCorrectedWave();
