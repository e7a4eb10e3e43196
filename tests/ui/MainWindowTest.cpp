// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Translate.h"
#include "ui/FileFolder.h"
#include "ui/Startup.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/Shell.h"
#include "tests/WaveFixture.h"
#include "ui/Unit1.h"
#include "wave/correct/CorrectedWave.h"
#include "wave/format/WaveTexts.h"
#include "wave/format/WaveReader.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QAccessible>
#include <QScreen>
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

// Waits until the window's job (a load, a copy) has ended and the window
// takes commands again.
void WaitForJob(TForm1& form) {
  if (!form.Busy()) return;
  QSignalSpy finished(&form, &TForm1::JobFinished);
  ASSERT_TRUE(finished.wait(60000)) << "the job did not end";
}

// A fresh window for each test, created as the program creates it, with
// nothing loaded.
class MainWindowTest : public testing::Test {
protected:
  void SetUp() override {
    form_ = std::make_unique<TForm1>();
    form_->show();
    folder_ = dir_.path() + u'/';
  }
  void TearDown() override { form_.reset(); }

  // A one-minute 16-bit stereo file at 44 100 Hz.
  QString MakeMinuteFile(const QString& name) {
    TWaveFixture w;
    w.Data = NumberedFrames(44100 * 60, 4);
    const QString path = folder_ + name;
    WriteFile(path, w.Build());
    return path;
  }

  // Clicks a button and lets the job it starts, if any, run to its end.
  void Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    WaitForJob(*form_);
  }

  // A drop the window must take; its load runs to its end.
  void Drop(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    DropUrls(urls);
  }

  void DropUrls(const QList<QUrl>& urls) {
    ASSERT_TRUE(SendDrop(urls)) << "the window refused a drag of a wave file";
    WaitForJob(*form_);
  }

  // Sends a drag and, where it was accepted, the drop; whether it was.
  bool SendDrop(const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(100, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_.get(), &drop);
    return true;
  }

  // Expects the error report for the next handler: a message box over the
  // window with the stop icon, the program's name and an OK button, whose
  // text contains `fragment`. Closes it with OK.
  void ExpectErrorReport(const QString& fragment, bool* shown) {
    WhenWindowAppears(ModalOf<QMessageBox>(), [this, fragment, shown](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      *shown = true;
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Varnelo"));
      EXPECT_EQ(box->parentWidget(), form_.get()) << "centred on the window";
      EXPECT_TRUE(box->text().contains(fragment)) << box->text().toStdString();
      ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
      box->button(QMessageBox::Ok)->click();
    });
  }

  // "WAV作成" with `correction` must be refused with a report containing
  // `fragment`, and the status bar must not say the copy finished.
  void ExpectRefusedCopy(const QString& correction, const QString& fragment) {
    form_->Edit1->setText(correction);
    bool shown = false;
    ExpectErrorReport(fragment, &shown);
    Click(form_->Button2);
    EXPECT_TRUE(shown);
    EXPECT_EQ(form_->StatusText(), QString()) << "no progress and no \"finished\" stay behind";
  }

  // A header, then 1 GiB of nothing (a sparse file) and no data tag: a load
  // searches it through and fails, slowly enough to be caught running.
  QString MakeSearchedFile(const QString& name) {
    TWaveFixture w;
    Bytes header = w.Build();
    header.resize(36);
    const QString path = folder_ + name;
    WriteFile(path, header);
    EXPECT_EQ(::truncate(path.toUtf8().constData(), std::int64_t{1} << 30), 0);
    return path;
  }

  // Opens the folder chooser and runs `act` on it once it is up; returns
  // once it has closed.
  void WithChooser(const std::function<void(TFolderChooser*)>& act) {
    Click(form_->Button3);
    ASSERT_NE(form_->FolderChooser(), nullptr);
    act(form_->FolderChooser());
    QTRY_VERIFY_WITH_TIMEOUT(form_->FolderChooser() == nullptr, 10000);
  }

  QTemporaryDir dir_;
  QString folder_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(MainWindowTest, StartsEmptyWithItsControls) {
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Varnelo v1.13"));
  EXPECT_EQ(form_->size(), QSize(338, 294));
  EXPECT_EQ(form_->Label6->Caption(), QString());
  EXPECT_EQ(form_->Label5->Caption(), QString());
  EXPECT_EQ(form_->Edit1->text(), QString());
  EXPECT_EQ(form_->Label2->text(), QStringLiteral("演奏時間"));
  EXPECT_EQ(form_->Label3->text(), QStringLiteral("WAV属性"));
  EXPECT_EQ(form_->Button2->geometry(), QRect(16, 208, 75, 25));
  EXPECT_TRUE(form_->acceptDrops()) << "registered as a drop target at creation";
  // Tab runs 参照, WAV作成, 参照, the correction, ＋／－.
  const auto nextTabStop = [](QWidget* w) {
    do w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
    return w;
  };
  EXPECT_EQ(nextTabStop(form_->Button1), form_->Button2);
  EXPECT_EQ(nextTabStop(form_->Button2), form_->Button3);
  EXPECT_EQ(nextTabStop(form_->Button3), form_->Edit1);
  EXPECT_EQ(nextTabStop(form_->Edit1), form_->Button4);
}

TEST_F(MainWindowTest, TypicalUseThroughTheFileDialog) {
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  WhenWindowAppears(ModalOf<QFileDialog>(), [&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("WAVEファイル(*.wav)")});
    dialog->selectFile(source);
    static_cast<QDialog*>(dialog)->accept();
  });
  Click(form_->Button1);
  EXPECT_EQ(form_->Label6->Caption(), source);
  EXPECT_EQ(form_->Label2->text(), QStringLiteral("演奏時間:1分0秒"));
  EXPECT_EQ(form_->Label3->text(), QStringLiteral("WAV属性:stereo/16bit/44100Hz"));
  EXPECT_EQ(form_->Label5->Caption(), folder_);
  EXPECT_EQ(form_->LoadedFile().Info.FmtTagOffset, 12);
  EXPECT_EQ(form_->LoadedFile().Info.DataTagOffset, 36);

  QTest::keyClicks(form_->Edit1, QStringLiteral("250"));
  Click(form_->Button4);
  EXPECT_EQ(form_->Edit1->text(), QStringLiteral("-250"));
  Click(form_->Button4);
  EXPECT_EQ(form_->Edit1->text(), QStringLiteral("250"));
  Click(form_->Button4);
  Click(form_->Button2);

  // The window writes exactly what the wave core writes.
  QTemporaryDir coreDir;
  const QString coreOut = coreDir.filePath(QStringLiteral("core.wav"));
  wave::WriteCorrectedWave(wave::ReadWaveInfo(source), source, coreOut, -250);
  const QString out = folder_ + QStringLiteral("take1 (-250ms).wav");
  ASSERT_TRUE(QFile::exists(out));
  EXPECT_EQ(ReadFile(out), ReadFile(coreOut));
  EXPECT_EQ(ReadFile(out).size(), 44u + 44100 * 60 * 4 - 11000 * 4);
  EXPECT_EQ(form_->StatusText(), QStringLiteral("終わりました"));
}

TEST_F(MainWindowTest, DropLoadsTheFirstOfSeveralFiles) {
  const QString first = MakeMinuteFile(QStringLiteral("first.wav"));
  const QString second = MakeMinuteFile(QStringLiteral("second.wav"));
  Drop({first, second});
  EXPECT_EQ(form_->Label6->Caption(), first);
  EXPECT_EQ(form_->Label2->text(), QStringLiteral("演奏時間:1分0秒"));
  EXPECT_EQ(form_->Label5->Caption(), folder_);
}

// Recorders write ZOOM0001.WAV: a drop and "Open with" take it as they take
// take1.wav. What a drop could not load is refused before it is dropped.
TEST_F(MainWindowTest, WaveFilesInEitherCaseAreTakenAndOthersRefusedAtTheDrag) {
  const QString upper = MakeMinuteFile(QStringLiteral("ZOOM0001.WAV"));
  Drop({upper});
  EXPECT_EQ(form_->Label6->Caption(), upper);
  EXPECT_EQ(form_->Label2->text(), QStringLiteral("演奏時間:1分0秒"));
  const QString mixed = MakeMinuteFile(QStringLiteral("Take2.Wav"));
  form_->OpenFile(mixed);
  WaitForJob(*form_);
  EXPECT_EQ(form_->Label6->Caption(), mixed);

  WriteFile(folder_ + QStringLiteral("notes.txt"), Bytes(10, 'x'));
  ASSERT_TRUE(QDir().mkpath(folder_ + QStringLiteral("takes.wav")));
  for (const QString& refused : {folder_ + QStringLiteral("notes.txt"), folder_ + QStringLiteral("takes.wav")})
    EXPECT_FALSE(SendDrop({QUrl::fromLocalFile(refused)})) << refused.toStdString();
  EXPECT_EQ(form_->Label6->Caption(), mixed);
}

TEST_F(MainWindowTest, DropOfALongPathKeepsItWhole) {
  QString deep = folder_;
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
  const QLabel* shown = form_->Label6;
  EXPECT_TRUE(shown->text().contains(QChar(0x2026))) << shown->text().toStdString();
  EXPECT_TRUE(shown->text().endsWith(QStringLiteral("take1.wav"))) << shown->text().toStdString();
  EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), shown->width());
  EXPECT_EQ(shown->toolTip(), source);
}

TEST_F(MainWindowTest, LabelsLieBeneathTheButtons) {
  // Label5 overlaps the second 参照 by its top row of pixels.
  const QRect button = form_->Button3->geometry();
  const QRect label = form_->Label5->geometry();
  const QRect both = button.intersected(label);
  ASSERT_FALSE(both.isEmpty());
  EXPECT_EQ(form_->childAt(both.center()), form_->Button3);
}

TEST_F(MainWindowTest, CancelledFileDialogKeepsTheSource) {
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  Drop({source});
  form_->SetDestinationFolder(QStringLiteral("/elsewhere/"));
  WhenWindowAppears(ModalOf<QFileDialog>(), [this](QWidget* w) {
    EXPECT_EQ(qobject_cast<QFileDialog*>(w)->directory().absolutePath() + u'/', folder_)
        << "it opens where the loaded file is";
    qobject_cast<QDialog*>(w)->reject();
  });
  Click(form_->Button1);
  EXPECT_EQ(form_->Label6->Caption(), source);
  EXPECT_EQ(form_->Label5->Caption(), folder_);
}

TEST_F(MainWindowTest, FileDialogLeavesNothingInTheConfigurationFolder) {
  QTemporaryDir config;
  const QByteArray before = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  WhenWindowAppears(ModalOf<QFileDialog>(), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  Click(form_->Button1);
  QCoreApplication::processEvents();
  qputenv("XDG_CONFIG_HOME", before);
  EXPECT_TRUE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
      << QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u',').toStdString();
}

TEST_F(MainWindowTest, NonIntegerCorrectionIsReportedAndTheWindowGoesOn) {
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  Drop({source});
  ExpectRefusedCopy(QStringLiteral("12ms"), QStringLiteral("「12ms」"));

  form_->Edit1->setText(QString());
  bool shown = false;
  ExpectErrorReport(QStringLiteral("「」"), &shown);
  Click(form_->Button4);
  EXPECT_TRUE(shown);
  EXPECT_EQ(form_->Edit1->text(), QString());

  // The window still takes commands.
  form_->Edit1->setText(QStringLiteral("+100"));
  Click(form_->Button2);
  EXPECT_TRUE(QFile::exists(folder_ + QStringLiteral("take1 (100ms).wav")));
  EXPECT_EQ(form_->StatusText(), QStringLiteral("終わりました"));
}

TEST_F(MainWindowTest, UnreadableFileIsReportedAndLaterStepsSkipped) {
  form_->SetDestinationFolder(QStringLiteral("/kept/"));
  const QString missing = folder_ + QStringLiteral("gone.wav");
  bool shown = false;
  ExpectErrorReport(missing, &shown);
  Drop({missing});
  EXPECT_TRUE(shown);
  EXPECT_EQ(form_->Label5->Caption(), QStringLiteral("/kept/")) << "the error ends the handler";
  EXPECT_EQ(form_->LastErrorMessage().contains(missing), true);
}

TEST_F(MainWindowTest, FileThatIsNoWaveLeavesNothingLoaded) {
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  Drop({source});
  const QString text = folder_ + QStringLiteral("notes.wav");
  WriteFile(text, Bytes(100, 'x'));
  bool shown = false;
  ExpectErrorReport(QStringLiteral("「fmt 」"), &shown);
  Drop({text});
  EXPECT_TRUE(shown);
  EXPECT_EQ(form_->LoadedFile().Info.Header, wave::TWaveHeader{});

  // A copy now cannot pair the new path with the old file's header.
  form_->SetDestinationFolder(folder_);
  ExpectRefusedCopy(QStringLiteral("100"), QStringLiteral("読み込まれていない"));
  EXPECT_FALSE(QFile::exists(folder_ + QStringLiteral("notes (100ms).wav")));
}

// A file manager percent-encodes a name's bytes in the URL it drops.
TEST_F(MainWindowTest, DroppedNameThatIsNotUtf8IsKeptByteForByte) {
  TWaveFixture w;
  w.Data = NumberedFrames(44100, 4);
  const QByteArray source = folder_.toUtf8() + "caf\xe9.wav";
  WriteFile(QString::fromUtf8(folder_.toUtf8()) + QStringLiteral("plain.wav"), w.Build());
  ASSERT_EQ(::rename((folder_ + QStringLiteral("plain.wav")).toUtf8().constData(), source.constData()), 0);
  DropUrls({QUrl::fromEncoded("file://" + folder_.toUtf8().toPercentEncoding("/") + "caf%E9.wav")});
  EXPECT_EQ(form_->Label6->Caption(), folder_ + QStringLiteral("caf\\xE9.wav"));
  EXPECT_EQ(form_->Label2->text(), QStringLiteral("演奏時間:0分1秒"));
  form_->Edit1->setText(QStringLiteral("5"));
  Click(form_->Button2);
  EXPECT_EQ(form_->StatusText(), QStringLiteral("終わりました"));
  EXPECT_EQ(::access((folder_.toUtf8() + "caf\xe9 (5ms).wav").constData(), F_OK), 0);
  testing_support::RemoveFilesIn(folder_);  // Qt cannot name them to remove them
}

TEST_F(MainWindowTest, LongLoadShowsItsProgress) {
  const QString source = MakeSearchedFile(QStringLiteral("long.wav"));
  QStringList seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const QString text = form_->StatusText();
    if (seen.isEmpty() || seen.back() != text) seen << text;
  });
  watch.start(1);
  bool shown = false;
  ExpectErrorReport(QStringLiteral("「data」"), &shown);
  Drop({source});
  watch.stop();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(seen.filter(QStringLiteral("読み込み中 ")).isEmpty()) << seen.join(u',').toStdString();
  EXPECT_EQ(form_->StatusText(), QString()) << "no progress stays behind";
}

TEST_F(MainWindowTest, WindowHasItsIcon) {
  EXPECT_FALSE(QIcon(QStringLiteral(":/varnelo.png")).isNull()) << "the icon is compiled into the program";
  EXPECT_FALSE(form_->windowIcon().isNull());
}

// "Open with Varnelo": a file named at start-up loads as a dropped one does.
// ---- The window in each language ---------------------------------------------

class WindowLanguageTest : public testing::TestWithParam<platform::TLanguage> {
protected:
  void SetUp() override { ASSERT_TRUE(platform::UseLanguage(GetParam())); }
  void TearDown() override { platform::UseLanguage(platform::TLanguage::Japanese); }
};

TEST_P(WindowLanguageTest, EveryTextFitsTheFixedLayout) {
  TForm1 form;
  // The longest texts the information lines take: an hour-long file of six
  // channels.
  form.Label2->setText(wave::MakePlayingTimeText(testing_support::LoadedPcm(48000, 4, 48000ull * 4 * 3725)));
  form.Label2->adjustSize();
  wave::TWaveHeader six;
  six.Channels = 6;
  six.BitsPerSample = 24;
  six.SampleRate = 192000;
  form.Label3->setText(wave::MakeAttributeText(six));
  form.Label3->adjustSize();

  const std::vector<QWidget*> others{form.Button1, form.Button2, form.Button3, form.Button4, form.Edit1, form.MoreButton};
  const QRect client(0, 0, 338, 272);  // above the status bar
  for (QLabel* label : {form.Label1, form.Label2, form.Label3, form.Label4, form.Label10, form.Label7, form.Label9}) {
    const QRect shown = label->geometry();
    EXPECT_TRUE(client.contains(shown)) << label->text().toStdString();
    for (QWidget* other : others)
      EXPECT_FALSE(shown.intersects(other->geometry())) << label->text().toStdString() << " runs into a control";
  }
  for (QPushButton* widget : {form.Button1, form.Button2, form.Button3, form.Button4}) {
    EXPECT_LE(widget->fontMetrics().horizontalAdvance(widget->text()) + 4, widget->width())
        << widget->text().toStdString() << " does not fit its button";
  }
}

// The panel's texts, in either language, within the panel and clear of
// its controls; each button's, box's and form's text fits its control.
TEST_P(WindowLanguageTest, PanelTextsFitTheirControls) {
  TForm1 form;
  form.MoreButton->click();
  form.AlignmentLabel->setText(
      QCoreApplication::translate("Unit1", "オフセット %1 秒、ずれ %2 ppm").arg(QStringLiteral("\u2212123.456789"), QStringLiteral("\u2212123.4")));
  form.AlignmentLabel->adjustSize();
  const QRect panel(0, 0, form.MorePanel->width(), form.MorePanel->height());
  const std::vector<QWidget*> controls{form.FormCombo, form.ValueEdit, form.BrowseValueButton, form.SmoothCheck,
                                       form.PlanLabel, form.CopyOffsetButton, form.AlignmentPlot, form.DayButton};
  for (QLabel* label : {form.FormLabel, form.ValueLabel, form.PlanCaption, form.AlignmentLabel}) {
    EXPECT_TRUE(panel.contains(label->geometry())) << label->text().toStdString();
    for (QWidget* other : controls)
      EXPECT_FALSE(label->geometry().intersects(other->geometry())) << label->text().toStdString() << " runs into a control";
  }
  for (QPushButton* button : {form.MoreButton, form.BrowseValueButton, form.CopyOffsetButton, form.DayButton})
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 4, button->width()) << button->text().toStdString();
  EXPECT_LE(form.SmoothCheck->sizeHint().width(), form.SmoothCheck->width()) << form.SmoothCheck->text().toStdString();
  for (int i = 0; i < form.FormCombo->count(); ++i)
    EXPECT_LE(form.FormCombo->fontMetrics().horizontalAdvance(form.FormCombo->itemText(i)) + 30, form.FormCombo->width())
        << form.FormCombo->itemText(i).toStdString();
}

TEST_P(WindowLanguageTest, TextsAreThoseOfTheLanguage) {
  TForm1 form;
  const bool japanese = GetParam() == platform::TLanguage::Japanese;
  EXPECT_EQ(form.Label4->text(), japanese ? QStringLiteral("保存先フォルダ") : QStringLiteral("Destination"));
  EXPECT_EQ(form.Button2->text(),
            japanese ? QStringLiteral("WAV作成") : QStringLiteral("Make WAV"));
  EXPECT_EQ(form.MoreButton->text(), japanese ? QStringLiteral("詳細") : QStringLiteral("More"));
  EXPECT_EQ(form.SmoothCheck->text(), japanese ? QStringLiteral("編集点を目立たなく") : QStringLiteral("Hide the edits"));
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowLanguageTest,
                         testing::Values(platform::TLanguage::Japanese, platform::TLanguage::English),
                         [](const testing::TestParamInfo<platform::TLanguage>& info) {
                           return info.param == platform::TLanguage::Japanese ? "Japanese" : "English";
                         });

TEST_F(MainWindowTest, FileNamedAtStartLoadsAsADrop) {
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  form_->OpenFile(source);
  WaitForJob(*form_);
  EXPECT_EQ(form_->Label6->Caption(), source);
  EXPECT_EQ(form_->Label2->text(), QStringLiteral("演奏時間:1分0秒"));
  EXPECT_EQ(form_->Label5->Caption(), folder_);
}

// Runs a validator on one of the files a desktop shows; it must pass with
// nothing to say.
void ExpectValid(const QString& program, const QStringList& arguments) {
  if (const auto missing = testing_support::MissingPrograms({program})) FAIL() << missing->toStdString();
  QProcess validate;
  validate.start(program, arguments);
  ASSERT_TRUE(validate.waitForFinished(60000));
  const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
  EXPECT_EQ(validate.exitCode(), 0) << said.toStdString();
  EXPECT_FALSE(said.contains("W:") || said.contains("E:")) << said.toStdString();
}

TEST(DesktopEntryTest, PassesTheFileAndValidates) {
  QFile entry(QStringLiteral(VARNELO_DESKTOP_FILE));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  EXPECT_TRUE(entry.readAll().contains("\nExec=varnelo %f\n"));
  ExpectValid(QStringLiteral("desktop-file-validate"), {QStringLiteral(VARNELO_DESKTOP_FILE)});
}

TEST(DesktopEntryTest, MetainfoNamesTheEntryAndValidates) {
  QFile metainfo(QStringLiteral(VARNELO_METAINFO_FILE));
  ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
  EXPECT_TRUE(metainfo.readAll().contains("<launchable type=\"desktop-id\">varnelo.desktop</launchable>"));
  ExpectValid(QStringLiteral("appstreamcli"),
              {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
               QStringLiteral(VARNELO_METAINFO_FILE)});
}

// Qt's own dialogs (Open, Cancel, Look in...) speak the user's language.
TEST(QtTranslationsTest, DialogsSpeakTheLocalesLanguage) {
  ASSERT_TRUE(UseQtTranslations(QLocale(QLocale::Japanese)))
      << "Qt's translations are not installed (scripts/setup.sh installs qt6-translations-l10n)";
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("開く(&O)"));
  EXPECT_TRUE(UseQtTranslations(QLocale(QLocale::German)));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Öffnen"));
  EXPECT_FALSE(UseQtTranslations(QLocale(QLocale::C)));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Open"));
  UseQtTranslations(QLocale());
}

TEST_F(MainWindowTest, FailedLoadClearsTheTexts) {
  Drop({MakeMinuteFile(QStringLiteral("take1.wav"))});
  ASSERT_EQ(form_->Label2->text(), QStringLiteral("演奏時間:1分0秒"));
  const QString text = folder_ + QStringLiteral("notes.wav");
  WriteFile(text, Bytes(100, 'x'));
  for (const QString& bad : {text, folder_ + QStringLiteral("gone.wav")}) {
    Drop({folder_ + QStringLiteral("take1.wav")});
    bool shown = false;
    ExpectErrorReport(bad, &shown);
    Drop({bad});
    EXPECT_TRUE(shown);
    EXPECT_EQ(form_->Label6->Caption(), bad);
    EXPECT_EQ(form_->Label2->text(), QStringLiteral("演奏時間")) << bad.toStdString();
    EXPECT_EQ(form_->Label3->text(), QStringLiteral("WAV属性")) << bad.toStdString();
  }
}

TEST_F(MainWindowTest, EmptyDestinationIsRefused) {
  Drop({MakeMinuteFile(QStringLiteral("take1.wav"))});
  form_->SetDestinationFolder(QString());
  ExpectRefusedCopy(QStringLiteral("100"), QStringLiteral("保存先フォルダ"));
  EXPECT_FALSE(QFile::exists(QStringLiteral("take1 (100ms).wav"))) << "nothing in the working folder";
}

TEST_F(MainWindowTest, EnterPressesAFocusedButton) {
  form_->Edit1->setText(QStringLiteral("250"));
  form_->Button4->setFocus();
  QTest::keyClick(form_->Button4, Qt::Key_Return);
  EXPECT_EQ(form_->Edit1->text(), QStringLiteral("-250"));
  QTest::keyClick(form_->Button4, Qt::Key_Enter);
  EXPECT_EQ(form_->Edit1->text(), QStringLiteral("250"));
  QTest::keyClick(form_->Button4, Qt::Key_Space);
  EXPECT_EQ(form_->Edit1->text(), QStringLiteral("-250"));
}

TEST_F(MainWindowTest, SignFlipStaysWithinTheCorrectionsRange) {
  form_->Edit1->setText(QStringLiteral("-2147483648"));
  bool shown = false;
  ExpectErrorReport(QStringLiteral("2147483648"), &shown);
  Click(form_->Button4);
  EXPECT_TRUE(shown);
  EXPECT_EQ(form_->Edit1->text(), QStringLiteral("-2147483648"));
  form_->Edit1->setText(QStringLiteral("2147483647"));
  Click(form_->Button4);
  EXPECT_EQ(form_->Edit1->text(), QStringLiteral("-2147483647"));
}

TEST_F(MainWindowTest, RefusedCopyNeverShowsFinished) {
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  Drop({source});
  ExpectRefusedCopy(QStringLiteral("-70000"), QStringLiteral("-70000"));
  EXPECT_FALSE(QFile::exists(folder_ + QStringLiteral("take1 (-70000ms).wav")));
}

// ---- Faults during a copy --------------------------------------------------------

struct FaultCase {
  friend std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.name; }
  const char* name;
  // Breaks something after the file is loaded and the folder chosen; returns
  // a text the error report must contain.
  std::function<QString(TForm1& form, const QString& source, const QString& destination)> sabotage;
};

class CopyFaultTest : public MainWindowTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(CopyFaultTest, IsReportedLeavesNoFileAndTheWindowGoesOn) {
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  const QString destination = folder_ + QStringLiteral("out/");
  ASSERT_TRUE(QDir().mkpath(destination));
  const QString output = destination + QStringLiteral("take1 (-250ms).wav");
  const Bytes earlier(64, 0x77);
  WriteFile(output, earlier);
  Drop({source});
  form_->SetDestinationFolder(destination);
  ExpectRefusedCopy(QStringLiteral("-250"), GetParam().sabotage(*form_, source, destination));
  if (QDir(destination).exists()) {
    EXPECT_EQ(testing_support::ListFiles(destination), std::vector<std::string>{"take1 (-250ms).wav"});
    EXPECT_EQ(ReadFile(output), earlier);
  }
  Click(form_->Button4);
  EXPECT_EQ(form_->Edit1->text(), QStringLiteral("250")) << "the window still takes commands";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CopyFaultTest,
    testing::Values(
        FaultCase{"DestinationRemoved",
                  [](TForm1&, const QString&, const QString& destination) {
                    QDir(destination).removeRecursively();
                    return destination;
                  }},
        FaultCase{"DestinationNotWritable",
                  [](TForm1& form, const QString&, const QString&) {
                    // Nothing can be created there, not even by root.
                    form.SetDestinationFolder(QStringLiteral("/proc/"));
                    return QStringLiteral("/proc/take1 (-250ms).wav");
                  }},
        FaultCase{"SourceRemoved",
                  [](TForm1&, const QString& source, const QString&) {
                    QFile::remove(source);
                    return source;
                  }},
        FaultCase{"SourceTruncated",
                  [](TForm1&, const QString& source, const QString&) {
                    QFile::resize(source, 44 + 1000000);
                    return source;
                  }}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// A copy large enough to be caught running.
QString MakeLongFile(const QString& folder) {
  TWaveFixture w;
  w.Data = Bytes(std::size_t{256} << 20, 0x11);
  const QString source = folder + QStringLiteral("long.wav");
  WriteFile(source, w.Build());
  return source;
}

TEST_F(MainWindowTest, ClosingTheWindowAbandonsTheCopy) {
  Drop({MakeLongFile(folder_)});
  form_->Edit1->setText(QStringLiteral("1"));
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  ASSERT_TRUE(form_->Busy());
  form_->close();
  EXPECT_FALSE(form_->Busy());
  QCoreApplication::processEvents();
  EXPECT_EQ(form_->LastErrorMessage(), QString()) << "no error report";
  EXPECT_NE(form_->StatusText(), QStringLiteral("終わりました"));
  EXPECT_EQ(testing_support::ListFiles(dir_.path()), std::vector<std::string>{"long.wav"});
}

// ---- One job at a time -------------------------------------------------------------

// While a job runs, what would start or change one is disabled (labels keep
// their captions), and the texts of a file being loaded wait for its load.
void ExpectCommandsEnabled(TForm1& form, bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{form.Button1, form.Button2, form.Button3, form.Button4,
                                                          form.Edit1})
    EXPECT_EQ(control->isEnabled(), enabled) << control->accessibleName().toStdString();
}

TEST_F(MainWindowTest, CommandsWaitWhileAFileLoads) {
  const QString first = MakeMinuteFile(QStringLiteral("take1.wav"));
  Drop({first});
  const QString broken = MakeSearchedFile(QStringLiteral("broken.wav"));
  bool shown = false;
  ExpectErrorReport(QStringLiteral("「data」"), &shown);
  ASSERT_TRUE(SendDrop({QUrl::fromLocalFile(broken)}));
  ASSERT_TRUE(form_->Busy());
  ExpectCommandsEnabled(*form_, false);
  EXPECT_EQ(form_->Label6->Caption(), first) << "the new path waits for its load";
  EXPECT_EQ(form_->Label2->text(), QStringLiteral("演奏時間:1分0秒"));
  EXPECT_EQ(form_->Button2->text(), QStringLiteral("WAV作成"));
  EXPECT_FALSE(SendDrop({QUrl::fromLocalFile(first)})) << "no second job";
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  WaitForJob(*form_);
  EXPECT_TRUE(shown);
  ExpectCommandsEnabled(*form_, true);
  EXPECT_EQ(testing_support::ListFiles(dir_.path()), (std::vector<std::string>{"broken.wav", "take1.wav"}))
      << "no copy of either file";
  EXPECT_EQ(form_->StatusText(), QString());
}

TEST_F(MainWindowTest, CopyRunsAloneAndItsEndIsShownUntilTheNextChange) {
  Drop({MakeLongFile(folder_)});
  form_->Edit1->setText(QStringLiteral("1"));
  QStringList seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (seen.isEmpty() || seen.back() != form_->StatusText()) seen << form_->StatusText();
  });
  watch.start(1);
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  ASSERT_TRUE(form_->Busy());
  ExpectCommandsEnabled(*form_, false);
  QTest::mouseClick(form_->Button2, Qt::LeftButton);  // disabled: no nested copy
  WaitForJob(*form_);
  watch.stop();
  ExpectCommandsEnabled(*form_, true);
  EXPECT_EQ(form_->StatusText(), QStringLiteral("終わりました"));
  // Progress only ever grew.
  int last = -1;
  for (const QString& text : seen.filter(QStringLiteral("処理中 "))) {
    const int percent = text.mid(4).chopped(1).toInt();
    EXPECT_GE(percent, last) << seen.join(u',').toStdString();
    last = percent;
  }
  QTest::keyClicks(form_->Edit1, QStringLiteral("0"));
  EXPECT_EQ(form_->StatusText(), QString()) << "a changed correction is a new job to come";
}

TEST_F(MainWindowTest, RelativeNameAtStartCountsFromTheWorkingFolder) {
  MakeMinuteFile(QStringLiteral("t.wav"));
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder_));
  form_->OpenFile(platform::TPath(QStringLiteral("t.wav")));
  WaitForJob(*form_);
  QDir::setCurrent(before);
  EXPECT_EQ(form_->Label6->Caption(), folder_ + QStringLiteral("t.wav"));
  EXPECT_EQ(form_->Label5->Caption(), folder_);
}

TEST_F(MainWindowTest, ControlsHaveNamesForScreenReadersInTheOrderSeen) {
  const auto name = [](QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
  };
  EXPECT_EQ(name(form_->Button1), QStringLiteral("対象WAV Fileを参照"));
  EXPECT_EQ(name(form_->Button3), QStringLiteral("保存先フォルダを参照"));
  EXPECT_EQ(name(form_->Button4), QStringLiteral("符号を反転"));
  EXPECT_EQ(name(form_->Edit1), QStringLiteral("補正時間(単位:1/1000秒)"));
  EXPECT_EQ(name(form_->StatusBar1), QStringLiteral("状態"));
  // The window's children as a screen reader walks them: top to bottom.
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form_.get());
  std::vector<QObject*> order;
  for (int i = 0; i < window->childCount(); ++i) order.push_back(window->child(i)->object());
  const auto at = [&](QObject* o) { return std::find(order.begin(), order.end(), o) - order.begin(); };
  const std::vector<QObject*> seen{form_->Label1, form_->Button1, form_->Label6, form_->Label2, form_->Label3,
                                   form_->Label4, form_->Label5, form_->Button3, form_->Label10, form_->Button4,
                                   form_->Edit1, form_->Button2, form_->Label7, form_->Label9, form_->StatusBar1};
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(at(seen[i - 1]), at(seen[i])) << i;
}

// ---- The folder chooser ------------------------------------------------------

QWidget* Child(QWidget* w, const char* name) { return w->findChild<QWidget*>(QString::fromLatin1(name)); }

QTreeView* TreeOf(QWidget* chooser) { return qobject_cast<QTreeView*>(Child(chooser, "FolderTree")); }

QPushButton* OkOf(QWidget* chooser) {
  for (auto* b : chooser->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("OK")) return b;
  return nullptr;
}

void TypeAndConfirm(QWidget* chooser, const QString& text) {
  qobject_cast<QLineEdit*>(Child(chooser, "FolderEdit"))->setText(text);
  OkOf(chooser)->click();
}

TEST_F(MainWindowTest, FolderChooserValidatesAndReturnsTheFolder) {
  const QString target = dir_.path();
  bool refused = false;
  WithChooser([&](TFolderChooser* chooser) {
    auto* title = qobject_cast<QLabel*>(Child(chooser, "Title"));
    EXPECT_EQ(title->text(), QStringLiteral("フォルダを選択して下さい。"));
    EXPECT_EQ(chooser->StatusText(), QString()) << "no destination yet selects nothing";
    EXPECT_FALSE(OkOf(chooser)->isEnabled()) << "nothing to choose";
    EXPECT_TRUE(form_->isEnabled()) << "the main window stays usable";
    EXPECT_FALSE(chooser->isModal());

    WhenWindowAppears(ModalOf<QMessageBox>(), [&, chooser](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      refused = true;
      EXPECT_EQ(box->text(), QStringLiteral("/no/such/folder ディレクトリは存在しません"));
      EXPECT_EQ(box->windowTitle(), QStringLiteral("確認"));
      EXPECT_EQ(box->icon(), QMessageBox::Question);
      EXPECT_EQ(box->parentWidget(), chooser) << "it stands over the chooser";
      box->button(QMessageBox::Ok)->click();
    });
    TypeAndConfirm(chooser, QStringLiteral("/no/such/folder"));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(chooser->isVisible()) << "open for a corrected name";
    TypeAndConfirm(chooser, target);
  });
  EXPECT_EQ(form_->Label5->Caption(), target + u'/');
}

TEST_F(MainWindowTest, FolderChooserOpensBesideTheWindowOnTheDestination) {
  const QString inner = folder_ + QStringLiteral("a/b");
  ASSERT_TRUE(QDir().mkpath(inner));
  ASSERT_TRUE(QDir().mkpath(folder_ + QStringLiteral("a/.hidden")));
  form_->SetDestinationFolder(inner + u'/');
  WithChooser([&](TFolderChooser* chooser) {
    const QRect main = form_->frameGeometry();
    EXPECT_FALSE(chooser->frameGeometry().contains(main.topLeft()))
        << "the main window's title and first controls stay in view";
    EXPECT_TRUE(form_->isEnabled());

    EXPECT_EQ(chooser->StatusText(), inner);
    EXPECT_TRUE(OkOf(chooser)->isEnabled());
    QTreeView* tree = TreeOf(chooser);
    const auto* model = qobject_cast<const QFileSystemModel*>(tree->model());
    const QModelIndex current = tree->currentIndex();
    EXPECT_EQ(model->filePath(current), inner);
    EXPECT_TRUE(tree->isExpanded(current.parent())) << "expanded down to the destination";
    EXPECT_FALSE(model->data(current, Qt::DecorationRole).value<QIcon>().isNull()) << "a folder icon";
    // Scrolled to it, once the folders above it are read.
    QTRY_VERIFY_WITH_TIMEOUT(tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex())), 5000);

    // Dot-folders are listed only once the typed path names one.
    const auto names = [&] {
      QStringList list;
      const QModelIndex parent = model->index(folder_ + QStringLiteral("a"));
      for (int row = 0; row < model->rowCount(parent); ++row) list << model->index(row, 0, parent).data().toString();
      return list;
    };
    EXPECT_FALSE(names().contains(QStringLiteral(".hidden")));
    qobject_cast<QLineEdit*>(Child(chooser, "FolderEdit"))->setText(folder_ + QStringLiteral("a/.hidden"));
    QTRY_VERIFY_WITH_TIMEOUT(names().contains(QStringLiteral(".hidden")), 5000);
    chooser->reject();
  });
}

TEST_F(MainWindowTest, FolderChooserStaysOnTheScreenWithALongDestination) {
  QString deep = folder_;
  for (int i = 0; i < 12; ++i) deep += QStringLiteral("a-rather-long-folder-name-%1/").arg(i);
  ASSERT_TRUE(QDir().mkpath(deep));
  form_->SetDestinationFolder(deep);
  WithChooser([&](TFolderChooser* chooser) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_VERIFY_WITH_TIMEOUT(chooser->StatusText() == deep.chopped(1), 5000);
    EXPECT_TRUE(screen.contains(chooser->frameGeometry()))
        << chooser->frameGeometry().width() << " x " << chooser->frameGeometry().height();
    EXPECT_TRUE(screen.contains(OkOf(chooser)->mapToGlobal(OkOf(chooser)->rect().bottomRight())));
    chooser->reject();
  });
}

TEST_F(MainWindowTest, OneChooserAtATimeAndItClosesWithTheWindow) {
  Click(form_->Button3);
  TFolderChooser* first = form_->FolderChooser();
  ASSERT_NE(first, nullptr);
  Click(form_->Button3);
  EXPECT_EQ(form_->FolderChooser(), first) << "a second press raises the open one";
  QPointer<TFolderChooser> chooser(first);
  form_->close();
  QTRY_VERIFY_WITH_TIMEOUT(chooser.isNull() || !chooser->isVisible(), 5000);
}

TEST_F(MainWindowTest, HomeFolderTypedWithATilde) {
  EXPECT_EQ(ResolveTypedFolder(QStringLiteral("~"), QStringLiteral("/srv")), QDir::homePath());
  EXPECT_EQ(ResolveTypedFolder(QStringLiteral("~/takes"), QStringLiteral("/srv")), QDir::homePath() + QStringLiteral("/takes"));
  EXPECT_EQ(ResolveTypedFolder(QStringLiteral("takes"), QStringLiteral("/srv")), QStringLiteral("/srv/takes"));
  EXPECT_EQ(ResolveTypedFolder(QStringLiteral("~x"), QStringLiteral("/srv")), QStringLiteral("/srv/~x"));
}

TEST(BrowseCallbackTest, AnswersEachEvent) {
  QTemporaryDir dir;
  TFolderChooser chooser(nullptr, platform::TPath(), {});
  const platform::TPath initial(dir.path());
  EXPECT_FALSE(BrowseCallback(chooser, TBrowseInitialized{}, initial));
  EXPECT_EQ(chooser.StatusText(), dir.path()) << "the initial folder is selected";
  EXPECT_FALSE(BrowseCallback(chooser, TBrowseSelectionChanged{platform::TPath::FromBytes("/srv/take\xE9/")}, initial));
  EXPECT_EQ(chooser.StatusText(), QStringLiteral("/srv/take\\xE9/"));
  EXPECT_FALSE(BrowseCallback(chooser, TBrowseSelectionChanged{}, initial));
  EXPECT_EQ(chooser.StatusText(), QString());
}

TEST_F(MainWindowTest, FolderChooserAtTheRootKeepsOneSeparator) {
  WithChooser([](TFolderChooser* chooser) { TypeAndConfirm(chooser, QStringLiteral("/")); });
  EXPECT_EQ(form_->Label5->Caption(), QStringLiteral("/"));
}

TEST_F(MainWindowTest, CancelledFolderChooserEmptiesTheFolder) {
  form_->SetDestinationFolder(folder_);
  WithChooser([](TFolderChooser* chooser) { chooser->reject(); });
  EXPECT_EQ(form_->Label5->Caption(), QString());
}

// ---- The panel of every form -------------------------------------------------

// Runs varnelo-cli as a user would, in the folder `dir`; its exit code, and
// its standard output.
std::pair<int, QByteArray> RunCli(const QString& dir, const QStringList& args) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(QStringLiteral(VARNELO_CLI), args);
  EXPECT_TRUE(p.waitForFinished(120000));
  return {p.exitCode(), p.readAllStandardOutput()};
}

// The first window's controls where it has always placed them, and its size:
// the panel folded, at start and after it was unfolded and folded again.
void ExpectFirstLayout(TForm1& form) {
  EXPECT_EQ(form.size(), QSize(338, 294));
  const std::vector<std::pair<QWidget*, QRect>> places{
      {form.Button1, {240, 16, 75, 21}}, {form.Label6, {8, 41, 297, 25}},    {form.Button3, {240, 112, 73, 25}},
      {form.Label5, {16, 136, 297, 25}}, {form.Button4, {160, 176, 41, 17}}, {form.Edit1, {207, 173, 65, 20}},
      {form.Button2, {16, 208, 75, 25}}, {form.StatusBar1, {0, 272, 338, 22}}};
  for (const auto& [widget, place] : places) EXPECT_EQ(widget->geometry(), place) << widget->accessibleName().toStdString();
  for (QLabel* label : {form.Label1, form.Label2, form.Label3, form.Label4, form.Label10, form.Label7, form.Label9})
    EXPECT_TRUE(label->isVisible()) << label->text().toStdString();
  EXPECT_FALSE(form.MorePanel->isVisible());
  EXPECT_EQ(form.Label1->pos(), QPoint(16, 24));
  EXPECT_EQ(form.Label10->pos(), QPoint(16, 176));
  EXPECT_EQ(form.Label7->pos(), QPoint(167, 234));
  // The one new control stands beside WAV作成, clear of every other.
  for (QWidget* other : std::initializer_list<QWidget*>{form.Button2, form.Label7, form.Label9, form.Label10, form.Button4,
                                                        form.Edit1, form.StatusBar1})
    EXPECT_FALSE(form.MoreButton->geometry().intersects(other->geometry())) << other->accessibleName().toStdString();
}

TEST_F(MainWindowTest, FoldedItIsTheFirstWindow) {
  ExpectFirstLayout(*form_);
  Click(form_->MoreButton);
  EXPECT_TRUE(form_->Unfolded());
  EXPECT_EQ(form_->width(), 338);
  EXPECT_GT(form_->height(), 294);
  EXPECT_EQ(form_->StatusBar1->geometry().bottom(), form_->height() - 1) << "the status bar stays at the foot";
  EXPECT_EQ(form_->MorePanel->geometry().top(), 272) << "the panel under the controls";
  EXPECT_EQ(form_->Button2->geometry(), QRect(16, 208, 75, 25));
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize()) << "fixed in size, unfolded too";
  Click(form_->MoreButton);
  ExpectFirstLayout(*form_);
}

// A form, its value as typed in the window and as varnelo-cli takes it.
struct TFormCase {
  const char* Name;
  TForm1::TCorrection Correction;
  const char* Value;  // for Like, a file made in the test's folder
  QStringList Cli;
  bool Smooth = false;
};

class PanelFormTest : public MainWindowTest, public testing::WithParamInterface<TFormCase> {};

// Each form's plan line, and its copy byte for byte varnelo-cli's with the
// same form and file (the same name, the same chunks).
TEST_P(PanelFormTest, PlansAndCopiesAsTheCommandLine) {
  const TFormCase& c = GetParam();
  const QString source = MakeMinuteFile(QStringLiteral("take1.wav"));
  // The other file of --like: 59.5 s of the same format.
  TWaveFixture other;
  other.Data = NumberedFrames(44100 * 119 / 2, 4);
  WriteFile(folder_ + QStringLiteral("other.wav"), other.Build());
  Drop({source});
  Click(form_->MoreButton);
  form_->SetCorrection(c.Correction);
  form_->SmoothCheck->setChecked(c.Smooth);
  EXPECT_FALSE(form_->Edit1->isEnabled()) << "the milliseconds box gives way to the panel's form";
  EXPECT_FALSE(form_->Button4->isEnabled());
  if (c.Correction == TForm1::TCorrection::Like) form_->SetValueFile(folder_ + QString::fromUtf8(c.Value));
  else QTest::keyClicks(form_->ValueEdit, QString::fromUtf8(c.Value));

  QDir(dir_.path()).mkdir(QStringLiteral("cli"));
  QStringList args{QStringLiteral("--plan")};
  args << c.Cli << QStringLiteral("-o") << QStringLiteral("cli") << QStringLiteral("take1.wav");
  const auto [planCode, planOut] = RunCli(folder_, args);
  ASSERT_EQ(planCode, 0);
  const QJsonObject plan = QJsonDocument::fromJson(planOut).object();
  const QString copyName = plan.value("output").toString().section(u'/', -1);
  const qint64 k = plan.value("K").toInteger();
  EXPECT_TRUE(form_->PlanLabel->text().startsWith(QString::asprintf("%+lld ", static_cast<long long>(k))))
      << form_->PlanLabel->text().toStdString();
  EXPECT_TRUE(form_->PlanLabel->text().endsWith(copyName)) << form_->PlanLabel->text().toStdString();

  Click(form_->Button2);
  EXPECT_EQ(form_->StatusText(), QStringLiteral("終わりました"));
  args.removeFirst();
  const auto [copyCode, copyOut] = RunCli(folder_, args);
  ASSERT_EQ(copyCode, 0);
  EXPECT_EQ(QString::fromUtf8(copyOut).trimmed(), QStringLiteral("cli/") + copyName);
  EXPECT_EQ(ReadFile(folder_ + copyName), ReadFile(folder_ + QStringLiteral("cli/") + copyName));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PanelFormTest,
    testing::Values(TFormCase{"TargetLength", TForm1::TCorrection::To, "59.5", {QStringLiteral("--to"), QStringLiteral("59.5")}},
                    TFormCase{"LikeAnotherFile", TForm1::TCorrection::Like, "other.wav", {QStringLiteral("--like"), QStringLiteral("other.wav")}},
                    TFormCase{"Frames", TForm1::TCorrection::Frames, "-100", {QStringLiteral("--frames"), QStringLiteral("-100")}},
                    TFormCase{"Ratio", TForm1::TCorrection::Ratio, "1001/1000", {QStringLiteral("--ratio"), QStringLiteral("1001/1000")}},
                    TFormCase{"Ppm", TForm1::TCorrection::Ppm, "38", {QStringLiteral("--ppm"), QStringLiteral("38")}},
                    TFormCase{"TwoSyncPoints", TForm1::TCorrection::Sync, "0=0,50=50.01", {QStringLiteral("--sync"), QStringLiteral("0=0,50=50.01")}},
                    TFormCase{"PpmHidingTheEdits", TForm1::TCorrection::Ppm, "-250", {QStringLiteral("--ppm"), QStringLiteral("-250"), QStringLiteral("--smooth")}, true}),
    [](const testing::TestParamInfo<TFormCase>& info) { return info.param.Name; });

// A file dropped on the panel is the value of a form that takes a file; for
// any other form it loads the source, as a drop anywhere on the window.
TEST_F(MainWindowTest, ADropOnThePanelIsTheFormsFile) {
  const QString take = MakeMinuteFile(QStringLiteral("take1.wav"));
  const QString other = MakeMinuteFile(QStringLiteral("other.wav"));
  Click(form_->MoreButton);
  const auto dropOnPanel = [&](const QString& path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(40, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_->MorePanel, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_->MorePanel, &drop);
    WaitForJob(*form_);
    return true;
  };
  ASSERT_TRUE(dropOnPanel(take));
  EXPECT_EQ(form_->Label6->Caption(), take) << "the milliseconds form takes no file: the drop loads the source";
  form_->SetCorrection(TForm1::TCorrection::Like);
  ASSERT_TRUE(dropOnPanel(other));
  EXPECT_EQ(form_->ValueFile(), platform::TPath(other));
  EXPECT_EQ(form_->ValueEdit->text(), other);
  EXPECT_EQ(form_->Label6->Caption(), take) << "the source stays";
  EXPECT_EQ(form_->PlanLabel->text(), QStringLiteral("既に目標の長さです。コピーは作りません")) << "as long as the take";
}

// A value that cannot be used: its refusal in the plan line, and as the
// error report when WAV作成 is pressed; nothing is written.
TEST_F(MainWindowTest, ARefusedFormIsToldInThePlanAndOnWavCreation) {
  Drop({MakeMinuteFile(QStringLiteral("take1.wav"))});
  Click(form_->MoreButton);
  form_->SetCorrection(TForm1::TCorrection::Ratio);
  QTest::keyClicks(form_->ValueEdit, QStringLiteral("0"));
  const QString refusal = form_->PlanLabel->text();
  EXPECT_TRUE(refusal.contains(QStringLiteral("0"))) << refusal.toStdString();
  bool shown = false;
  ExpectErrorReport(refusal, &shown);
  Click(form_->Button2);
  EXPECT_TRUE(shown);
  EXPECT_EQ(testing_support::ListFiles(dir_.path()), std::vector<std::string>{"take1.wav"});
}

// A take and the camera's clip of it, made by sox and ffmpeg: the camera's
// sound starts 2.5 s before the take, its clock 38 ppm slow.
bool MakeCameraClip(const QString& folder, double seconds) {
  QProcess p;
  p.setWorkingDirectory(folder);
  p.start(QStringLiteral("bash"),
          {QStringLiteral("-c"),
           QStringLiteral("sox -n -r 48000 -b 24 -c 2 take.wav synth %1 pinknoise vol 0.5 && "
                          "sox take.wav -c 1 -b 16 camera.wav speed 0.999962 rate -v 48000 pad 2.5 1 && "
                          "ffmpeg -v error -nostdin -f lavfi -i color=c=black:s=64x36:r=25 -i camera.wav -shortest "
                          "-c:v mpeg4 -c:a aac clip.mov")
               .arg(seconds)});
  return p.waitForFinished(120000) && p.exitCode() == 0;
}

// Sync to the camera's sound: measured in the background (its progress in
// the status bar), the offset and the drift shown as --plan states them,
// the picture one point per window, the offset copied, and WAV作成's copy
// varnelo-cli's own.
TEST_F(MainWindowTest, SyncToTheCamerasSound) {
  ASSERT_TRUE(MakeCameraClip(folder_, 40));
  form_->SetCommandLine(QStringLiteral(VARNELO_CLI));
  Click(form_->MoreButton);
  form_->SetCorrection(TForm1::TCorrection::Align);
  QStringList seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (seen.isEmpty() || seen.back() != form_->StatusText()) seen << form_->StatusText();
  });
  watch.start(1);
  form_->SetValueFile(folder_ + QStringLiteral("clip.mov"));
  Drop({folder_ + QStringLiteral("take.wav")});
  QTRY_VERIFY_WITH_TIMEOUT(form_->Measurement().has_value() && !form_->Busy(), 60000);
  watch.stop();
  EXPECT_FALSE(seen.filter(QRegularExpression(QStringLiteral("^照合中 \\d+%$"))).isEmpty()) << seen.join(u',').toStdString();

  const auto [code, out] = RunCli(folder_, {QStringLiteral("--plan"), QStringLiteral("--align-to"), QStringLiteral("clip.mov"),
                                            QStringLiteral("take.wav")});
  ASSERT_EQ(code, 0);
  const QJsonObject align = QJsonDocument::fromJson(out.split('\n').front()).object().value("align").toObject();
  const double offset = align.value("offset_seconds").toDouble(), drift = align.value("drift_ppm").toDouble();
  EXPECT_NEAR(offset, 2.5, 0.001);
  EXPECT_EQ(form_->AlignmentLabel->text(),
            QStringLiteral("オフセット %1 秒、ずれ %2 ppm")
                .arg(QString::asprintf("%+.6f", offset).replace(u'-', QChar(0x2212)),
                     QString::asprintf("%+.1f", drift).replace(u'-', QChar(0x2212))));
  const qsizetype windows = align.value("windows").toArray().size();
  EXPECT_GT(windows, 0);
  EXPECT_EQ(form_->AlignmentPlot->UsedPoints() + form_->AlignmentPlot->LeftOutPoints(), windows);
  EXPECT_TRUE(form_->PlanLabel->text().endsWith(QStringLiteral(".wav"))) << form_->PlanLabel->text().toStdString();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form_->AlignmentLabel)->text(QAccessible::Description),
            form_->AlignmentLabel->text());

  Click(form_->CopyOffsetButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::asprintf("%.6f", offset));

  Click(form_->Button2);
  EXPECT_EQ(form_->StatusText(), QStringLiteral("終わりました"));
  QDir(dir_.path()).mkdir(QStringLiteral("cli"));
  const auto [copyCode, copyOut] = RunCli(folder_, {QStringLiteral("-o"), QStringLiteral("cli"), QStringLiteral("--align-to"),
                                                    QStringLiteral("clip.mov"), QStringLiteral("take.wav")});
  ASSERT_EQ(copyCode, 0);
  const QString name = QString::fromUtf8(copyOut).trimmed().section(u'/', -1);
  EXPECT_EQ(ReadFile(folder_ + name), ReadFile(folder_ + QStringLiteral("cli/") + name));
}

// A take with no sound in common with the camera's: the refusal in the
// plan line, nothing measured, and no message box the user did not ask
// for; WAV作成 then reports it in one.
TEST_F(MainWindowTest, ATakeWithoutCommonSoundIsRefused) {
  ASSERT_TRUE(MakeCameraClip(folder_, 20));
  TWaveFixture w;
  w.Data = NumberedFrames(44100 * 20, 4);
  WriteFile(folder_ + QStringLiteral("other.wav"), w.Build());
  form_->SetCommandLine(QStringLiteral(VARNELO_CLI));
  Click(form_->MoreButton);
  form_->SetCorrection(TForm1::TCorrection::Align);
  form_->SetValueFile(folder_ + QStringLiteral("clip.mov"));
  Drop({folder_ + QStringLiteral("other.wav")});
  QTRY_VERIFY_WITH_TIMEOUT(!form_->Busy() && form_->PlanLabel->text().contains(QStringLiteral("REF")), 60000);
  EXPECT_FALSE(form_->Measurement().has_value());
  EXPECT_EQ(form_->LastErrorMessage(), QString()) << "no message box";
  bool shown = false;
  ExpectErrorReport(QStringLiteral("REF"), &shown);
  Click(form_->Button2);
  QTRY_VERIFY_WITH_TIMEOUT(shown && !form_->Busy(), 60000);
}

// A value left from another form is never taken for the camera's file:
// each form keeps its own value, and a value that names no file is not
// measured; the plan line says what is missing, and no message box opens.
TEST_F(MainWindowTest, AValueOfAnotherFormIsNeverMeasured) {
  TWaveFixture w;
  w.Data = NumberedFrames(44100, 4);
  WriteFile(folder_ + QStringLiteral("take.wav"), w.Build());
  form_->SetCommandLine(QStringLiteral(VARNELO_CLI));
  Drop({folder_ + QStringLiteral("take.wav")});
  Click(form_->MoreButton);
  form_->SetCorrection(TForm1::TCorrection::Ratio);
  form_->ValueEdit->setFocus();
  QTest::keyClicks(form_->ValueEdit, QStringLiteral("abc"));
  form_->SetCorrection(TForm1::TCorrection::Align);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form_->Busy()) << "nothing measured";
  EXPECT_EQ(form_->ValueEdit->text(), QString()) << "the camera's file has a value of its own";
  EXPECT_EQ(form_->PlanLabel->text(), QStringLiteral("補正の値が指定されていません。補正の値を入れてください"));
  // A name typed that is no file: said, not measured.
  form_->ValueEdit->setFocus();
  QTest::keyClicks(form_->ValueEdit, QStringLiteral("abc"));
  QTest::keyClick(form_->ValueEdit, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form_->Busy()) << "nothing measured";
  EXPECT_TRUE(form_->PlanLabel->text().contains(QStringLiteral("abc というファイルはありません"))) << form_->PlanLabel->text().toStdString();
  EXPECT_EQ(form_->LastErrorMessage(), QString()) << "no message box";
  form_->SetCorrection(TForm1::TCorrection::Ratio);
  EXPECT_EQ(form_->ValueEdit->text(), QStringLiteral("abc")) << "the ratio's own value again";
}

// The plan line and the offset line are read by a screen reader: each
// named by its caption where it has one, its text its description, as a
// path label's path is.
TEST_F(MainWindowTest, ThePlanLineIsReadAloud) {
  TWaveFixture w;
  w.Data = NumberedFrames(44100, 4);
  WriteFile(folder_ + QStringLiteral("take.wav"), w.Build());
  Drop({folder_ + QStringLiteral("take.wav")});
  Click(form_->MoreButton);
  form_->SetCorrection(TForm1::TCorrection::Frames);
  form_->ValueEdit->setFocus();
  QTest::keyClicks(form_->ValueEdit, QStringLiteral("100"));
  ASSERT_FALSE(form_->PlanLabel->text().isEmpty());
  QAccessibleInterface* plan = QAccessible::queryAccessibleInterface(form_->PlanLabel);
  EXPECT_EQ(plan->text(QAccessible::Name), QStringLiteral("計画"));
  EXPECT_EQ(plan->text(QAccessible::Description), form_->PlanLabel->text());
  QTest::keyClicks(form_->ValueEdit, QStringLiteral("x"));  // a refusal is read too
  EXPECT_EQ(plan->text(QAccessible::Description), form_->PlanLabel->text());
  EXPECT_FALSE(form_->PlanLabel->text().isEmpty());
}

// Closing the window while it measures ends the measurement: no file is
// left, and nothing is reported.
TEST_F(MainWindowTest, ClosingTheWindowAbandonsTheMeasurement) {
  ASSERT_TRUE(MakeCameraClip(folder_, 120));
  form_->SetCommandLine(QStringLiteral(VARNELO_CLI));
  Click(form_->MoreButton);
  form_->SetCorrection(TForm1::TCorrection::Align);
  form_->SetValueFile(folder_ + QStringLiteral("clip.mov"));
  Drop({folder_ + QStringLiteral("take.wav")});
  QTRY_VERIFY_WITH_TIMEOUT(form_->Busy(), 10000);
  const std::vector<std::string> before = testing_support::ListFiles(dir_.path());
  form_->close();
  EXPECT_FALSE(form_->Busy());
  QCoreApplication::processEvents();
  EXPECT_EQ(form_->LastErrorMessage(), QString()) << "no error report";
  EXPECT_FALSE(form_->Measurement().has_value());
  EXPECT_EQ(testing_support::ListFiles(dir_.path()), before);
}

// The panel's controls: each named for a screen reader, in the tab order
// after the first window's, in the order seen.
TEST_F(MainWindowTest, PanelControlsAreNamedAndInTheOrderSeen) {
  Click(form_->MoreButton);
  const auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
  EXPECT_EQ(name(form_->MoreButton), QStringLiteral("詳細"));
  EXPECT_EQ(form_->FormCombo->accessibleName(), QStringLiteral("補正の形"));
  // Where a combo box's name is its text, its caption labels it.
  const auto labels = QAccessible::queryAccessibleInterface(form_->FormCombo)->relations(QAccessible::Label);
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const auto& r) { return r.first->object() == form_->FormLabel; }));
  EXPECT_EQ(name(form_->ValueEdit), QStringLiteral("補正の値"));
  EXPECT_EQ(name(form_->BrowseValueButton), QStringLiteral("比べるファイルを参照"));
  EXPECT_EQ(name(form_->SmoothCheck), QStringLiteral("編集点を目立たなく"));
  EXPECT_EQ(name(form_->PlanLabel), QStringLiteral("計画"));
  EXPECT_EQ(name(form_->CopyOffsetButton), QStringLiteral("オフセットをコピー"));
  EXPECT_EQ(name(form_->AlignmentPlot), QStringLiteral("照合の図"));
  EXPECT_EQ(name(form_->DayButton), QStringLiteral("一日の同期"));
  QStringList forms;
  for (int i = 0; i < form_->FormCombo->count(); ++i) forms << form_->FormCombo->itemText(i);
  EXPECT_EQ(forms, (QStringList{QStringLiteral("ミリ秒"), QStringLiteral("目標の長さ"), QStringLiteral("別のファイルと同じ長さ"),
                                QStringLiteral("フレーム数"), QStringLiteral("比率"), QStringLiteral("ppm"),
                                QStringLiteral("2点で合わせる"), QStringLiteral("映像の音に合わせる")}));
  // Every control takes focus here, so the whole chain is walked.
  form_->SetCorrection(TForm1::TCorrection::Align);
  const auto nextTabStop = [](QWidget* w) {
    do w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
    return w;
  };
  const std::vector<QWidget*> order{form_->Button4, form_->MoreButton, form_->FormCombo, form_->ValueEdit,
                                    form_->BrowseValueButton, form_->SmoothCheck, form_->CopyOffsetButton,
                                    form_->DayButton};
  for (std::size_t i = 1; i < order.size(); ++i) EXPECT_EQ(nextTabStop(order[i - 1]), order[i]) << i;
}

}  // namespace
