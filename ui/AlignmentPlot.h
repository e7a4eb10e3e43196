// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The picture of a measurement against the camera's sound: each window's
// lag against the take's time (milliseconds against minutes), the fitted
// line through them, and the windows left out of the fit marked apart.

#include <QChartView>

#include <vector>

class QLineSeries;
class QScatterSeries;
class QValueAxis;

// One window of the measurement, as varnelo-cli --plan gives it.
struct TPlotWindow {
  double At = 0;          // seconds into the take
  double LagSeconds = 0;  // the camera's time of that instant, less At
  bool Used = false;      // the line was fitted through it
};

class TAlignmentPlot : public QChartView {
public:
  explicit TAlignmentPlot(QWidget* parent);

  // Shows `windows` and the line lag(t) = offset + t x drift / 10^6 over
  // the take's `seconds`; nothing at all for no windows.
  void Show(const std::vector<TPlotWindow>& windows, double offsetSeconds, double driftPpm, double seconds);
  void Clear();

  // The points drawn: the windows used and those left out.
  int UsedPoints() const;
  int LeftOutPoints() const;

private:
  QScatterSeries* used_;
  QScatterSeries* leftOut_;
  QLineSeries* line_;
  QValueAxis* minutes_;
  QValueAxis* lag_;
};
