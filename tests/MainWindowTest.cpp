/*
 * Drives the real main window with synthetic clicks, keys and drops, then checks its labels, its
 * status bar and the files it writes. Dialogs and error boxes run their own event loops inside the
 * triggering click or drop, so a handler for the expected window has to be armed beforehand.
 * Loaded source and destination folder live in globals, which the fixture resets for each test.
 * Further groups check the layout in both languages, the desktop metadata, faults during a copy
 * and the folder chooser.
 */
#include "platform/Application.h"
#include "platform/FolderBrowser.h"
#include "platform/Translate.h"
#include "ui/FileFolder.h"
#include "tests/UiTestSupport.h"
#include "tests/WaveFixture.h"
#include "ui/Unit1.h"
#include "wave/CorrectedWave.h"
#include "wave/WaveTexts.h"
#include "wave/WaveReader.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QFileSystemModel>
#include <QIcon>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <unistd.h>

namespace {

using testing_support::Bytes;
using testing_support::ModalOf;
using testing_support::Named;
using testing_support::NumberedFrames;
using testing_support::ReadFile;
using testing_support::TWaveFixture;
using testing_support::WhenWindowAppears;
using testing_support::WriteFile;

// A fresh window for each test, created as the program creates it, with
// nothing loaded.
class MainWindowTest : public testing::Test {
protected:
  void SetUp() override {
    // Both are globals that outlive the window; without the reset a test would start with the
    // source and folder of the one before it.
    LoadedFile = {};
    DestinationFolder = {};
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();
    form_->DoCreate();
    form_->Show();
    // Kept with its trailing slash, so tests can append a name directly and compare it with the
    // destination label.
    folder_ = dir_.path() + u'/';
  }
  void TearDown() override {
    // Cleared before the window is destroyed, so the global does not point at a dead object.
    Form1 = nullptr;
    form_.reset();
  }

  // A one-minute 16-bit stereo file at 44 100 Hz.
  QString MakeMinuteFile(const QString& name) {
    TWaveFixture w;
    // 2646000 frames of 4 bytes give 10584000 data bytes, exactly 60 seconds; other tests rely on
    // that length.
    w.Data = NumberedFrames(44100 * 60, 4);
    const QString path = folder_ + name;
    WriteFile(path, w.Build());
    return path;
  }

  static void Click(platform::TButton* button) {
    QTest::mouseClick(button->Widget(), Qt::LeftButton);
  }

  void Drop(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    DropUrls(urls);
  }

  void DropUrls(const QList<QUrl>& urls) {
    // sendEvent delivers at once and does not take the data over, so one object serves both events
    // and is deleted after the drop has been handled.
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    QWidget* target = form_->Widget();
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the window refused a drag of local files";
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    delete mime;
  }

  // Expects the error report for the next handler: a message box with the
  // stop icon, the program's title and an OK button, whose text contains
  // `fragment`. Closes it with OK.
  static void ExpectErrorReport(const QString& fragment, bool* shown) {
    // This only arms the check, so call it before the action that fails. The box blocks that
    // action until OK is clicked here. The flag belongs to the caller and has to outlive the
    // callback; it stays false if no box comes up, which is why callers test it afterwards.
    WhenWindowAppears(ModalOf<QMessageBox>(), [fragment, shown](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      *shown = true;
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
      EXPECT_EQ(box->windowTitle(), platform::Application->Title());
      EXPECT_TRUE(box->text().contains(fragment)) << box->text().toStdString();
      ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
      box->button(QMessageBox::Ok)->click();
    });
  }

  // "WAV作成" with `correction` must be refused with a report containing
  // `fragment`, and the status bar must not say the copy finished.
  void ExpectRefusedCopy(const QString& correction, const QString& fragment) {
    form_->Edit1->SetText(correction);
    bool shown = false;
    // The click returns only after the report has been closed, so the flag and the status bar can
    // be read straight after it.
    ExpectErrorReport(fragment, &shown);
    Click(form_->Button2);
    EXPECT_TRUE(shown);
    EXPECT_NE(form_->StatusBar1->PanelText(0), QStringLiteral("終わりました"));
  }

  QTemporaryDir dir_;
  QString folder_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(MainWindowTest, StartsEmptyWithItsControls) {
  EXPECT_EQ(form_->Widget()->windowTitle(), QStringLiteral("Varnelo v1.13"));
  EXPECT_EQ(form_->Widget()->size(), QSize(338, 294));
  EXPECT_EQ(form_->Label6->Caption(), QString());
  EXPECT_EQ(form_->Label5->Caption(), QString());
  EXPECT_EQ(form_->Edit1->Text(), QString());
  EXPECT_EQ(form_->Label2->Caption(), QStringLiteral("演奏時間"));
  EXPECT_EQ(form_->Label3->Caption(), QStringLiteral("WAV属性"));
  EXPECT_EQ(form_->Button2->Widget()->geometry(), QRect(16, 208, 75, 25));
  EXPECT_TRUE(form_->Widget()->acceptDrops()) << "registered as a drop target at creation";
  // Tab runs 参照, WAV作成, 参照, the correction, ＋／－.
  const auto nextTabStop = [](QWidget* w) {
    // The focus chain is a ring that also holds widgets Tab skips, such as labels, so the walk
    // goes on until one accepts Tab focus.
    do w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
    return w;
  };
  EXPECT_EQ(nextTabStop(form_->Button1->Widget()), form_->Button2->Widget());
  EXPECT_EQ(nextTabStop(form_->Button2->Widget()), form_->Button3->Widget());
  EXPECT_EQ(nextTabStop(form_->Button3->Widget()), form_->Edit1->Widget());
  EXPECT_EQ(nextTabStop(form_->Edit1->Widget()), form_->Button4->Widget());
}

TEST_F(MainWindowTest, TypicalUseThroughTheFileDialog) {
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  // Armed before the click, because the click does not return while the dialog is open.
  WhenWindowAppears(ModalOf<QFileDialog>(), [&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("WAVEファイル(*.wav)")});
    dialog->selectFile(source);
    // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
  });
  Click(form_->Button1);
  EXPECT_EQ(form_->Label6->Caption(), source);
  EXPECT_EQ(form_->Label2->Caption(), QStringLiteral("演奏時間:1分0秒"));
  EXPECT_EQ(form_->Label3->Caption(), QStringLiteral("WAV属性:stereo/16bit/44100Hz"));
  EXPECT_EQ(form_->Label5->Caption(), folder_);
  // The RIFF header takes 12 bytes, and the fmt chunk 24 more (8 of tag and size, 16 of content),
  // which puts the data tag at 36.
  EXPECT_EQ(LoadedFile.Info.FmtTagOffset, 12);
  EXPECT_EQ(LoadedFile.Info.DataTagOffset, 36);

  QTest::keyClicks(form_->Edit1->Widget(), QStringLiteral("250"));
  Click(form_->Button4);
  EXPECT_EQ(form_->Edit1->Text(), QStringLiteral("-250"));
  Click(form_->Button4);
  EXPECT_EQ(form_->Edit1->Text(), QStringLiteral("250"));
  // A third flip leaves -250 in the field, the correction the copy below is made with.
  Click(form_->Button4);
  Click(form_->Button2);

  // The window writes exactly what the wave core writes.
  QTemporaryDir coreDir;
  // Written to a separate folder so that the reference copy cannot be mistaken for the window's
  // output.
  const QString coreOut = coreDir.filePath(QStringLiteral("core.wav"));
  wave::WriteCorrectedWave(wave::ReadWaveInfo(source), source, coreOut, -250);
  const QString out = folder_ + QStringLiteral("take1 (-250ms).wav");
  ASSERT_TRUE(QFile::exists(out));
  EXPECT_EQ(ReadFile(out), ReadFile(coreOut));
  // The cut is 11000 frames, 250 times 44, and not the 11025 that 44.1 frames per millisecond
  // would give. The result is 44 + 10584000 - 44000 = 10540044 bytes.
  EXPECT_EQ(ReadFile(out).size(), 44u + 44100 * 60 * 4 - 11000 * 4);
  EXPECT_EQ(form_->StatusBar1->PanelText(0), QStringLiteral("終わりました"));
}

TEST_F(MainWindowTest, DropLoadsTheFirstOfSeveralFiles) {
  const QString first = MakeMinuteFile(QStringLiteral("first.wav"));
  const QString second = MakeMinuteFile(QStringLiteral("second.wav"));
  Drop({first, second});
  EXPECT_EQ(form_->Label6->Caption(), first);
  EXPECT_EQ(form_->Label2->Caption(), QStringLiteral("演奏時間:1分0秒"));
  EXPECT_EQ(form_->Label5->Caption(), folder_);
}

TEST_F(MainWindowTest, DropOfACapitalWavIsNotLoadedButResetsTheFolder) {
  const QString upper = folder_ + QStringLiteral("TAKE.WAV");
  // Ten zero bytes are no wave file, yet no error report is expected: the name is turned down for
  // its capital extension before the content matters.
  WriteFile(upper, Bytes(10, 0));
  SetDestinationFolder(QStringLiteral("/elsewhere/"));
  Drop({upper});
  EXPECT_EQ(form_->Label6->Caption(), QString());
  EXPECT_EQ(form_->Label5->Caption(), QString()) << "the folder of the empty source";

  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  Drop({source});
  // With a source loaded, the refused drop keeps that source but moves the destination from
  // /elsewhere/ back to the source's folder.
  SetDestinationFolder(QStringLiteral("/elsewhere/"));
  Drop({upper});
  EXPECT_EQ(form_->Label6->Caption(), source);
  EXPECT_EQ(form_->Label5->Caption(), folder_);
}

TEST_F(MainWindowTest, DropOfALongPathKeepsItWhole) {
  QString deep = folder_;
  // The twelve names add 338 characters, enough to pass the 260 asserted below, while each single
  // name stays short enough for the file system.
  for (int i = 0; i < 12; ++i) deep += QStringLiteral("a-rather-long-folder-name-%1/").arg(i);
  ASSERT_TRUE(QDir().mkpath(deep));
  const QString source = deep + QStringLiteral("take1.wav");
  TWaveFixture w;
  w.Data = NumberedFrames(44100, 4);
  WriteFile(source, w.Build());
  ASSERT_GT(source.size(), 260);
  Drop({source});
  EXPECT_EQ(form_->Label6->Caption(), source);
  EXPECT_EQ(form_->Label5->Caption(), deep);
  // Shown cut in the middle, never mid-letter at the end; whole as a tooltip.
  const auto* shown = qobject_cast<QLabel*>(form_->Label6->Widget());
  EXPECT_TRUE(shown->text().contains(QChar(0x2026))) << shown->text().toStdString();
  EXPECT_TRUE(shown->text().endsWith(QStringLiteral("take1.wav"))) << shown->text().toStdString();
  EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), shown->width());
  EXPECT_EQ(shown->toolTip(), source);
}

TEST_F(MainWindowTest, LabelsLieBeneathTheButtons) {
  // Label5 overlaps the second 参照 by its top row of pixels.
  const QRect button = form_->Button3->Widget()->geometry();
  const QRect label = form_->Label5->Widget()->geometry();
  const QRect both = button.intersected(label);
  // If a layout change removed the overlap, the check below would prove nothing, so that case
  // fails first.
  ASSERT_FALSE(both.isEmpty());
  // childAt returns the topmost child at a point. A label on top would swallow clicks along this
  // strip of the button.
  EXPECT_EQ(form_->Widget()->childAt(both.center()), form_->Button3->Widget());
}

TEST_F(MainWindowTest, CancelledFileDialogKeepsTheSource) {
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  Drop({source});
  // Cancelling keeps the source but, like a refused drop, sets the destination back to the
  // source's folder.
  SetDestinationFolder(QStringLiteral("/elsewhere/"));
  WhenWindowAppears(ModalOf<QFileDialog>(), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  Click(form_->Button1);
  EXPECT_EQ(form_->Label6->Caption(), source);
  EXPECT_EQ(form_->Label5->Caption(), folder_);
}

TEST_F(MainWindowTest, FileDialogLeavesNothingInTheConfigurationFolder) {
  QTemporaryDir config;
  const QByteArray before = qgetenv("XDG_CONFIG_HOME");
  // Points configuration at an empty folder before the dialog is built, so anything saved while it
  // opens and closes would land there.
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  WhenWindowAppears(ModalOf<QFileDialog>(), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  Click(form_->Button1);
  // Lets writes that were put off to the event loop happen while the variable still names the
  // temporary folder.
  QCoreApplication::processEvents();
  qputenv("XDG_CONFIG_HOME", before);
  EXPECT_TRUE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
      << QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u',').toStdString();
}

TEST_F(MainWindowTest, NonIntegerCorrectionIsReportedAndTheWindowGoesOn) {
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  Drop({source});
  // The report has to quote the text as typed, in Japanese brackets.
  ExpectRefusedCopy(QStringLiteral("12ms"), QStringLiteral("「12ms」"));

  // Flipping the sign parses the same field. Empty text is an error there too, and the field is
  // left as it was.
  form_->Edit1->SetText(QString());
  bool shown = false;
  ExpectErrorReport(QStringLiteral("「」"), &shown);
  Click(form_->Button4);
  EXPECT_TRUE(shown);
  EXPECT_EQ(form_->Edit1->Text(), QString());

  // The window still takes commands.
  form_->Edit1->SetText(QStringLiteral("+100"));
  // A leading plus is accepted but does not reach the file name, which is built from the number.
  Click(form_->Button2);
  EXPECT_TRUE(QFile::exists(folder_ + QStringLiteral("take1 (100ms).wav")));
  EXPECT_EQ(form_->StatusBar1->PanelText(0), QStringLiteral("終わりました"));
}

TEST_F(MainWindowTest, UnreadableFileIsReportedAndLaterStepsSkipped) {
  // A folder that differs from the dropped file's own, so the label shows whether the handler went
  // on after the error.
  SetDestinationFolder(QStringLiteral("/kept/"));
  const QString missing = folder_ + QStringLiteral("gone.wav");
  bool shown = false;
  ExpectErrorReport(missing, &shown);
  Drop({missing});
  EXPECT_TRUE(shown);
  EXPECT_EQ(form_->Label5->Caption(), QStringLiteral("/kept/")) << "the error ends the handler";
  EXPECT_EQ(platform::Application->LastErrorMessage().contains(missing), true);
}

TEST_F(MainWindowTest, FileThatIsNoWaveLeavesNothingLoaded) {
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  Drop({source});
  const QString text = folder_ + QStringLiteral("notes.wav");
  // A hundred letters hold no fmt tag, so the file passes the extension check and fails in the
  // parser.
  WriteFile(text, Bytes(100, 'x'));
  bool shown = false;
  ExpectErrorReport(QStringLiteral("「fmt 」"), &shown);
  Drop({text});
  EXPECT_TRUE(shown);
  EXPECT_EQ(LoadedFile.Info.Header, wave::TWaveHeader{});

  // A copy now cannot pair the new path with the old file's header.
  SetDestinationFolder(folder_);
  ExpectRefusedCopy(QStringLiteral("100"), QStringLiteral("読み込まれていない"));
  EXPECT_FALSE(QFile::exists(folder_ + QStringLiteral("notes (100ms).wav")));
}

// A file manager percent-encodes a name's bytes in the URL it drops.
TEST_F(MainWindowTest, DroppedNameThatIsNotUtf8IsKeptByteForByte) {
  TWaveFixture w;
  w.Data = NumberedFrames(44100, 4);
  // The lone byte E9 is not valid UTF-8, so a QString cannot carry this name. The file is first
  // written under a plain name and then renamed through the C call, which takes raw bytes.
  const QByteArray source = folder_.toUtf8() + "caf\xe9.wav";
  WriteFile(QString::fromUtf8(folder_.toUtf8()) + QStringLiteral("plain.wav"), w.Build());
  ASSERT_EQ(::rename((folder_ + QStringLiteral("plain.wav")).toUtf8().constData(), source.constData()), 0);
  // Only the slashes are left unencoded in the folder part; the odd byte arrives as %E9 and has to
  // reach the file system unchanged.
  DropUrls({QUrl::fromEncoded("file://" + folder_.toUtf8().toPercentEncoding("/") + "caf%E9.wav")});
  // The byte that cannot be decoded is shown as a visible escape, while the copy below still finds
  // the file by its real bytes.
  EXPECT_EQ(form_->Label6->Caption(), folder_ + QStringLiteral("caf\\xE9.wav"));
  EXPECT_EQ(form_->Label2->Caption(), QStringLiteral("演奏時間:0分1秒"));
  form_->Edit1->SetText(QStringLiteral("5"));
  Click(form_->Button2);
  EXPECT_EQ(form_->StatusBar1->PanelText(0), QStringLiteral("終わりました"));
  EXPECT_EQ(::access((folder_.toUtf8() + "caf\xe9 (5ms).wav").constData(), F_OK), 0);
  testing_support::RemoveFilesIn(folder_);  // Qt cannot name them to remove them
}

TEST_F(MainWindowTest, LongLoadShowsItsProgress) {
  // A header, then 1 GiB of nothing (a sparse file) and no data tag.
  TWaveFixture w;
  Bytes header = w.Build();
  // Keeps the first 36 bytes and so drops the data tag that would start there. The search then has
  // to run through the whole hole before it can fail.
  header.resize(36);
  const QString source = folder_ + QStringLiteral("long.wav");
  WriteFile(source, header);
  ASSERT_EQ(::truncate(source.toUtf8().constData(), std::int64_t{1} << 30), 0);
  QStringList seen;
  // Samples the status text every millisecond and notes each change. It fires only if loading lets
  // events run, so it also shows that the window stays responsive.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const QString text = form_->StatusBar1->PanelText(0);
    if (seen.isEmpty() || seen.back() != text) seen << text;
  });
  watch.start(1);
  bool shown = false;
  ExpectErrorReport(QStringLiteral("「data」"), &shown);
  Drop({source});
  watch.stop();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(seen.filter(QStringLiteral("読み込み中 ")).isEmpty()) << seen.join(u',').toStdString();
  // Progress has to be cleared on the failure path too, since this load ends in an error.
  EXPECT_EQ(form_->StatusBar1->PanelText(0), QString()) << "no progress stays behind";
}

TEST_F(MainWindowTest, WindowHasItsIcon) {
  EXPECT_FALSE(QIcon(QStringLiteral(":/varnelo.png")).isNull()) << "the icon is compiled into the program";
  EXPECT_FALSE(form_->Widget()->windowIcon().isNull());
}

// "Open with Varnelo": a file named at start-up loads as a dropped one does.
// ---- The window in each language ---------------------------------------------

class WindowLanguageTest : public testing::TestWithParam<platform::TLanguage> {
protected:
  // The language is set for the whole process and before a form is built. TearDown puts Japanese
  // back because the other window tests compare Japanese texts.
  void SetUp() override { ASSERT_TRUE(platform::UseLanguage(GetParam())); }
  void TearDown() override { platform::UseLanguage(platform::TLanguage::Japanese); }
};

TEST_P(WindowLanguageTest, EveryTextFitsTheFixedLayout) {
  // Built without DoCreate or Show, since only captions and geometry are examined. The playing
  // time set below is 3725 seconds, or 62 minutes 5 seconds.
  TForm1 form;
  // The longest texts the information lines take: an hour-long file of six
  // channels.
  form.Label2->SetCaption(wave::MakePlayingTimeText(testing_support::LoadedPcm(48000, 4, 48000ull * 4 * 3725)));
  wave::TWaveHeader six;
  six.Channels = 6;
  six.BitsPerSample = 24;
  six.SampleRate = 192000;
  form.Label3->SetCaption(wave::MakeAttributeText(six));

  const std::vector<platform::TControl*> others{form.Button1, form.Button2, form.Button3, form.Button4, form.Edit1};
  // The window is 294 high, so this leaves out its lowest 22 rows.
  const QRect client(0, 0, 338, 272);  // above the status bar
  // Label5 and Label6, which show paths of any length, are left out; Label5 overlaps Button3 on
  // purpose and would fail the intersection check.
  for (platform::TLabel* label : {form.Label1, form.Label2, form.Label3, form.Label4, form.Label10, form.Label7,
                                  form.Label9}) {
    const QRect shown = label->Widget()->geometry();
    EXPECT_TRUE(client.contains(shown)) << label->Caption().toStdString();
    for (platform::TControl* other : others)
      EXPECT_FALSE(shown.intersects(other->Widget()->geometry()))
          << label->Caption().toStdString() << " runs into a control";
  }
  for (platform::TButton* button : {form.Button1, form.Button2, form.Button3, form.Button4}) {
    const auto* widget = qobject_cast<QPushButton*>(button->Widget());
    // The text has to leave at least 4 pixels of the button's width free.
    EXPECT_LE(widget->fontMetrics().horizontalAdvance(widget->text()) + 4, widget->width())
        << widget->text().toStdString() << " does not fit its button";
  }
}

TEST_P(WindowLanguageTest, TextsAreThoseOfTheLanguage) {
  TForm1 form;
  const bool japanese = GetParam() == platform::TLanguage::Japanese;
  EXPECT_EQ(form.Label4->Caption(), japanese ? QStringLiteral("保存先フォルダ") : QStringLiteral("Destination"));
  EXPECT_EQ(qobject_cast<QPushButton*>(form.Button2->Widget())->text(),
            japanese ? QStringLiteral("WAV作成") : QStringLiteral("Make WAV"));
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowLanguageTest,
                         testing::Values(platform::TLanguage::Japanese, platform::TLanguage::English),
                         [](const testing::TestParamInfo<platform::TLanguage>& info) {
                           // GoogleTest needs distinct names within a suite. A further language
                           // would also come out as English here, so it needs its own branch, as
                           // do the expected texts above.
                           return info.param == platform::TLanguage::Japanese ? "Japanese" : "English";
                         });

TEST_F(MainWindowTest, FileNamedAtStartLoadsAsADrop) {
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  // Goes straight to the entry point for a file given at start, with no drag events, and expects
  // the same labels a drop gives.
  form_->OpenFile(source);
  EXPECT_EQ(form_->Label6->Caption(), source);
  EXPECT_EQ(form_->Label2->Caption(), QStringLiteral("演奏時間:1分0秒"));
  EXPECT_EQ(form_->Label5->Caption(), folder_);
}

// Runs a validator on one of the files a desktop shows; it must pass with
// nothing to say.
void ExpectValid(const QString& program, const QStringList& arguments) {
  // Skipping returns from this helper only, although it marks the calling test as skipped. Callers
  // therefore make their own checks first and call this last.
  if (QStandardPaths::findExecutable(program).isEmpty()) GTEST_SKIP() << program.toStdString() << " is not installed";
  QProcess validate;
  validate.start(program, arguments);
  ASSERT_TRUE(validate.waitForFinished(60000));
  const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
  EXPECT_EQ(validate.exitCode(), 0) << said.toStdString();
  // A validator may print warnings and still exit with zero, so the W: and E: marks are looked for
  // as well.
  EXPECT_FALSE(said.contains("W:") || said.contains("E:")) << said.toStdString();
}

TEST(DesktopEntryTest, PassesTheFileAndValidates) {
  QFile entry(QStringLiteral(VARNELO_DESKTOP_FILE));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  // The newlines on both sides demand the complete line. %f hands over one file path, which
  // matches a window that loads a single file.
  EXPECT_TRUE(entry.readAll().contains("\nExec=varnelo %f\n"));
  ExpectValid(QStringLiteral("desktop-file-validate"), {QStringLiteral(VARNELO_DESKTOP_FILE)});
}

TEST(DesktopEntryTest, MetainfoNamesTheEntryAndValidates) {
  QFile metainfo(QStringLiteral(VARNELO_METAINFO_FILE));
  ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
  // The id has to match the desktop entry's file name, or software centres cannot link the two.
  EXPECT_TRUE(metainfo.readAll().contains("<launchable type=\"desktop-id\">varnelo.desktop</launchable>"));
  ExpectValid(QStringLiteral("appstreamcli"),
              {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
               QStringLiteral(VARNELO_METAINFO_FILE)});
}

// Qt's own dialogs (Open, Cancel, Look in...) speak the user's language.
TEST(QtTranslationsTest, DialogsSpeakTheLocalesLanguage) {
  if (!platform::Application->UseQtTranslations(QLocale(QLocale::Japanese)))
    GTEST_SKIP() << "Qt's translations (qt6-translations-l10n) are not installed";
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("開く(&O)"));
  EXPECT_TRUE(platform::Application->UseQtTranslations(QLocale(QLocale::German)));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Öffnen"));
  // The C locale has no translation, so the call reports false. It must still remove the German
  // one, which is why the English source text comes back.
  EXPECT_FALSE(platform::Application->UseQtTranslations(QLocale(QLocale::C)));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Open"));
  // Translations are shared by the whole process, so the default locale is put back for the tests
  // that follow.
  platform::Application->UseQtTranslations(QLocale());
}

TEST_F(MainWindowTest, FailedLoadClearsTheTexts) {
  Drop({MakeMinuteFile(QStringLiteral("take1.wav"))});
  ASSERT_EQ(form_->Label2->Caption(), QStringLiteral("演奏時間:1分0秒"));
  const QString text = folder_ + QStringLiteral("notes.wav");
  WriteFile(text, Bytes(100, 'x'));
  // The first file exists but is no wave, the second does not exist; they fail at different stages
  // and have to leave the same labels.
  for (const QString& bad : {text, folder_ + QStringLiteral("gone.wav")}) {
    // Loads the good file again in each round, so that there are texts for the failure to clear.
    Drop({folder_ + QStringLiteral("take1.wav")});
    bool shown = false;
    ExpectErrorReport(bad, &shown);
    Drop({bad});
    EXPECT_TRUE(shown);
    // The source label names the file that failed, although nothing is loaded from it.
    EXPECT_EQ(form_->Label6->Caption(), bad);
    EXPECT_EQ(form_->Label2->Caption(), QStringLiteral("演奏時間")) << bad.toStdString();
    EXPECT_EQ(form_->Label3->Caption(), QStringLiteral("WAV属性")) << bad.toStdString();
  }
}

TEST_F(MainWindowTest, EmptyDestinationIsRefused) {
  Drop({MakeMinuteFile(QStringLiteral("take1.wav"))});
  // Has to come after the drop, which sets the destination itself.
  SetDestinationFolder(QString());
  ExpectRefusedCopy(QStringLiteral("100"), QStringLiteral("保存先フォルダ"));
  // An empty folder joined with the name would be a relative path, so a copy that slipped through
  // would appear in the working folder.
  EXPECT_FALSE(QFile::exists(QStringLiteral("take1 (100ms).wav"))) << "nothing in the working folder";
}

TEST_F(MainWindowTest, EnterPressesAFocusedButton) {
  form_->Edit1->SetText(QStringLiteral("250"));
  form_->Button4->Widget()->setFocus();
  // Return, keypad Enter and Space each have to press the button exactly once: 250, -250, 250,
  // -250.
  QTest::keyClick(form_->Button4->Widget(), Qt::Key_Return);
  EXPECT_EQ(form_->Edit1->Text(), QStringLiteral("-250"));
  QTest::keyClick(form_->Button4->Widget(), Qt::Key_Enter);
  EXPECT_EQ(form_->Edit1->Text(), QStringLiteral("250"));
  QTest::keyClick(form_->Button4->Widget(), Qt::Key_Space);
  EXPECT_EQ(form_->Edit1->Text(), QStringLiteral("-250"));
}

TEST_F(MainWindowTest, SignFlipStaysWithinTheCorrectionsRange) {
  // The lowest 32-bit value has no positive counterpart, since 2147483648 is one past the maximum.
  // The flip is refused and the field keeps its text; the maximum itself flips without trouble.
  form_->Edit1->SetText(QStringLiteral("-2147483648"));
  bool shown = false;
  ExpectErrorReport(QStringLiteral("2147483648"), &shown);
  Click(form_->Button4);
  EXPECT_TRUE(shown);
  EXPECT_EQ(form_->Edit1->Text(), QStringLiteral("-2147483648"));
  form_->Edit1->SetText(QStringLiteral("2147483647"));
  Click(form_->Button4);
  EXPECT_EQ(form_->Edit1->Text(), QStringLiteral("-2147483647"));
}

TEST_F(MainWindowTest, RefusedCopyNeverShowsFinished) {
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  Drop({source});
  // Cutting 70000 ms from a file of 60000 ms would leave less than nothing, so the correction is
  // refused and no file may appear.
  ExpectRefusedCopy(QStringLiteral("-70000"), QStringLiteral("-70000"));
  EXPECT_FALSE(QFile::exists(folder_ + QStringLiteral("take1 (-70000ms).wav")));
}

// ---- Faults during a copy --------------------------------------------------------

struct FaultCase {
  friend std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.name; }
  const char* name;
  // Breaks something after the file is loaded and the folder chosen; returns
  // a text the error report must contain.
  std::function<QString(const QString& source, const QString& destination)> sabotage;
};

// Adds a parameter to the existing window fixture, so each fault runs against a fresh window and
// folder.
class CopyFaultTest : public MainWindowTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(CopyFaultTest, IsReportedLeavesNoFileAndTheWindowGoesOn) {
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  const QString destination = folder_ + QStringLiteral("out/");
  ASSERT_TRUE(QDir().mkpath(destination));
  const QString output = destination + QStringLiteral("take1 (-250ms).wav");
  const Bytes earlier(64, 0x77);
  // Occupies the exact name the copy would take, so a failed copy that touches its target too
  // early is noticed.
  WriteFile(output, earlier);
  Drop({source});
  SetDestinationFolder(destination);
  // The sabotage runs while the arguments are evaluated: after the file is loaded and the folder
  // chosen, but before the copy is clicked.
  ExpectRefusedCopy(QStringLiteral("-250"), GetParam().sabotage(source, destination));
  // One of the cases deletes this folder, and then there is nothing left to compare.
  if (QDir(destination).exists()) {
    EXPECT_EQ(testing_support::ListFiles(destination), std::vector<std::string>{"take1 (-250ms).wav"});
    EXPECT_EQ(ReadFile(output), earlier);
  }
  Click(form_->Button4);
  EXPECT_EQ(form_->Edit1->Text(), QStringLiteral("250")) << "the window still takes commands";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CopyFaultTest,
    testing::Values(
        FaultCase{"DestinationRemoved",
                  [](const QString&, const QString& destination) {
                    QDir(destination).removeRecursively();
                    return destination;
                  }},
        FaultCase{"DestinationNotWritable",
                  [](const QString&, const QString&) {
                    // Nothing can be created there, not even by root.
                    SetDestinationFolder(QStringLiteral("/proc/"));
                    // The report has to name the output file itself, not just the folder.
                    return QStringLiteral("/proc/take1 (-250ms).wav");
                  }},
        FaultCase{"SourceRemoved",
                  [](const QString& source, const QString&) {
                    QFile::remove(source);
                    return source;
                  }},
        FaultCase{"SourceTruncated",
                  [](const QString& source, const QString&) {
                    // The header read at load time still states 10584000 data bytes, but only
                    // 1000000 remain, so the copy runs out of input partway.
                    QFile::resize(source, 44 + 1000000);
                    return source;
                  }}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST_F(MainWindowTest, ClosingTheWindowAbandonsTheCopy) {
  TWaveFixture w;
  // Long enough that the copy lets events run several times (every 20 ms).
  w.Data = Bytes(std::size_t{256} << 20, 0x11);
  const QString source = folder_ + QStringLiteral("long.wav");
  WriteFile(source, w.Build());
  Drop({source});
  form_->Edit1->SetText(QStringLiteral("1"));
  // The last message is kept by the application object across tests, so it is compared with its
  // earlier value and not with empty text.
  const QString previousReport = platform::Application->LastErrorMessage();
  // Runs from the copy's first look at the event queue.
  QTimer::singleShot(0, form_->Widget(), [this] { form_->Close(); });
  Click(form_->Button2);
  EXPECT_TRUE(form_->Closed());
  EXPECT_EQ(platform::Application->LastErrorMessage(), previousReport) << "no error report";
  EXPECT_NE(form_->StatusBar1->PanelText(0), QStringLiteral("終わりました"));
  // The partial output has to be gone by the time the click returns, leaving the source alone in
  // the folder.
  EXPECT_EQ(testing_support::ListFiles(dir_.path()), std::vector<std::string>{"long.wav"});
}

// ---- The folder chooser ------------------------------------------------------

QWidget* Child(QWidget* w, const char* name) { return w->findChild<QWidget*>(QString::fromLatin1(name)); }

QString StatusOf(QWidget* browser) { return qobject_cast<QLabel*>(Child(browser, "StatusText"))->text(); }

void TypeAndConfirm(QWidget* browser, const QString& text) {
  auto* edit = qobject_cast<QLineEdit*>(Child(browser, "FolderEdit"));
  edit->setText(text);
  // The click is queued so that the calling handler can finish first; OK may open a message box
  // whose loop would otherwise run inside it. Tying the call to the browser drops it if the
  // browser is destroyed before then.
  QMetaObject::invokeMethod(browser, [browser] {
    for (auto* b : browser->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("OK")) b->click();
  }, Qt::QueuedConnection);
}

QTreeView* TreeOf(QWidget* browser) { return qobject_cast<QTreeView*>(Child(browser, "FolderTree")); }

// Finds the button by its caption and returns null if there is none.
QPushButton* OkOf(QWidget* browser) {
  for (auto* b : browser->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("OK")) return b;
  return nullptr;
}

TEST_F(MainWindowTest, FolderChooserValidatesAndReturnsTheFolder) {
  const QString target = dir_.path();
  bool refused = false;
  // Events nest here: the button click opens the browser, this handler types a bad name, and the
  // box refusing it gets the inner handler. That one queues the good name, whose acceptance
  // finally lets the outer click return.
  WhenWindowAppears(Named(QStringLiteral("BrowseForFolderDialog")), [&](QWidget* browser) {
    auto* title = qobject_cast<QLabel*>(Child(browser, "Title"));
    EXPECT_EQ(title->text(), QStringLiteral("フォルダを選択して下さい。"));
    EXPECT_EQ(StatusOf(browser), QString()) << "no destination yet selects nothing";
    EXPECT_FALSE(OkOf(browser)->isEnabled()) << "nothing to choose";
    // A modal dialog with an owner would disable that window, so an enabled main window shows that
    // the browser has none.
    EXPECT_TRUE(form_->Widget()->isEnabled()) << "the browser has no owner window";

    WhenWindowAppears(ModalOf<QMessageBox>(), [&, browser](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      refused = true;
      EXPECT_EQ(box->text(), QStringLiteral("/no/such/folder ディレクトリは存在しません"));
      EXPECT_EQ(box->windowTitle(), QStringLiteral("確認"));
      EXPECT_EQ(box->icon(), QMessageBox::Question);
      box->button(QMessageBox::Ok)->click();
      // The browser stays open for a corrected name.
      QTimer::singleShot(0, browser, [browser, target] {
        EXPECT_TRUE(browser->isVisible());
        TypeAndConfirm(browser, target);
      });
    });
    TypeAndConfirm(browser, QStringLiteral("/no/such/folder"));
  });
  Click(form_->Button3);
  EXPECT_TRUE(refused);
  // The chosen path comes back without a trailing slash, and the window adds one.
  EXPECT_EQ(form_->Label5->Caption(), target + u'/');
}

TEST_F(MainWindowTest, FolderChooserOpensBesideTheWindowOnTheDestination) {
  const QString inner = folder_ + QStringLiteral("a/b");
  ASSERT_TRUE(QDir().mkpath(inner));
  // A dot-folder beside the destination, there to be absent from the tree at first and listed
  // later.
  ASSERT_TRUE(QDir().mkpath(folder_ + QStringLiteral("a/.hidden")));
  SetDestinationFolder(inner + u'/');
  bool seen = false;
  WhenWindowAppears(Named(QStringLiteral("BrowseForFolderDialog")), [&](QWidget* browser) {
    seen = true;
    const QRect main = form_->Widget()->frameGeometry();
    EXPECT_FALSE(browser->frameGeometry().contains(main.topLeft()))
        << "the main window's title and first controls stay in view";
    EXPECT_TRUE(form_->Widget()->isEnabled());

    EXPECT_EQ(StatusOf(browser), inner);
    EXPECT_TRUE(OkOf(browser)->isEnabled());
    QTreeView* tree = TreeOf(browser);
    const auto* model = qobject_cast<const QFileSystemModel*>(tree->model());
    const QModelIndex current = tree->currentIndex();
    EXPECT_EQ(model->filePath(current), inner);
    // Only the parent has to be expanded; the destination itself is the current row.
    EXPECT_TRUE(tree->isExpanded(current.parent())) << "expanded down to the destination";
    EXPECT_FALSE(model->data(current, Qt::DecorationRole).value<QIcon>().isNull()) << "a folder icon";

    // Dot-folders are listed only once the typed path names one.
    const auto names = [&] {
      QStringList list;
      const QModelIndex parent = model->index(folder_ + QStringLiteral("a"));
      for (int row = 0; row < model->rowCount(parent); ++row) list << model->index(row, 0, parent).data().toString();
      return list;
    };
    EXPECT_FALSE(names().contains(QStringLiteral(".hidden")));
    auto* edit = qobject_cast<QLineEdit*>(Child(browser, "FolderEdit"));
    edit->setText(folder_ + QStringLiteral("a/.hidden"));
    // QFileSystemModel fills its rows in the background, so the check is repeated with events
    // running for up to five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(names().contains(QStringLiteral(".hidden")), 5000);
    // Closes the browser; until then the click that opened it cannot return.
    qobject_cast<QDialog*>(browser)->reject();
  });
  Click(form_->Button3);
  EXPECT_TRUE(seen);
}

TEST(BrowseCallbackTest, AnswersEachEvent) {
  // Stands in for the dialog and records what the callback asks of it, so no window is needed.
  struct TRecorder : platform::TFolderBrowser {
    void SetSelection(const platform::TPath& folder) override { selected.push_back(folder); }
    void SetStatusText(const QString& text) override { status.push_back(text); }
    std::vector<platform::TPath> selected;
    QStringList status;
  } browser;
  // Contains a byte that is not UTF-8, to show that the path is handed on as bytes while the
  // status text shows it as an escape.
  const platform::TPath initial = platform::TPath::FromBytes("/srv/take\xE9/");
  EXPECT_FALSE(BrowseCallback(browser, platform::TBrowseInitialized{}, initial));
  EXPECT_EQ(browser.selected, std::vector<platform::TPath>{initial});
  EXPECT_FALSE(BrowseCallback(browser, platform::TBrowseSelectionChanged{initial}, initial));
  // A change to an empty selection has to clear the status text, hence the empty second entry
  // below.
  EXPECT_FALSE(BrowseCallback(browser, platform::TBrowseSelectionChanged{}, initial));
  EXPECT_EQ(browser.status, (QStringList{QStringLiteral("/srv/take\\xE9/"), QString()}));
  EXPECT_TRUE(browser.selected.size() == 1) << "only the start selects";
}

TEST_F(MainWindowTest, FolderChooserAtTheRootKeepsOneSeparator) {
  WhenWindowAppears(Named(QStringLiteral("BrowseForFolderDialog")),
                    [](QWidget* browser) { TypeAndConfirm(browser, QStringLiteral("/")); });
  Click(form_->Button3);
  // The root already ends in a separator, so adding one without looking would give two.
  EXPECT_EQ(form_->Label5->Caption(), QStringLiteral("/"));
}

TEST_F(MainWindowTest, CancelledFolderChooserEmptiesTheFolder) {
  SetDestinationFolder(folder_);
  WhenWindowAppears(Named(QStringLiteral("BrowseForFolderDialog")),
                    [](QWidget* browser) { qobject_cast<QDialog*>(browser)->reject(); });
  Click(form_->Button3);
  // Unlike a cancelled file dialog, which falls back to the source's folder, cancelling here
  // empties the destination, and a copy is then refused until a folder is chosen.
  EXPECT_EQ(form_->Label5->Caption(), QString());
}

}  // namespace
