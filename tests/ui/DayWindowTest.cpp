// SPDX-License-Identifier: GPL-3.0-or-later
// The day window on a generated day (two cameras, three takes, a wild
// take, a clip no take matched): its table against the command line's own
// --plan of the same day, field by field; its picture's bars where the
// material put the clips and the takes; 書き出し against the files
// varnelo-cli writes for the day, byte for byte; 中止 leaving no file;
// drops, names, keys, texts and settings.
#include "platform/Translate.h"
#include "tests/Shell.h"
#include "tests/ui/DayMaterial.h"
#include "ui/DayWindow.h"
#include "ui/Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGraphicsItem>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

using platform::TPath;

// Drives the day window with mouse, key and drop events and holds it against answers got another
// way: the command line's plan and files, and the places the material was built with. The media is
// made once for the suite, while each test of that fixture gets a new window, output folder and
// settings folder. A test that measures or writes sets up the day first, then starts a run and
// waits for its end before it reads the table, the picture or the files. The model test and the
// language tests need none of that media.
TPath P(const QString& path) { return TPath::FromBytes(path.toUtf8()); }

// Every file under `folder`, hidden ones too, by its name there, with its
// bytes.
std::map<QString, QByteArray> FilesUnder(const QString& folder) {
  // Keyed by relative name and kept sorted, so the listings of two runs can be compared name by
  // name in order.
  std::map<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    // An ASSERT cannot be used in a function that returns a value. A file that does not open is
    // reported here and still goes into the map, with no bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    files[QDir(folder).relativeFilePath(path)] = f.readAll();
  }
  return files;
}

// Everything in `folder`, hidden entries and folders too.
QStringList EntriesUnder(const QString& folder) {
  // The iterator promises no order, so this list suits a test for emptiness or a failure message,
  // not a comparison of two folders.
  QStringList entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) entries << QDir(folder).relativeFilePath(it.next());
  return entries;
}

// The varnelo-cli this process started, where one runs.
std::optional<qint64> ChildCommandLine() {
  // /proc also holds folders that are no process. They drop out where there is no stat to open or
  // where the name does not fit.
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // "pid (comm) state ppid ..."
    const qsizetype close = line.lastIndexOf(')');
    // The program's name may itself hold brackets or spaces, so the fields are counted from the
    // last closing bracket.
    if (close < 0 || !line.mid(0, close).contains("(varnelo-cli")) continue;
    // Skips the bracket and the space after it. "4242 (varnelo-cli) S 4100 ..." leaves "S",
    // "4100", ..., so index 1 is the parent. Comparing it with this process keeps out a command
    // line started by someone else, such as a test running in parallel.
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.size() > 1 && rest[1].toLongLong() == ::getpid()) return pid.toLongLong();
  }
  return std::nullopt;
}

// The media is static because speaking and encoding it is slow and the tests only read it. What a
// test writes goes into dir_ and config_, which are made anew for each test and removed with it.
class DayWindowTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // Returning here leaves made_ false and material_ null. SetUp asserts on the first, and
    // deleting the second is harmless.
    if (testing_support::MissingPrograms({QStringLiteral("sox"), QStringLiteral("ffmpeg"), QStringLiteral("espeak-ng")})) return;
    material_ = new QTemporaryDir;
    made_ = testing_support::MakeDayMaterial(material_->path(), day_);
  }
  static void TearDownTestSuite() {
    delete material_;
    material_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(made_) << "the day's material could not be made";
    // Set before the window is constructed, so that the settings it loads and stores are in this
    // test's folder and not the user's own.
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    window_ = std::make_unique<TDayWindow>();
    window_->SetCommandLine(P(QStringLiteral(VARNELO_CLI)));
    window_->show();
    out_ = dir_.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(out_));
  }
  void TearDown() override { window_.reset(); }

  // Sends a drag of `paths` and its drop to `list`; whether it was taken.
  static bool Drop(QWidget* list, const QStringList& paths) {
    // Plays both halves of a drag. The drop is sent only if the enter was accepted, as Qt itself
    // does, so a list that refuses the enter never sees the drop. The mime data lives on the stack
    // and must outlast both events, which hold a pointer to it.
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    QMimeData mime;
    mime.setUrls(urls);
    // A scroll area gets its drag events through its viewport, so they are sent there. Any other
    // widget gets them directly.
    QWidget* target = qobject_cast<QAbstractScrollArea*>(list) ? qobject_cast<QAbstractScrollArea*>(list)->viewport() : list;
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }

  // The day set up as a user sets it: both cameras' folders dropped at
  // once, the takes' folder dropped, the destination chosen.
  void SetUpDay() {
    ASSERT_TRUE(Drop(window_->CameraList, {day_.CameraA, day_.CameraB}));
    ASSERT_TRUE(Drop(window_->TakeList, {day_.Takes}));
    window_->SetDestination(P(out_));
  }

  // Clicks a button that starts a run and returns when the run has ended. The spy is connected
  // before the click so that the signal cannot slip past it, and Busy is asserted first so that a
  // click that started nothing fails at once instead of after the two minutes' wait.
  void Run(QPushButton* button) {
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QSignalSpy finished(window_.get(), &TDayWindow::RunFinished);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(window_->Busy()) << window_->StatusText().toStdString();
    ASSERT_TRUE(finished.wait(120000)) << "the run did not end";
  }

  // The day's takes, as the command line is given them.
  QStringList TakeArguments() const {
    // Written out in name order, the order in which the window lists a dropped folder's waves. The
    // plans and the timelines are compared on the strength of that order.
    QStringList takes;
    for (const char* name : {"t1.wav", "t2.wav", "t3.wav", "wild.wav"}) takes << day_.Takes + u'/' + QLatin1String(name);
    return takes;
  }

  // Gives the exit code back instead of judging it, because a day with a wild take ends in 1 even
  // when the rest went well.
  static std::pair<int, QByteArray> RunCli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VARNELO_CLI), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), p.readAllStandardOutput()};
  }

  static inline QTemporaryDir* material_ = nullptr;
  static inline bool made_ = false;
  static inline testing_support::TDayMaterial day_;
  QTemporaryDir dir_, config_;
  QString out_;
  std::unique_ptr<TDayWindow> window_;
};

// Takes the plan from the command line in a run of its own and looks up each of its lines in the
// window's model, then goes on to the picture, the selection, the clipboard and the sorting, all
// on the same measured day.
TEST_F(DayWindowTest, TheTableAndThePictureAreTheCommandLinesPlan) {
  SetUpDay();
  Run(window_->MeasureButton);
  EXPECT_EQ(window_->Progress->value(), 100);
  const auto [code, out] = RunCli(QStringList{QStringLiteral("--plan"), QStringLiteral("--align-to"), day_.CameraA,
                                              QStringLiteral("--align-to"), day_.CameraB, QStringLiteral("--")} +
                                  TakeArguments());
  ASSERT_EQ(code, 1) << "the wild take fails";
  const TDayModel& model = window_->Model();
  int files = 0;
  // The plan is one JSON object per line. The empty piece after the last newline parses to an
  // empty object and enters none of the branches.
  for (const QByteArray& line : out.split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    if (o.contains("source")) {
      ++files;
      const QString source = o.value("source").toString();
      SCOPED_TRACE(source.toStdString());
      const std::optional<int> r = model.RowOf(source);
      ASSERT_TRUE(r.has_value());
      const TDayRow& row = model.Rows()[static_cast<std::size_t>(*r)];
      const QJsonObject align = o.value("align").toObject();
      const QJsonArray matches = align.value("matches").toArray();
      EXPECT_EQ(row.Take, source.section(u'/', -1)) << "no iXML: the file's name";
      // Compared for exact equality, as are the drift and the score: the window has to carry the
      // plan's own numbers, and a tolerance would hide one that was rounded or cut on the way.
      EXPECT_EQ(row.OffsetSeconds, align.value("offset_seconds").toDouble());
      EXPECT_EQ(row.DriftPpm, align.value("drift_ppm").toDouble());
      // Score and FoundBy belong to the first match, while Clips lists the references of all of
      // them in the plan's order.
      EXPECT_EQ(row.Score, matches[0].toObject().value("score").toDouble());
      EXPECT_EQ(row.RecorderOffSeconds, o.value("timecode").toObject().value("recorder_off_seconds").toDouble());
      EXPECT_EQ(row.FoundBy, matches[0].toObject().value("found_by").toString());
      QStringList clips;
      bool otherCamera = false;
      for (const QJsonValue& m : matches) {
        clips << m.toObject().value("reference").toString();
        otherCamera = otherCamera || m.toObject().value("other_camera").toBool();
      }
      EXPECT_EQ(row.Clips, clips);
      // One match flagged other_camera is enough to change the expected state. t1, which both A001
      // and B001 heard, is the take built for this.
      EXPECT_EQ(row.State, otherCamera ? TDayState::OtherCameraAlso : TDayState::Synced);
      EXPECT_EQ(model.CellText(*r, TDayModel::Offset), QString::asprintf("%+.6f", align.value("offset_seconds").toDouble()));
      EXPECT_EQ(model.CellText(*r, TDayModel::FoundBy), QStringLiteral("タイムコードの位置で音を確認"));
    } else if (o.contains("failed")) {
      const QJsonObject failed = o.value("failed").toObject();
      const std::optional<int> r = model.RowOf(failed.value("source").toString());
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(model.Rows()[static_cast<std::size_t>(*r)].State, TDayState::Refused);
      EXPECT_EQ(model.CellText(*r, TDayModel::State), QStringLiteral("照合できません: ") + failed.value("reason").toString());
    } else if (o.contains("clip")) {
      const QJsonObject clip = o.value("clip").toObject();
      const std::optional<int> r = model.RowOf(clip.value("file").toString());
      // A matched clip shows up only in its take's row, so it must have none of its own. Of the
      // five clips just A003 may have one.
      EXPECT_EQ(r.has_value(), clip.value("state").toString() != QLatin1String("matched")) << line.constData();
      if (r) {
        EXPECT_EQ(model.CellText(*r, TDayModel::State), QStringLiteral("どのテイクとも合いません"));
      }
    }
  }
  EXPECT_EQ(files, 3);
  EXPECT_EQ(model.rowCount(), 5) << "three takes, the wild take, the clip no take matched";
  EXPECT_EQ(model.Rows().back().Source, day_.CameraA + QStringLiteral("/A003.mov"));
  // Rows follow the order of the takes, so row 3 is wild.wav, the fourth, and the clip without a
  // take comes after it as row 4.
  EXPECT_EQ(model.StateColour(TDayState::Refused), model.data(model.index(3, TDayModel::State), Qt::ForegroundRole).value<QColor>());

  // The picture: every clip at its start timecode, each take at its place
  // on the clip it follows (where the material put it), the wild take at
  // its own timecode.
  const TDayLayout& layout = window_->Picture->Layout();
  // The cameras take their names from their folders.
  EXPECT_EQ(layout.Cameras, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
  // From is in seconds since midnight: 10:03:00:00 is 36180, and 18 frames at 25 a second put B001
  // at 36000.72. That fraction has no exact binary form, hence its 1e-9; the measured takes get a
  // millisecond. This is tight enough to tell which clip t1 follows: A001 gives 36000 + 2.0, while
  // B001 would give 36000.72 + 1.25 = 36001.97, 30 ms away.
  const struct {
    const char* Source;
    TDayBar::TKind Kind;
    int Lane;
    double From, Tolerance;
    std::size_t Joins;
  } bars[] = {
      {"A/A001.mov", TDayBar::TKind::Clip, 0, 36000, 0, 0},
      {"A/A002.mov", TDayBar::TKind::Clip, 0, 36180, 0, 0},
      {"A/A003.mov", TDayBar::TKind::Clip, 0, 36360, 0, 0},
      {"B/B001.mov", TDayBar::TKind::Clip, 1, 36000.72, 1e-9, 0},
      {"B/B002.mov", TDayBar::TKind::Clip, 1, 36540, 0, 0},
      {"takes/t1.wav", TDayBar::TKind::Take, 0, 36002.0, 1e-3, 2},
      {"takes/t2.wav", TDayBar::TKind::Take, 0, 36181.5, 1e-3, 1},
      {"takes/t3.wav", TDayBar::TKind::Take, 0, 36543.0, 1e-3, 1},
      {"takes/wild.wav", TDayBar::TKind::RefusedTake, 0, 36720.0, 1e-9, 0},
  };
  // With the count equal and each expected source found below, there is no room for a bar too
  // many.
  ASSERT_EQ(layout.Bars.size(), std::size(bars));
  for (const auto& expected : bars) {
    SCOPED_TRACE(expected.Source);
    const QString source = material_->path() + u'/' + QLatin1String(expected.Source);
    const auto bar = std::find_if(layout.Bars.begin(), layout.Bars.end(), [&](const TDayBar& b) { return b.Source == source; });
    ASSERT_NE(bar, layout.Bars.end());
    EXPECT_EQ(bar->Kind, expected.Kind);
    EXPECT_EQ(bar->Lane, expected.Lane);
    EXPECT_NEAR(bar->From, expected.From, expected.Tolerance);
    EXPECT_EQ(bar->Joins.size(), expected.Joins);
    // BarPlace goes by the bar's index in the layout and answers in the viewport's coordinates,
    // the same ones the hit test and the click below use.
    const QRect place = window_->Picture->BarPlace(static_cast<std::size_t>(bar - layout.Bars.begin()));
    EXPECT_TRUE(window_->Picture->viewport()->rect().contains(place.center()));
    // Hovering names it: its item's tooltip.
    const QList<QGraphicsItem*> under = window_->Picture->items(place.center());
    EXPECT_TRUE(std::any_of(under.begin(), under.end(), [&](QGraphicsItem* i) { return i->toolTip().startsWith(source); }));
  }

  // Clicking t2's bar chooses its row, and its measurement is drawn.
  const QString t2 = day_.Takes + QStringLiteral("/t2.wav");
  // Needs no check against the end: the loop above asserted that each source has a bar, t2's among
  // them.
  const auto t2Bar = std::find_if(layout.Bars.begin(), layout.Bars.end(), [&](const TDayBar& b) { return b.Source == t2; });
  QTest::mouseClick(window_->Picture->viewport(), Qt::LeftButton, Qt::NoModifier,
                    window_->Picture->BarPlace(static_cast<std::size_t>(t2Bar - layout.Bars.begin())).center());
  // The table's rows are in sorted order and the model's are not, so a view row goes through
  // ModelRow before it indexes Rows.
  const int chosen = window_->ModelRow(window_->Table->currentIndex().row());
  EXPECT_EQ(chosen, *model.RowOf(t2));
  // The alignment's windows are split between points used and points left out. Their sum must be
  // the whole number, or the plot has dropped some or still shows another take.
  const std::size_t windows = model.Day().Files[*model.Rows()[static_cast<std::size_t>(chosen)].File].Align->Windows.size();
  EXPECT_GT(windows, 0u);
  EXPECT_EQ(static_cast<std::size_t>(window_->Plot->UsedPoints() + window_->Plot->LeftOutPoints()), windows);

  // A row copies as its cells' text; Ctrl+C in the table does the same.
  window_->ChooseSource(day_.Takes + QStringLiteral("/t1.wav"));
  // Emptied first, so that text from an earlier copy cannot pass for this one.
  QGuiApplication::clipboard()->clear();
  window_->Table->setFocus();
  QTest::keyClick(window_->Table, Qt::Key_C, Qt::ControlModifier);
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_EQ(copied, model.RowText(*model.RowOf(day_.Takes + QStringLiteral("/t1.wav"))) + u'\n');
  // The cells are separated by tabs. The offset is given to four places although the cell has six,
  // which leaves the last two digits to the measurement: 2.000012 would still fit.
  EXPECT_TRUE(copied.startsWith(QStringLiteral("t1.wav\tA001.mov, B001.mov\t+2.0000"))) << copied.toStdString();

  // The offset column sorts by the number: the takes in their offsets'
  // order, the rows without one together.
  window_->Table->horizontalHeader()->setSortIndicator(TDayModel::Offset, Qt::AscendingOrder);
  // Read in view order. The wild take and A003 have no offset and are passed over, which leaves
  // t2's 1.5, t1's 2.0 and t3's 3.0. In the takes' own order t1 would come first, so an unsorted
  // table fails.
  QList<double> offsets;
  for (int v = 0; v < model.rowCount(); ++v)
    if (const auto& o = model.Rows()[static_cast<std::size_t>(window_->ModelRow(v))].OffsetSeconds) offsets << *o;
  EXPECT_EQ(offsets.size(), 3);
  EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));
  EXPECT_NEAR(offsets.front(), 1.5, 1e-3);
}

// Writes the day through the window, keeps the bytes in memory, empties the folder and has the
// command line write the same day there. Every option ticked in the window needs its counterpart
// in the arguments, or the two differ for that reason alone.
TEST_F(DayWindowTest, WriteWritesWhatTheCommandLineWrites) {
  SetUpDay();
  for (QCheckBox* c : window_->TimelineChecks) c->setChecked(true);
  window_->MuxCheck->setChecked(true);
  window_->SmoothCheck->setChecked(true);
  Run(window_->MeasureButton);
  Run(window_->WriteButton);
  // Four synced clips from three takes: t1 goes with A001 and B001, t2 with A002, t3 with B002.
  // A003 has no take and gives none.
  EXPECT_EQ(window_->StatusText().section(u'\n', 0, 0), QStringLiteral("書きました: コピー 3、タイムライン 4、同期したクリップ 4"));
  for (const char* take : {"t1.wav", "t2.wav", "t3.wav"})
    EXPECT_EQ(window_->Model().Rows()[*window_->Model().RowOf(day_.Takes + u'/' + QLatin1String(take))].State,
              TDayState::Written)
        << take;
  EXPECT_EQ(window_->Model().Rows()[*window_->Model().RowOf(day_.Takes + QStringLiteral("/wild.wav"))].State, TDayState::Refused);
  EXPECT_TRUE(window_->OpenFolderButton->isEnabled());
  const std::map<QString, QByteArray> written = FilesUnder(out_);
  // Three copies, four timelines and four synced clips, 11 files. A temporary file left behind,
  // even a hidden one, would raise the count.
  EXPECT_EQ(written.size(), 3u + 4u + 4u) << EntriesUnder(out_).join(u' ').toStdString();

  // The same day by the command line, into the same folder (the timelines
  // name the copies by their paths).
  ASSERT_TRUE(QDir(out_).removeRecursively() && QDir().mkpath(out_ + QStringLiteral("/synced")));
  QStringList args{QStringLiteral("-o"), out_ + u'/', QStringLiteral("--smooth"), QStringLiteral("--align-to"), day_.CameraA,
                   QStringLiteral("--align-to"), day_.CameraB};
  for (const char* ext : {"xml", "fcpxml", "otio", "mlt"})
    args << QStringLiteral("--timeline") << out_ + QStringLiteral("/timeline.") + QLatin1String(ext);
  args << QStringLiteral("--mux") << out_ + QStringLiteral("/synced") << QStringLiteral("--") << TakeArguments();
  EXPECT_EQ(RunCli(args).first, 1) << "the wild take fails";
  const std::map<QString, QByteArray> cli = FilesUnder(out_);
  // The names are compared before the bytes, so a missing or extra file is shown by name.
  QStringList mineNames, cliNames;
  for (const auto& [name, bytes] : written) mineNames << name;
  for (const auto& [name, bytes] : cli) cliNames << name;
  ASSERT_EQ(mineNames, cliNames);
  for (const auto& [name, bytes] : cli) {
    const auto mine = written.find(name);
    ASSERT_NE(mine, written.end()) << name.toStdString();
    // A plain truth test, because EXPECT_EQ would print both files whole on a difference, video
    // included.
    EXPECT_TRUE(mine->second == bytes) << name.toStdString() << " differs";
  }
}

// Cancels twice, at different depths: right after a measurement has started, and in the middle of
// writing a synced clip, where there is a partial file to clear away.
TEST_F(DayWindowTest, CancelLeavesNoFile) {
  SetUpDay();
  // During 照合: the table stays empty and nothing is written anywhere.
  QTest::mouseClick(window_->MeasureButton, Qt::LeftButton);
  ASSERT_TRUE(window_->Busy());
  QTest::mouseClick(window_->CancelButton, Qt::LeftButton);
  // Asked directly after the click, with no event loop between: cancelling has to be complete when
  // the click returns.
  EXPECT_FALSE(window_->Busy());
  EXPECT_EQ(window_->StatusText(), QStringLiteral("中止しました。ファイルは残していません"));
  EXPECT_EQ(window_->Model().rowCount(), 0);
  EXPECT_TRUE(window_->MeasureButton->isEnabled() && !window_->CancelButton->isEnabled());

  // During 書き出し, once the command line is writing a synced clip of raw
  // picture: nothing is left in the destination, not even the synced
  // clips' folder the window made for the run.
  const QString raw = dir_.filePath(QStringLiteral("R"));
  // Raw yuv420p at 1280x720 takes 1382400 bytes a frame, about 35 MB for each second at 25 frames.
  // Writing that much lasts long enough for the loop below to catch it.
  ASSERT_TRUE(QDir().mkdir(raw));
  ASSERT_TRUE(testing_support::RunShell(
      QStringLiteral("ffmpeg -v error -nostdin -f lavfi -i color=c=gray:s=1280x720:r=25 -i '%1/A001.mov' -map 0:v -map 1:a "
                     "-shortest -c:v rawvideo -pix_fmt yuv420p -c:a pcm_s16le '%2/R001.mov'")
          .arg(day_.CameraA, raw)));
  // Replaces both cameras with one made of the raw clip's folder. The takes and the destination
  // stay as SetUpDay left them.
  window_->CameraList->SetRows({{P(raw)}});
  window_->MuxCheck->setChecked(true);
  QTest::mouseClick(window_->WriteButton, Qt::LeftButton);
  ASSERT_TRUE(window_->Busy());
  bool seen = false;
  // Polls until the child has a file open for writing in the synced folder. It also stops when the
  // run ends by itself or the tries are used up, and waiting 0 ms still lets Qt handle events,
  // without which the run would not move on.
  for (int i = 0; i < 200000 && window_->Busy() && !seen; ++i) {
    if (const std::optional<qint64> pid = ChildCommandLine()) seen = testing_support::IsWritingInto(*pid, out_ + QStringLiteral("/synced"));
    if (!seen) QTest::qWait(0);
  }
  // Without this the check for an empty folder could pass because nothing had been written yet.
  ASSERT_TRUE(seen) << "the run was not seen writing a synced clip: " << window_->StatusText().toStdString();
  QTest::mouseClick(window_->CancelButton, Qt::LeftButton);
  EXPECT_FALSE(window_->Busy());
  // Lists folders as well as files, so an empty "synced" left behind would show.
  EXPECT_EQ(EntriesUnder(out_), QStringList()) << "nothing left in the destination";
  EXPECT_FALSE(window_->MadeMuxFolder().has_value());
}

TEST_F(DayWindowTest, DropsDeleteAndReorderSetTheDay) {
  // Several folders dropped at once: a camera each, in the drop's order;
  // files dropped together: one camera of those recordings, from whichever
  // folders, which the command line is told with --same-camera.
  ASSERT_TRUE(Drop(window_->CameraList, {day_.CameraB, day_.CameraA}));
  const TPath a003 = P(day_.CameraA + QStringLiteral("/A003.mov")), b002 = P(day_.CameraB + QStringLiteral("/B002.mov"));
  ASSERT_TRUE(Drop(window_->CameraList, {a003.Display(), b002.Display()}));
  EXPECT_EQ(window_->Setup().Cameras, (std::vector<std::vector<TPath>>{{P(day_.CameraB)}, {P(day_.CameraA)}, {a003, b002}}));
  // A camera of several recordings becomes --align-to with the first of them, then --same-camera
  // and the next.
  const std::vector<TPath> words = MeasureArguments(window_->Setup());
  const auto camera = std::find(words.begin(), words.end(), a003);
  // Guards the reads at -1 and +2 below, which would otherwise run past the ends of the list.
  ASSERT_TRUE(camera != words.begin() && camera + 2 < words.end());
  EXPECT_EQ(camera[-1].Display(), QStringLiteral("--align-to"));
  EXPECT_EQ(camera[1].Display(), QStringLiteral("--same-camera"));
  EXPECT_EQ(camera[2], b002);
  // Both are in the list already, the folder as a camera and the file as part of one. The drop
  // counts as accepted, but adds no row.
  ASSERT_TRUE(Drop(window_->CameraList, {day_.CameraB, b002.Display()})) << "taken, once";
  EXPECT_EQ(window_->CameraList->count(), 3);
  // Delete removes the chosen camera; the buttons move one up and down.
  window_->CameraList->setCurrentRow(2);
  window_->CameraList->setFocus();
  QTest::keyClick(window_->CameraList, Qt::Key_Delete);
  window_->CameraList->setCurrentRow(1);
  QTest::mouseClick(window_->CameraUpButton, Qt::LeftButton);
  EXPECT_EQ(window_->Setup().Cameras, (std::vector<std::vector<TPath>>{{P(day_.CameraA)}, {P(day_.CameraB)}}));
  // The selection moved along with the camera to row 0, where there is nothing above it.
  EXPECT_FALSE(window_->CameraUpButton->isEnabled()) << "the first cannot go up";

  // Takes: a folder's wave files in name order, and a file.
  EXPECT_FALSE(window_->MeasureButton->isEnabled()) << "no takes yet";
  // The list also takes a single file that is no wave. It lands in row 1, after the folder, and is
  // deleted again to show that a key removes just the chosen row.
  ASSERT_TRUE(Drop(window_->TakeList, {day_.Takes, day_.CameraA + QStringLiteral("/A001.mov")}));
  window_->TakeList->setCurrentRow(1);
  QTest::keyClick(window_->TakeList, Qt::Key_Delete);
  ASSERT_TRUE(Drop(window_->TakeList, {day_.Takes + QStringLiteral("/t2.wav")}));
  // t2.wav stands here twice, once from the folder and once as the file dropped after it: takes
  // are listed as given, not merged.
  EXPECT_EQ(TakeFiles(window_->Setup()),
            (std::vector<TPath>{P(day_.Takes + QStringLiteral("/t1.wav")), P(day_.Takes + QStringLiteral("/t2.wav")),
                                P(day_.Takes + QStringLiteral("/t3.wav")), P(day_.Takes + QStringLiteral("/wild.wav")),
                                P(day_.Takes + QStringLiteral("/t2.wav"))}));
  EXPECT_TRUE(window_->MeasureButton->isEnabled());
  EXPECT_FALSE(window_->WriteButton->isEnabled()) << "no destination yet";
  window_->SetDestination(P(out_));
  EXPECT_TRUE(window_->WriteButton->isEnabled());
  // The destination is kept with a slash at its end, which marks it as a folder.
  EXPECT_EQ(window_->Setup().Destination, P(out_ + u'/'));

  // A drop is not taken while a run goes on.
  QTest::mouseClick(window_->MeasureButton, Qt::LeftButton);
  ASSERT_TRUE(window_->Busy());
  EXPECT_FALSE(Drop(window_->TakeList, {day_.Takes + QStringLiteral("/t3.wav")}));
  // Joined by "or" under EXPECT_FALSE, so a single control still enabled during the run fails the
  // test.
  EXPECT_FALSE(window_->CameraList->isEnabled() || window_->WriteButton->isEnabled() || window_->TimelineChecks[0]->isEnabled());
  // Ends the run that was started only to see the controls locked.
  window_->Cancel();
}

TEST_F(DayWindowTest, ControlsAreNamedAndTheTableIsReadAloud) {
  SetUpDay();
  Run(window_->MeasureButton);
  for (QWidget* w : window_->findChildren<QWidget*>()) {
    // Only what a user can reach with Tab has to have a name. Hidden controls are left out.
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible()) continue;
    // A scroll area's viewport can take the focus policy of its area, but it is the area that
    // carries the name.
    if (const auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w) continue;
    const QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->text(QAccessible::Name).isEmpty())
        << w->metaObject()->className() << " " << w->parentWidget()->metaObject()->className();
  }
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(window_->Table);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->tableInterface(), nullptr);
  // Accessibility counts rows as the view shows them, so the model's text is looked up through
  // ModelRow.
  QAccessibleInterface* cell = table->tableInterface()->cellAt(0, TDayModel::State);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->text(QAccessible::Name), window_->Model().CellText(window_->ModelRow(0), TDayModel::State));
  EXPECT_EQ(table->tableInterface()->columnDescription(TDayModel::Offset), QStringLiteral("オフセット (秒)"));
  // Tab walks from the lists to the buttons and the table.
  QWidget* w = window_->CameraList;
  QStringList seen;
  // The focus chain is a ring and would go round for ever if the table were not in it, hence the
  // limit of 40 steps. Widgets that Tab does not stop at are stepped over and do not count.
  for (int i = 0; i < 40 && w != window_->Table; ++i) {
    w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
    seen << QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
  }
  EXPECT_EQ(w, window_->Table) << seen.join(u',').toStdString();
  for (const char* name : {"テイク", "照合", "書き出し", "編集点を目立たなく"})
    EXPECT_TRUE(seen.contains(QString::fromUtf8(name))) << name << seen.join(u',').toStdString();
}

TEST_F(DayWindowTest, FoldersSizeAndSplittersAreRemembered) {
  window_->SetDestination(P(out_));
  window_->resize(900, 650);
  window_->Splitter->setSizes({300, 250});
  // Read back instead of taking 300 and 250 for granted, since a splitter fits the sizes it is
  // given to the room it has.
  const QList<int> sizes = window_->Splitter->sizes();
  window_->close();
  // The first window is gone before the second is made, so what the second knows can only have
  // come from the settings file.
  window_.reset();
  TDayWindow again;
  again.show();
  EXPECT_EQ(again.Setup().Destination, P(out_ + u'/'));
  EXPECT_EQ(again.size(), QSize(900, 650));
  EXPECT_EQ(again.Splitter->sizes(), sizes);
  EXPECT_TRUE(QFile::exists(config_.filePath(QStringLiteral("varnelo/day-window.conf"))));
}

TEST_F(DayWindowTest, TheMainWindowOpensItFromItsPanel) {
  // Drops the fixture's own window, leaving the one that the main window opens.
  window_.reset();
  TForm1 form;
  form.show();
  QTest::mouseClick(form.MoreButton, Qt::LeftButton);
  ASSERT_TRUE(form.DayButton->isVisible());
  QTest::mouseClick(form.DayButton, Qt::LeftButton);
  ASSERT_NE(form.DayWindow(), nullptr);
  EXPECT_TRUE(form.DayWindow()->isVisible());
  TDayWindow* first = form.DayWindow();
  // Closing must hide the day window without deleting it: the pointer is used again below, and the
  // second click has to bring the same object back.
  first->close();
  QTest::mouseClick(form.DayButton, Qt::LeftButton);
  EXPECT_EQ(form.DayWindow(), first) << "the same window, as it was left";
  EXPECT_TRUE(first->isVisible());
}

// The rows the generated day has none of, from a day's plan made in code:
// a take named by its iXML, passed over on a clip of the same moment; a
// file of a camera's folder passed over; a clip no take matched; what a
// real run tells of each take's file.
TEST(DayModelTest, EveryKindOfRowTellsItsState) {
  plan::TDayReading day;
  plan::TFilePlan take;
  take.Source = QStringLiteral("/day/takes/T012.wav");
  take.Output = QStringLiteral("/out/T012 (+3 frames).wav");
  take.Rate = 48000;
  take.FramesBefore = 48000 * 60;
  take.Scene = QStringLiteral("12A");
  take.Take = QStringLiteral("3");
  plan::TAlign align;
  // Rounds to zero at six places and is negative, where plain formatting would give "-0.000000".
  // The row expects "0.000000", without a sign.
  align.OffsetSeconds = -0.0000004;
  align.DriftPpm = 12.5;
  align.Reference = QStringLiteral("/day/A/A001.mov");
  plan::TMatch followed{QStringLiteral("/day/A/A001.mov"), -0.0000004, 12.5, 5, 6, 31.26, 0, 60, false, {}, QStringLiteral("search")};
  // This match names the clip it gave way to, A001, which starts at the same 36000 s. The row must
  // then list A001 alone and tell of A002 in its state.
  plan::TMatch passed{QStringLiteral("/day/A/A002.mov"), 1.0, 12.5, 3, 6, 9, 0, 60, false, QStringLiteral("/day/A/A001.mov"), {}};
  align.Matches = {followed, passed};
  take.Align = align;
  day.Files.push_back(take);
  // The two matched clips get no row. The unmatched one and the one passed over get one each,
  // after the take's.
  day.Clips = {{QStringLiteral("/day/A/A001.mov"), 0, QStringLiteral("A"), 36000, 90, QStringLiteral("matched"), {}},
               {QStringLiteral("/day/A/A002.mov"), 0, QStringLiteral("A"), 36000, 90, QStringLiteral("matched"), {}},
               {QStringLiteral("/day/A/A003.mov"), 0, QStringLiteral("A"), 36200, 30, QStringLiteral("unmatched"), {}},
               {QStringLiteral("/day/A/notes.xml"), 0, QStringLiteral("A"), std::nullopt, 0, QStringLiteral("passed_over"),
                QStringLiteral("no sound")}};
  TDayModel model;
  model.SetDay(day);
  ASSERT_EQ(model.rowCount(), 3) << "the take, the clip no take matched, the file passed over";
  const struct {
    const char *Take, *Clips, *Offset, *Score, *State;
    TDayState Kind;
  } rows[] = {
      {"12A/3", "A001.mov", "0.000000", "31.3", "同期、A002.mov は同じ時刻の A001.mov に譲りました", TDayState::PassedOverFor},
      {"", "A003.mov", "", "", "どのテイクとも合いません", TDayState::NoTakeMatched},
      {"", "notes.xml", "", "", "参照にしません: no sound", TDayState::PassedOver},
  };
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(model.CellText(r, TDayModel::Take), QString::fromUtf8(rows[r].Take));
    EXPECT_EQ(model.CellText(r, TDayModel::Clips), QString::fromUtf8(rows[r].Clips));
    EXPECT_EQ(model.CellText(r, TDayModel::Offset), QString::fromUtf8(rows[r].Offset));
    EXPECT_EQ(model.CellText(r, TDayModel::Score), QString::fromUtf8(rows[r].Score));
    EXPECT_EQ(model.CellText(r, TDayModel::State), QString::fromUtf8(rows[r].State));
    EXPECT_EQ(model.Rows()[static_cast<std::size_t>(r)].State, rows[r].Kind);
  }
  EXPECT_EQ(model.CellText(0, TDayModel::FoundBy), QStringLiteral("一日の音から探索"));
  // The picture: the passed-over file has nothing to draw; the take joins
  // only the clip it was placed on.
  const TDayLayout layout = LayOutDay(model);
  // Four bars: three clips and the take, which comes last. notes.xml has no start time and so no
  // place.
  ASSERT_EQ(layout.Bars.size(), 4u);
  EXPECT_EQ(layout.Bars.back().Joins.size(), 1u);
  // A reason means the write failed, and nullopt that it succeeded. The later call replaces what
  // the earlier one said.
  model.SetWritten(take.Source, QStringLiteral("the disk is full"));
  EXPECT_EQ(model.CellText(0, TDayModel::State), QStringLiteral("書けませんでした: the disk is full"));
  model.SetWritten(take.Source, std::nullopt);
  EXPECT_EQ(model.CellText(0, TDayModel::State), QStringLiteral("書きました"));
}

// Runs each test once per language. The language is chosen in SetUp, before a test constructs its
// window, so the window is built with its texts in that language.
class DayWindowLanguageTest : public testing::TestWithParam<platform::TLanguage> {
protected:
  void SetUp() override {
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    ASSERT_TRUE(platform::UseLanguage(GetParam()));
  }
  // The language belongs to the whole process, and the other tests compare Japanese text, so it is
  // put back whatever the test did.
  void TearDown() override { platform::UseLanguage(platform::TLanguage::Japanese); }
  QTemporaryDir config_;
};

// Every caption whole in its control, at the window's first size and at
// the smallest its layout allows.
TEST_P(DayWindowLanguageTest, EveryTextFitsItsControl) {
  TDayWindow window;
  window.show();
  // Both sizes are taken before the first resize. Events are then processed so that the layout has
  // settled before widths are read.
  for (const QSize size : {window.size(), window.minimumSizeHint()}) {
    window.resize(size);
    QApplication::processEvents();
    // The 8 pixels leave room for the button's frame on top of the text's own width.
    for (QPushButton* b : window.findChildren<QPushButton*>())
      EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width()) << b->text().toStdString();
    for (QCheckBox* c : window.findChildren<QCheckBox*>())
      EXPECT_LE(c->sizeHint().width(), c->width()) << c->text().toStdString();
    // A label that wraps may well be narrower than its hint, so it is not measured, and neither
    // are empty labels or path labels.
    for (QLabel* l : window.findChildren<QLabel*>())
      if (!l->wordWrap() && !l->text().isEmpty() && !dynamic_cast<TPathLabel*>(l)) {
        EXPECT_LE(l->sizeHint().width(), l->width()) << l->text().toStdString();
      }
    const QHeaderView* header = window.Table->horizontalHeader();
    for (int c = 0; c < TDayModel::ColumnCount; ++c)
      EXPECT_FALSE(window.Model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty()) << c;
    EXPECT_GT(header->count(), 0);
  }
}

TEST_P(DayWindowLanguageTest, TextsAreThoseOfTheLanguage) {
  TDayWindow window;
  TForm1 form;
  const bool japanese = GetParam() == platform::TLanguage::Japanese;
  EXPECT_EQ(window.MeasureButton->text(), japanese ? QStringLiteral("照合") : QStringLiteral("Measure"));
  EXPECT_EQ(window.WriteButton->text(), japanese ? QStringLiteral("書き出し") : QStringLiteral("Write"));
  EXPECT_EQ(form.DayButton->text(), japanese ? QStringLiteral("一日の同期…") : QStringLiteral("Sync a day…"));
  EXPECT_EQ(window.Model().headerData(TDayModel::State, Qt::Horizontal, Qt::DisplayRole).toString(),
            japanese ? QStringLiteral("状態") : QStringLiteral("State"));
}

INSTANTIATE_TEST_SUITE_P(Languages, DayWindowLanguageTest,
                         testing::Values(platform::TLanguage::Japanese, platform::TLanguage::English),
                         [](const testing::TestParamInfo<platform::TLanguage>& info) {
                           // Names the instances, so a failure reads ".../English" and not
                           // ".../1".
                           return info.param == platform::TLanguage::Japanese ? "Japanese" : "English";
                         });

}  // namespace
