// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The day's table: one row per take file as the day's --plan tells it (the
// take, the clips it matched, the followed clip's offset, drift and score,
// the recorder's timecode error, how it was found, its state), then the
// clips no take matched and the files passed over. A row's state is told
// in words and in colour; each column sorts by its value, not its text.

#include "plan/PlanJson.h"

#include <QAbstractTableModel>
#include <QString>

#include <optional>
#include <vector>

enum class TDayState {
  Synced,           // on the followed camera only
  OtherCameraAlso,  // and on another camera
  PassedOverFor,    // a clip of the same moment was passed over for another
  Refused,          // matched no clip: the command line's reason
  NoTakeMatched,    // a clip no take was placed on
  PassedOver,       // a file of a camera's folder not used as a clip
  Written,          // written by the real run
  NotWritten,       // the real run failed this file
};

struct TDayRow {
  QString Source;  // the take's file, or the clip's, as the command line names it
  QString Take;    // scene/take from iXML, else the file's name; empty for a clip
  QStringList Clips;
  std::optional<double> OffsetSeconds, DriftPpm, Score, RecorderOffSeconds;
  QString FoundBy;  // the plan's word
  TDayState State = TDayState::Synced;
  QString Reason;   // the command line's, where refused, passed over or not written
  QString PassedOverClip, PassedOverFor;
  std::optional<std::size_t> File;    // its plan among the day's files
  std::optional<std::size_t> Failed;  // or among the day's files that fail
};

// A clip's state as the plan words it.
TDayState ClipState(const plan::TClipPlan& clip);

class TDayModel : public QAbstractTableModel {
  Q_OBJECT

public:
  enum TColumn { Take, Clips, Offset, Drift, Score, RecorderOff, FoundBy, State, ColumnCount };
  // The role a column sorts by: a number where it holds one.
  static constexpr int kSortRole = Qt::UserRole;

  explicit TDayModel(QObject* parent = nullptr);

  void SetDay(plan::TDayReading day);
  void Clear();
  const plan::TDayReading& Day() const { return day_; }
  const std::vector<TDayRow>& Rows() const { return rows_; }
  // The row of a take's or a clip's file; none where it has none.
  std::optional<int> RowOf(const QString& source) const;
  // What the real run did of a take's file.
  void SetWritten(const QString& source, const std::optional<QString>& failure);

  // The row as text, its cells apart by tabs, for the clipboard.
  QString RowText(int row) const;
  // A cell's text, and its state's colour.
  QString CellText(int row, int column) const;
  static QColor StateColour(TDayState state);
  static QString StateText(const TDayRow& row);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  plan::TDayReading day_;
  std::vector<TDayRow> rows_;
};
