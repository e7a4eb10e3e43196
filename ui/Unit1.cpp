#include "ui/Unit1.h"

#include "platform/Application.h"
#include "platform/Format.h"
#include "platform/IntParse.h"
#include "platform/PathParts.h"
#include "platform/Shell.h"
#include "platform/Translate.h"
#include "ui/FileFolder.h"
#include "ui/Messages.h"
#include "wave/CorrectedWave.h"
#include "wave/WaveTexts.h"

#include <chrono>

using namespace platform;

TForm1* Form1 = nullptr;

TLoadedFile LoadedFile;
TPath DestinationFolder;

namespace {

// The captions of the two information labels while no file is loaded.
QString PlayingTimeCaption() { return Translate("Unit1", "演奏時間"); }
QString AttributesCaption() { return Translate("Unit1", "WAV属性"); }

// Pending events run at most this often during a copy: often enough for a
// responsive window, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kEventInterval{20};

// Runs pending events at most every kEventInterval while a long step
// goes on; a window closed meanwhile abandons the step.
class TEventPump {
public:
  void operator()() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kEventInterval) return;
    last_ = now;
    Application->ProcessMessages();
    if (Form1->Closed()) Abort();
  }

private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

template <typename TC>
TC* Place(TForm* form, int left, int top, int width, int height) {
  auto* control = new TC(form);
  control->SetBounds(left, top, width, height);
  return control;
}

TLabel* PlaceLabel(TForm* form, int left, int top, int width, int height, const QString& caption) {
  auto* label = Place<TLabel>(form, left, top, width, height);
  label->SetCaption(caption);
  return label;
}

TButton* PlaceButton(TForm* form, int left, int top, int width, int height, const QString& caption,
                     TNotifyEvent onClick) {
  auto* button = Place<TButton>(form, left, top, width, height);
  button->SetCaption(caption);
  button->OnClick = std::move(onClick);
  return button;
}

}  // namespace

TForm1::TForm1() {
  SetCaption(QStringLiteral("Varnelo v1.13"));
  SetClientSize(338, 294);
  SetFont({QStringLiteral("Tahoma"), -12});
  SetIcon(QStringLiteral(":/varnelo.png"));

  Label1 = PlaceLabel(this, 16, 24, 73, 14, Translate("Unit1", "対象WAV File"));
  Button1 = PlaceButton(this, 240, 16, 75, 21, Translate("Unit1", "参照"), [this] { Button1Click(); });
  Label6 = Place<TLabel>(this, 8, 41, 297, 25);
  Label6->SetAutoSize(false);
  Label6->SetColor(TSystemColor::Window);
  Label6->SetFont({QStringLiteral("Tahoma"), -12});
  Label2 = PlaceLabel(this, 16, 72, 48, 14, PlayingTimeCaption());
  Label3 = PlaceLabel(this, 16, 88, 52, 14, AttributesCaption());
  Label4 = PlaceLabel(this, 16, 120, 71, 14, Translate("Unit1", "保存先フォルダ"));
  Button3 = PlaceButton(this, 240, 112, 73, 25, Translate("Unit1", "参照"), [this] { Button3Click(); });
  Label5 = Place<TLabel>(this, 16, 136, 297, 25);
  Label5->SetAutoSize(false);
  Label5->SetColor(TSystemColor::Window);
  Label10 = PlaceLabel(this, 16, 176, 138, 14, Translate("Unit1", "補正時間(単位:1/1000秒)"));
  Button4 = PlaceButton(this, 160, 176, 41, 17, Translate("Unit1", "＋／－"), [this] { Button4Click(); });
  Edit1 = Place<TEdit>(this, 207, 173, 65, 20);
  Button2 = PlaceButton(this, 16, 208, 75, 25, Translate("Unit1", "WAV作成"), [this] { Button2Click(); });
  Label7 = PlaceLabel(this, 167, 234, 163, 14, Translate("Unit1", "ミリ秒単位のWAV長さ補正"));
  Label9 = PlaceLabel(this, 226, 254, 104, 12, QStringLiteral("www.example.org"));
  Label9->SetArrowCursor();
  Label9->SetFontColor(TSystemColor::Highlight);
  Label9->SetFont({QStringLiteral("ＭＳ Ｐゴシック"), -12});
  StatusBar1 = Place<TStatusBar>(this, 0, 272, 338, 22);
  StatusBar1->SetPanelWidth(0, 50);
  OpenDialog1 = &openDialog_;

  SetTabOrder({Button1, Button2, Button3, Edit1, Button4});
  // Labels lie beneath the buttons they touch (Label5 under the second
  // 参照 by a pixel), so every button shows its whole border.
  for (TLabel* label : {Label1, Label6, Label2, Label3, Label4, Label5, Label10, Label7, Label9})
    label->SendToBack();
  OnCreate = [this] { FormCreate(); };
  OnDropFiles = [this](const std::vector<TPath>& files) { WMDropFiles(files); };
}

void TForm1::FormCreate() { DragAcceptFiles(Form1, true); }

void TForm1::WMDropFiles(const std::vector<TPath>& files) {
  if (!files.empty()) OpenFile(files.front());
}

void TForm1::OpenFile(const TPath& name) {
  if (ExtractFileExt(name) == TPath(QStringLiteral(".wav"))) {
    SetSourcePath(name);
    LoadWaveInfo(LoadedFile.Path);
  }
  SetDestinationFolder(ExtractFilePath(LoadedFile.Path));
}

void TForm1::Button1Click() {
  OpenDialog1->Filter = Translate("Unit1", "WAVEファイル(*.wav)|*.wav");
  if (OpenDialog1->Execute()) {
    SetSourcePath(OpenDialog1->FileName);
    LoadWaveInfo(LoadedFile.Path);
  }
  SetDestinationFolder(ExtractFilePath(LoadedFile.Path));
}

void TForm1::Button2Click() { MakeCorrectedWave(); }

void TForm1::Button3Click() {
  // The chooser opens on the current destination. Cancelling it leaves no
  // destination, which a copy then asks for.
  const std::optional<TPath> folder = BrowseFolder(DestinationFolder);
  SetDestinationFolder(folder ? IncludeTrailingDelimiter(*folder) : TPath());
}

void TForm1::Button4Click() {
  // The flipped value must be a correction too: -2147483648 has no opposite
  // in 32 bits, and is refused as the box would refuse it.
  const QString flipped = Decimal(-std::int64_t{StrToInt(Edit1->Text())});
  Edit1->SetText(Decimal(StrToInt(flipped)));
}

void SetSourcePath(const TPath& path) {
  LoadedFile.Path = path;
  Form1->Label6->SetCaption(path.Display());
}

void SetDestinationFolder(const TPath& folder) {
  DestinationFolder = folder;
  Form1->Label5->SetCaption(folder.Display());
}

void LoadWaveInfo(const TPath& path) {
  TStatusBar* status = Form1->StatusBar1;
  TEventPump letEventsRun;
  int shown = -1;
  const auto clearProgress = [&] {
    if (shown >= 0) status->SetPanelText(0, QString());
  };
  wave::TWaveInfo info;
  try {
    // Only a long load (a search through a large file) reports progress.
    info = wave::ReadWaveInfo(path, [&](std::int64_t done, std::int64_t total) {
      const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
      if (percent != shown) {
        shown = percent;
        status->SetPanelText(0, Format(Translate("Unit1", "読み込み中 %d%%"), {percent}));
      }
      letEventsRun();
    });
  } catch (...) {
    // Nothing stays loaded, so a later copy cannot pair the path now shown
    // with the previous file's format, and the texts say so too.
    LoadedFile.Info = wave::TWaveInfo{};
    Form1->Label2->SetCaption(PlayingTimeCaption());
    Form1->Label3->SetCaption(AttributesCaption());
    clearProgress();
    throw;
  }
  clearProgress();
  LoadedFile.Info = info;
  const QString playingTime = wave::MakePlayingTimeText(info);
  const QString attributes = wave::MakeAttributeText(info.Header);
  Form1->Label2->SetCaption(playingTime);
  Form1->Label3->SetCaption(attributes);
}

void MakeCorrectedWave() {
  const std::int32_t n = StrToInt(Form1->Edit1->Text());
  // An empty destination (a cancelled folder chooser) would put the copy
  // wherever the program happened to start.
  if (DestinationFolder.IsEmpty())
    throw Exception(NoDestinationMessage());
  const TLoadedFile source = LoadedFile;
  const TPath outputPath = wave::MakeCorrectedName(DestinationFolder, source.Path, n);

  TStatusBar* status = Form1->StatusBar1;
  // Pending events run between the steps and between the blocks of a long
  // step, so the window stays responsive and shows the progress. A window
  // closed meanwhile abandons the copy, which then leaves no file.
  TEventPump letEventsRun;
  wave::WriteCorrectedWave(
      source.Info, source.Path, outputPath, n,
      [&](std::uint64_t, int percent) {
        status->SetPanelText(0, Format(Translate("Unit1", "処理中 %d%%"), {percent}));
        letEventsRun();
      },
      [&](std::uint64_t, std::uint64_t) { letEventsRun(); });
  status->SetPanelText(0, Translate("Unit1", "終わりました"));
}
