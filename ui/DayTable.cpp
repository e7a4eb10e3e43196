// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DayTable.h"

#include "ui/Messages.h"

#include <QColor>

namespace {

// The file's name without its folders.
QString NameOf(const QString& path) { return path.section(u'/', -1); }

// Scene and take are shown only together, as "12/3"; with either one missing the file's name
// stands in.
QString TakeLabel(const QString& source, const QString& scene, const QString& take) {
  if (!scene.isEmpty() && !take.isEmpty()) return scene + u'/' + take;
  return NameOf(source);
}

// Condenses a take's plan into one row. The file's index is set before the early return, so a plan
// without an alignment still has a row that leads back to it, with its figures empty.
TDayRow TakeRow(const plan::TFilePlan& p, std::size_t index) {
  TDayRow row;
  row.Source = p.Source;
  row.Take = TakeLabel(p.Source, p.Scene, p.Take);
  row.File = index;
  if (!p.Align) return row;
  const plan::TAlign& a = *p.Align;
  row.OffsetSeconds = a.OffsetSeconds;
  row.DriftPpm = a.DriftPpm;
  if (p.Timecode) row.RecorderOffSeconds = p.Timecode->RecorderOffSeconds;
  for (const plan::TMatch& m : a.Matches) {
    if (!m.PassedOverFor.isEmpty()) {
      // A match passed over outweighs the other states: it replaces what earlier matches set, and
      // a later match on another camera changes the state only while it is still Synced. With
      // several passed over, the last one's names are kept.
      row.State = TDayState::PassedOverFor;
      row.PassedOverClip = m.Reference;
      row.PassedOverFor = m.PassedOverFor;
      continue;
    }
    row.Clips << m.Reference;
    if (m.OtherCamera && row.State == TDayState::Synced) row.State = TDayState::OtherCameraAlso;
  }
  if (!a.Matches.empty()) {
    // The score and the way it was found are the first match's; a row has room for one of each.
    row.Score = a.Matches.front().Score;
    row.FoundBy = a.Matches.front().FoundBy;
  }
  return row;
}

// Text for a figure cell; an absent value gives an empty cell, not a zero. With three decimals and
// a sign, 0.0125 starts with "+", while -0.0004 rounds to "-0.000" and comes out as "0.000".
QString Fixed(const std::optional<double>& value, int decimals, bool sign) {
  if (!value) return {};
  QString text = QString::number(*value, 'f', decimals);
  // A value that rounds to nothing shows no sign: "0.000", never "-0.000"
  // or "+0.000".
  if (text.toDouble() == 0) return text.startsWith(u'-') ? text.mid(1) : text;
  if (sign && *value > 0) text.prepend(u'+');
  return text;
}

}  // namespace

// Any word but the two known ones counts as passed over, so a new word in the plan would land
// there too.
TDayState ClipState(const plan::TClipPlan& clip) {
  if (clip.State == QLatin1String("matched")) return TDayState::Synced;
  if (clip.State == QLatin1String("unmatched")) return TDayState::NoTakeMatched;
  return TDayState::PassedOver;
}

TDayModel::TDayModel(QObject* parent) : QAbstractTableModel(parent) {}

// Rebuilds the rows in a fixed order: takes with a plan, takes that failed, then clips that are
// not matched. The rows hold indices into day_, so both are replaced together, within one model
// reset that makes the views and the sorting proxy drop their old indices.
void TDayModel::SetDay(plan::TDayReading day) {
  beginResetModel();
  day_ = std::move(day);
  rows_.clear();
  for (std::size_t i = 0; i < day_.Files.size(); ++i) rows_.push_back(TakeRow(day_.Files[i], i));
  for (std::size_t i = 0; i < day_.Failed.size(); ++i) {
    const plan::TFailedPlan& f = day_.Failed[i];
    TDayRow row;
    row.Source = f.Source;
    row.Failed = i;
    row.Take = TakeLabel(f.Source, f.Scene, f.Take);
    row.State = TDayState::Refused;
    row.Reason = f.Reason;
    rows_.push_back(row);
  }
  for (const plan::TClipPlan& c : day_.Clips) {
    // A matched clip gets no row of its own; it is named in the rows of its takes.
    if (ClipState(c) == TDayState::Synced) continue;
    TDayRow row;
    row.Source = c.File;
    row.Clips << c.File;
    row.State = ClipState(c);
    row.Reason = c.Reason;
    rows_.push_back(row);
  }
  endResetModel();
}

void TDayModel::Clear() { SetDay({}); }

std::optional<int> TDayModel::RowOf(const QString& source) const {
  // Where a source occurs twice, the first row is found.
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].Source == source) return static_cast<int>(i);
  return std::nullopt;
}

// No failure means written, and clears any earlier reason. The signal covers the whole row, since
// the state's text, colour and tooltip change together.
void TDayModel::SetWritten(const QString& source, const std::optional<QString>& failure) {
  const std::optional<int> row = RowOf(source);
  if (!row) return;
  TDayRow& r = rows_[static_cast<std::size_t>(*row)];
  r.State = failure ? TDayState::NotWritten : TDayState::Written;
  r.Reason = failure.value_or(QString());
  emit dataChanged(index(*row, 0), index(*row, ColumnCount - 1));
}

QColor TDayModel::StateColour(TDayState state) {
  switch (state) {
    case TDayState::Synced:
    case TDayState::Written: return QColor(0x2e, 0x8b, 0x57);
    case TDayState::OtherCameraAlso: return QColor(0x1f, 0x77, 0xb4);
    case TDayState::PassedOverFor: return QColor(0xc7, 0x8c, 0x00);
    case TDayState::Refused:
    case TDayState::NotWritten: return QColor(0xc6, 0x28, 0x28);
    case TDayState::NoTakeMatched:
    case TDayState::PassedOver: break;
  }
  return QColor(0x80, 0x80, 0x80);
}

QString TDayModel::StateText(const TDayRow& row) {
  switch (row.State) {
    case TDayState::Synced: return SyncedText();
    case TDayState::OtherCameraAlso: return SyncedOtherCameraText();
    case TDayState::PassedOverFor: return SyncedPassedOverText(NameOf(row.PassedOverClip), NameOf(row.PassedOverFor));
    case TDayState::Refused: return RefusedText(row.Reason);
    case TDayState::NoTakeMatched: return NoTakeMatchedText();
    case TDayState::PassedOver: return PassedOverFileText(row.Reason);
    case TDayState::Written: return WrittenText();
    case TDayState::NotWritten: return NotWrittenText(row.Reason);
  }
  return {};
}

// The row is not checked here: callers pass one below rowCount, as data does after its own test.
QString TDayModel::CellText(int r, int column) const {
  const TDayRow& row = rows_[static_cast<std::size_t>(r)];
  switch (column) {
    case Take: return row.Take;
    case Clips: {
      QStringList names;
      for (const QString& clip : row.Clips) names << NameOf(clip);
      return names.join(QStringLiteral(", "));
    }
    case Offset: return Fixed(row.OffsetSeconds, 6, true);
    case Drift: return Fixed(row.DriftPpm, 2, true);
    case Score: return Fixed(row.Score, 1, false);
    case RecorderOff: return Fixed(row.RecorderOffSeconds, 3, true);
    case FoundBy: return row.FoundBy.isEmpty() ? QString() : FoundByText(row.FoundBy);
    case State: return StateText(row);
    default: return {};
  }
}

QString TDayModel::RowText(int row) const {
  QStringList cells;
  for (int c = 0; c < ColumnCount; ++c) cells << CellText(row, c);
  return cells.join(u'\t');
}

// A table has no children, so a valid parent has no rows; the same holds for columns.
int TDayModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }

int TDayModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TDayModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const TDayRow& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return CellText(index.row(), index.column());
    case Qt::ToolTipRole:
      // These two columns can hold text longer than their width, so the tooltip repeats it whole.
      return index.column() == State || index.column() == Clips ? CellText(index.row(), index.column()) : QVariant();
    case Qt::ForegroundRole:
      return index.column() == State ? QVariant(StateColour(row.State)) : QVariant();
    case Qt::TextAlignmentRole:
      // This range relies on the order of TColumn: Offset, Drift, Score and RecorderOff must stay
      // side by side for the figures to be aligned right.
      return index.column() >= Offset && index.column() <= RecorderOff ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                                       : QVariant();
    // Figures are given as numbers, so that 9.5 sorts before 10.0, which as text would come first.
    // A missing figure gives an empty value, and the state sorts by its place in TDayState.
    case kSortRole:
      switch (index.column()) {
        case Offset: return row.OffsetSeconds ? QVariant(*row.OffsetSeconds) : QVariant();
        case Drift: return row.DriftPpm ? QVariant(*row.DriftPpm) : QVariant();
        case Score: return row.Score ? QVariant(*row.Score) : QVariant();
        case RecorderOff: return row.RecorderOffSeconds ? QVariant(*row.RecorderOffSeconds) : QVariant();
        case State: return static_cast<int>(row.State);
        default: return CellText(index.row(), index.column());
      }
    default: return {};
  }
}

QVariant TDayModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
  return DayColumnTitle(section);
}
