// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AlignmentPlot.h"

#include <QChart>
#include <QCoreApplication>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// Draws measured lags as points and the fitted line through them, on one pair of axes. The
// constructor builds the series and axes once. Show then empties the series, refills them and sets
// both ranges anew, so a call replaces the last picture instead of adding to it. The point counts
// are read back from the series, which hold the only record of what is drawn.
constexpr double kSecondsPerMinute = 60;
constexpr double kMillisecondsPerSecond = 1000;
constexpr double kPerMillion = 1e6;
constexpr qreal kMarkerSize = 6;

}  // namespace

// The view owns the chart it is made with (a chart set later would leave
// the view's first one without an owner).
TAlignmentPlot::TAlignmentPlot(QWidget* parent) : QChartView(new QChart, parent) {
  QChart* chart = this->chart();
  chart->legend()->hide();
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->setBackgroundRoundness(0);
  used_ = new QScatterSeries;
  used_->setMarkerSize(kMarkerSize);
  leftOut_ = new QScatterSeries;
  leftOut_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  leftOut_->setMarkerSize(kMarkerSize);
  leftOut_->setColor(Qt::red);
  line_ = new QLineSeries;
  for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{line_, used_, leftOut_}) chart->addSeries(series);
  minutes_ = new QValueAxis;
  minutes_->setTitleText(QCoreApplication::translate("Unit1", "テイクの時刻（分）"));
  minutes_->setLabelFormat(QStringLiteral("%.1f"));
  lag_ = new QValueAxis;
  lag_->setTitleText(QCoreApplication::translate("Unit1", "ずれ（ミリ秒）"));
  lag_->setLabelFormat(QStringLiteral("%.2f"));
  chart->addAxis(minutes_, Qt::AlignBottom);
  chart->addAxis(lag_, Qt::AlignLeft);
  // Adding an axis to the chart ties no series to it; each is attached to both, after series and
  // axes are in the chart, so that the ranges set in Show scale its points.
  for (QAbstractSeries* series : chart->series()) {
    series->attachAxis(minutes_);
    series->attachAxis(lag_);
  }
  QFont small = font();
  small.setPixelSize(10);
  for (QValueAxis* axis : {minutes_, lag_}) {
    axis->setLabelsFont(small);
    axis->setTitleFont(small);
  }
  setRenderHint(QPainter::Antialiasing);
  setAccessibleName(QCoreApplication::translate("Unit1", "照合の図"));
}

void TAlignmentPlot::Show(const std::vector<TPlotWindow>& windows, double offsetSeconds, double driftPpm,
                          double seconds) {
  Clear();
  if (windows.empty()) return;
  // Infinities let the first point set both bounds. The line's ends go through `add` too, so the
  // range covers them.
  double low = INFINITY, high = -INFINITY;
  const auto add = [&](QXYSeries* series, double at, double lag) {
    const double ms = lag * kMillisecondsPerSecond;
    series->append(at / kSecondsPerMinute, ms);
    low = std::min(low, ms), high = std::max(high, ms);
  };
  for (const TPlotWindow& w : windows) add(w.Used ? used_ : leftOut_, w.At, w.LagSeconds);
  // Only the last window's time is compared, so the windows must come in order of time. A
  // `seconds` of 0 still gives a line up to that window.
  const double end = std::max(seconds, windows.back().At);
  // With an offset of 2.5 s and a drift of 20 over 600 s, the ends are 2.5 s and 2.512 s, drawn at
  // 2500 and 2512 ms.
  for (const double t : {0.0, end}) add(line_, t, offsetSeconds + t * driftPpm / kPerMillion);
  // A tenth of the span, but at least 0.01 ms: equal lags would otherwise give a range of no
  // height.
  const double room = std::max((high - low) * 0.1, 0.01);
  lag_->setRange(low - room, high + room);
  minutes_->setRange(0, end / kSecondsPerMinute);
}

void TAlignmentPlot::Clear() {
  for (QXYSeries* series : std::initializer_list<QXYSeries*>{used_, leftOut_, line_}) series->clear();
}

int TAlignmentPlot::UsedPoints() const { return static_cast<int>(used_->count()); }
int TAlignmentPlot::LeftOutPoints() const { return static_cast<int>(leftOut_->count()); }
