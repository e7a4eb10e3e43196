// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DayPicture.h"

#include "ui/Messages.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Lays a measured day out in seconds, then draws that layout scaled to the view's width. LayOutDay
// turns the model's clips and takes into bars with lanes and times and knows nothing of pixels;
// Draw turns the seconds into scene rectangles and builds the scene anew on Show and on a resize.
// The two halves meet in layout_, and places_ holds the drawn rectangles in the order of
// layout_.Bars, so one index serves both. A bar carries its file's name as item data, from which a
// press on the picture becomes BarClicked.
constexpr int kLaneHeight = 20, kLaneGap = 6, kAxisHeight = 18, kLabelWidth = 72, kRightMargin = 12;
constexpr int kSourceKey = 0;
constexpr double kSecondsPerDay = 86400;

// The hours wrap at midnight: 90000 seconds are 3600 into the next day and read 01:00:00. A
// fraction of a second is cut off, not rounded.
QString TimeOfDay(double seconds) {
  const auto whole = static_cast<long long>(std::floor(std::fmod(seconds, kSecondsPerDay)));
  return QString::asprintf("%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}

// The shortest tick spacing of a timecode's usual steps that leaves each
// tick's label `room` pixels along `span` seconds drawn over `pixels`.
double TickSpacing(double span, double pixels, double room) {
  // An hour over 800 pixels with 70 to a label has room for 11 ticks: a step of 300 would need 12,
  // so 600 is taken. One tick is allowed for however narrow the picture is.
  const double ticks = std::max(1.0, std::floor(pixels / room));
  for (const double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0})
    if (span / step <= ticks) return step;
  return 14400;
}

}  // namespace

TDayLayout LayOutDay(const TDayModel& model) {
  TDayLayout layout;
  const plan::TDayReading& day = model.Day();
  std::map<QString, std::size_t> clipBar;
  std::map<std::int64_t, double> laneEnd;
  for (const plan::TClipPlan& c : day.Clips) {
    if (c.Seconds <= 0) continue;  // a file passed over unread: nothing to draw
    while (layout.Cameras.size() <= c.Camera) layout.Cameras << QString();
    layout.Cameras[static_cast<int>(c.Camera)] = c.CameraName;
    TDayBar bar;
    bar.Kind = TDayBar::TKind::Clip;
    bar.Source = c.File;
    bar.Lane = static_cast<int>(c.Camera);
    // laneEnd gives 0 for a camera not met before, so a first clip without a timecode begins at 0,
    // and the next one where that clip ends.
    bar.From = c.StartSeconds ? *c.StartSeconds : laneEnd[c.Camera];
    bar.To = bar.From + c.Seconds;
    laneEnd[c.Camera] = bar.To;
    bar.State = ClipState(c);
    // The bar is remembered by its index, since push_back may move the bars in memory. The takes'
    // Joins hold the same indices.
    clipBar[c.File] = layout.Bars.size();
    layout.Bars.push_back(bar);
  }
  std::vector<TDayBar> takes;
  for (const TDayRow& row : model.Rows()) {
    TDayBar bar;
    bar.Source = row.Source;
    bar.State = row.State;
    if (row.File) {
      const plan::TFilePlan& p = day.Files[*row.File];
      if (!p.Align || p.Rate <= 0) continue;
      for (const plan::TMatch& m : p.Align->Matches) {
        const auto clip = clipBar.find(m.Reference);
        if (clip == clipBar.end() || !m.PassedOverFor.isEmpty()) continue;
        // The offset counts from the clip's start: a clip at 36000 with an offset of 12.5 has the
        // take start at 36012.5.
        bar.Joins.emplace_back(clip->second, layout.Bars[clip->second].From + m.OffsetSeconds);
      }
      if (bar.Joins.empty()) continue;
      bar.Kind = TDayBar::TKind::Take;
      // The first match kept places the take; further ones show just as joins. The length is
      // frames over rate: 14400000 frames at 48000 are 300 seconds.
      bar.From = bar.Joins.front().second;
      bar.To = bar.From + static_cast<double>(p.FramesBefore) / static_cast<double>(p.Rate);
    } else if (row.Failed) {
      const plan::TFailedPlan* failed = &day.Failed[*row.Failed];
      if (!failed->TimeReference || !failed->Rate || *failed->Rate <= 0) continue;
      bar.Kind = TDayBar::TKind::RefusedTake;
      // Samples counted from midnight become seconds: 1728000000 at 48000 are 36000, which is
      // 10:00:00.
      bar.From = std::fmod(static_cast<double>(*failed->TimeReference) / static_cast<double>(*failed->Rate), kSecondsPerDay);
      bar.To = bar.From + static_cast<double>(failed->Frames.value_or(0)) / static_cast<double>(*failed->Rate);
    } else {
      // The row of a clip has neither plan, and its bar, if it has one, was made above.
      continue;
    }
    takes.push_back(bar);
  }
  // Each take on the first lane it does not overlap another on.
  std::stable_sort(takes.begin(), takes.end(), [](const TDayBar& a, const TDayBar& b) { return a.From < b.From; });
  // Where each lane's last take ends. Takes of 0–10, 5–15 and 10–20 go to lanes 0, 1 and 0: one
  // may start at the very instant another ends. This needs the takes sorted by their start.
  std::vector<double> lanesEnd;
  for (TDayBar& take : takes) {
    std::size_t lane = 0;
    while (lane < lanesEnd.size() && lanesEnd[lane] > take.From) ++lane;
    if (lane == lanesEnd.size()) lanesEnd.push_back(take.To);
    lanesEnd[lane] = take.To;
    take.Lane = static_cast<int>(lane);
    // The takes go in behind the clips, so that the clip indices in Joins stay right.
    layout.Bars.push_back(std::move(take));
  }
  layout.TakeLanes = static_cast<int>(lanesEnd.size());
  if (!layout.Bars.empty()) {
    // The range starts from a real bar: starting from 0 would stretch every picture back to
    // midnight.
    layout.From = layout.Bars.front().From;
    layout.To = layout.Bars.front().To;
    for (const TDayBar& bar : layout.Bars) {
      layout.From = std::min(layout.From, bar.From);
      layout.To = std::max(layout.To, bar.To);
    }
  }
  return layout;
}

TDayPicture::TDayPicture(QWidget* parent) : QGraphicsView(parent) {
  setScene(new QGraphicsScene(this));
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setRenderHint(QPainter::Antialiasing);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMouseTracking(true);
}

void TDayPicture::Show(const TDayModel& model) {
  layout_ = LayOutDay(model);
  Draw();
}

QRect TDayPicture::BarPlace(std::size_t bar) const {
  return bar < places_.size() ? mapFromScene(places_[bar]).boundingRect() : QRect();
}

void TDayPicture::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  Draw();
}

void TDayPicture::mousePressEvent(QMouseEvent* event) {
  // The items come topmost first. The × of a refused take and the join lines hold no source, so a
  // press on them goes on to the bar beneath.
  for (QGraphicsItem* item : items(event->position().toPoint()))
    if (const QVariant source = item->data(kSourceKey); source.isValid()) {
      emit BarClicked(source.toString());
      return;
    }
  QGraphicsView::mousePressEvent(event);
}

void TDayPicture::Draw() {
  QGraphicsScene* s = scene();
  s->clear();
  places_.clear();
  // The least width keeps the scale positive: 172 less the label column and the margin leaves 88
  // pixels for the day.
  const int width = std::max(viewport()->width(), kLabelWidth + 100);
  const int lanes = static_cast<int>(layout_.Cameras.size()) + layout_.TakeLanes;
  s->setSceneRect(0, 0, width, kAxisHeight + lanes * (kLaneHeight + kLaneGap) + kLaneGap);
  if (layout_.Bars.empty()) return;
  const double span = std::max(layout_.To - layout_.From, 1.0);
  const double scale = (width - kLabelWidth - kRightMargin) / span;
  const auto x = [&](double seconds) { return kLabelWidth + (seconds - layout_.From) * scale; };
  const auto laneTop = [&](int lane) { return kAxisHeight + kLaneGap + lane * (kLaneHeight + kLaneGap); };
  const QColor text = palette().color(QPalette::WindowText);

  // The timecode along the top, its labels apart.
  const double labelWidth = QGraphicsSimpleTextItem(TimeOfDay(0)).boundingRect().width() + 12;
  const double step = TickSpacing(span, width - kLabelWidth - kRightMargin, labelWidth);
  // Ticks stand on whole multiples of the step, not on the first bar: from 36010 with a step of
  // 300 the first is 36300, or 10:05:00.
  for (double t = std::ceil(layout_.From / step) * step; t <= layout_.To; t += step) {
    s->addLine(x(t), kAxisHeight - 4, x(t), kAxisHeight, QPen(text));
    QGraphicsSimpleTextItem* label = s->addSimpleText(TimeOfDay(t));
    label->setBrush(text);
    label->setPos(std::min(x(t) - label->boundingRect().width() / 2, width - label->boundingRect().width()), 0);
  }
  for (int c = 0; c < layout_.Cameras.size(); ++c) {
    QGraphicsSimpleTextItem* label = s->addSimpleText(layout_.Cameras[c]);
    label->setBrush(text);
    label->setPos(4, laneTop(c) + 2);
  }
  if (layout_.TakeLanes > 0) {
    QGraphicsSimpleTextItem* label = s->addSimpleText(DayColumnTitle(TDayModel::Take));
    label->setBrush(text);
    label->setPos(4, laneTop(static_cast<int>(layout_.Cameras.size())) + 2);
  }
  const int takesTop = static_cast<int>(layout_.Cameras.size());
  for (const TDayBar& bar : layout_.Bars) {
    const int lane = bar.Kind == TDayBar::TKind::Clip ? bar.Lane : takesTop + bar.Lane;
    const QRectF place(x(bar.From), laneTop(lane), std::max((bar.To - bar.From) * scale, 3.0), kLaneHeight);
    // One place for each bar, in the order of the bars: BarPlace and the joins below look places
    // up by the bar's index.
    places_.push_back(place);
    QColor fill = TDayModel::StateColour(bar.State);
    if (bar.Kind == TDayBar::TKind::Clip) fill = fill.lighter(bar.State == TDayState::Synced ? 150 : 130);
    QPen outline(fill.darker(140));
    if (bar.Kind == TDayBar::TKind::RefusedTake) {
      outline.setStyle(Qt::DashLine);
      outline.setWidth(2);
      fill.setAlpha(90);
    }
    QGraphicsRectItem* item = s->addRect(place, outline, fill);
    item->setData(kSourceKey, bar.Source);
    item->setToolTip(QStringLiteral("%1\n%2 – %3").arg(bar.Source, TimeOfDay(bar.From), TimeOfDay(bar.To)));
    if (bar.Kind == TDayBar::TKind::RefusedTake) {
      QGraphicsSimpleTextItem* mark = s->addSimpleText(QStringLiteral("×"));
      mark->setBrush(fill.darker(160));
      mark->setPos(place.left() + 2, place.top() + 2);
    }
  }
  // Each take joined to the clips it matched, at its first instant there.
  for (std::size_t b = 0; b < layout_.Bars.size(); ++b)
    for (const auto& [clip, at] : layout_.Bars[b].Joins) {
      QPen pen(TDayModel::StateColour(layout_.Bars[b].State));
      pen.setWidth(1);
      // From the clip's lower edge to the take's upper left corner, so the line is upright for the
      // match that placed the take and may slant for the others. It lies behind the bars.
      QGraphicsLineItem* line = s->addLine(x(at), places_[clip].bottom(), places_[b].left(), places_[b].top(), pen);
      line->setZValue(-1);
    }
}
