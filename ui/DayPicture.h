// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The picture of the day: along the day's timecode, a lane for each camera
// with its clips as bars, and under them each take as a bar at its place,
// joined to the clips it matched and coloured by its state. A take the
// sound matched nowhere stands at its own timecode, outlined apart.
// Hovering a bar names it; clicking one tells its file.

#include "ui/DayTable.h"

#include <QGraphicsView>
#include <QString>

#include <utility>
#include <vector>

struct TDayBar {
  enum class TKind { Clip, Take, RefusedTake };
  TKind Kind = TKind::Clip;
  QString Source;
  int Lane = 0;  // a clip's camera; a take's lane below the cameras', from 0
  double From = 0, To = 0;  // seconds of the day's timecode
  TDayState State = TDayState::Synced;
  // A take's matches: the clip's bar, and the instant the take starts on it.
  std::vector<std::pair<std::size_t, double>> Joins;
};

struct TDayLayout {
  QStringList Cameras;  // the lanes' names, in the cameras' order
  int TakeLanes = 0;
  std::vector<TDayBar> Bars;
  double From = 0, To = 0;  // the day the bars cover
};

// Where each clip and take of the model's day stands. A clip without a
// start timecode follows the one before it on its camera's lane.
TDayLayout LayOutDay(const TDayModel& model);

class TDayPicture : public QGraphicsView {
  Q_OBJECT

public:
  explicit TDayPicture(QWidget* parent);
  void Show(const TDayModel& model);
  const TDayLayout& Layout() const { return layout_; }
  // Where a bar was drawn, in the view's coordinates.
  QRect BarPlace(std::size_t bar) const;

signals:
  void BarClicked(const QString& source);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  void Draw();
  TDayLayout layout_;
  std::vector<QRectF> places_;
};
