/*
 * Turns a check's failures and its runs of never printed pairs into table rows, and shows them in
 * a Qt view in a sortable order. RowOfFailure and MissingRow build single rows, RowsOfResult
 * gathers them for a whole result, and the model takes them through SetRows, AppendRows and
 * ReplaceMissingRows. rows_ holds the rows unsorted, while order_ maps each place of the view to
 * an index into rows_, so the two must have the same length whenever the view reads them. Sorting
 * rearranges order_ alone, by Before, which reads the current sort column and direction; these
 * must be set first.
 */
#include "window/check_table.h"

#include <QColor>
#include <QHeaderView>
#include <QSize>
#include <QTableView>
#include <algorithm>
#include <string>

#include "checker/check_report.h"
#include "checker/print_line.h"

using exprgen::checker::CheckResult;
using exprgen::checker::Failure;
using exprgen::checker::kNoPair;
using exprgen::checker::LineOutcome;
using exprgen::checker::PairStatus;
using exprgen::checker::Program;

namespace {

// Captured bytes as the report writes them: printable ASCII as it is, any
// other byte as \xHH.
QString Escaped(std::string_view bytes) {
  return QString::fromLatin1(exprgen::checker::EscapeBytes(bytes));
}

QString Number(std::uint64_t value) {
  return QString::number(value);
}

// Pads with zeros on the left to the given width: 10 with 4 digits gives "000A".
QString HexText(std::uint64_t value, qsizetype digits) {
  return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'), true);
}

// Three-way comparison built on < alone, so it serves numbers, enums and strings alike. The result
// is -1, 0 or 1, which Before can negate to turn the direction.
template <typename T>
int Compare(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// The order of the tests decides the kind: an unreadable line stays Unreadable whatever else is
// set, and a corrupt line that matches no pair shows as Unmatched, not Corrupt.
CheckRow RowOfFailure(const Failure& f) {
  CheckRow row;
  if (f.outcome == LineOutcome::Unreadable)
    row.kind = CheckRow::Kind::Unreadable;
  else if (f.unmatched)
    row.kind = CheckRow::Kind::Unmatched;
  else if (f.outcome == LineOutcome::Corrupt)
    row.kind = CheckRow::Kind::Corrupt;
  else
    row.kind = CheckRow::Kind::Failed;
  // Equal ends mark the row as a single line rather than a run; this also holds when both are
  // kNoPair.
  row.firstPair = row.lastPair = f.pair;
  row.line = f.line;
  // Without readable parts the operands keep their zeros and hasOperands stays false, which is how
  // the model tells an absent operand from a real 0.
  if (f.readable) {
    row.hasOperands = true;
    row.operand1 = row.lastOperand1 = f.operand1;
    row.operand2 = row.lastOperand2 = f.operand2;
    row.operatorText = Escaped(f.operatorText);
    row.expected = Escaped(f.expected);
    row.actual = Escaped(f.actual);
    row.differingBits = f.differingBits;
  }
  // This looks at the outcome and not at the row's kind, so an unmatched line whose outcome is
  // Failed gets an explanation too. A wrapped value puts "wrapped" before the ids, or stands alone
  // when there are none.
  if (f.outcome == LineOutcome::Failed) {
    QString ids = QString::fromStdString(exprgen::checker::ExplanationIds(f.explanations));
    if (f.wrapped)
      ids = ids.isEmpty() ? QStringLiteral("wrapped") : QStringLiteral("wrapped; ") + ids;
    row.explanation = ids.isEmpty() ? QStringLiteral("unexplained") : ids;
  }

  QStringList notes;
  if (row.kind == CheckRow::Kind::Unreadable || row.kind == CheckRow::Kind::Corrupt) {
    QString text = QLatin1Char('"') + Escaped(f.text) + QLatin1Char('"');
    // The kept text can be shorter than the line was; the full length is then added, so that a cut
    // text is not taken for the whole line.
    if (f.textLength > f.text.size()) text += QStringLiteral(" (%1 bytes)").arg(f.textLength);
    notes << text;
  }
  if (f.beforeFirstReadable) notes << QStringLiteral("before the first readable line");
  if (row.kind == CheckRow::Kind::Unmatched)
    notes << QStringLiteral("no pair of the program prints this line");
  for (const std::string& note : f.notes) notes << QString::fromStdString(note);
  // A line without a pair of its own is placed by the pair before it, if one is known. afterPair
  // is 0-based and the table counts from 1, so 6 reads "after pair 7".
  if (f.pair == kNoPair && f.afterPair != kNoPair && !f.beforeFirstReadable) {
    notes << QStringLiteral("after pair %1").arg(Number(f.afterPair + 1));
  }
  if (f.pass > 1) notes << QStringLiteral("pass %1").arg(Number(f.pass));
  row.notes = notes.join(QStringLiteral("; "));
  return row;
}

// Both ends must be valid pairs of the program, with first not after last.
CheckRow MissingRow(std::size_t first, std::size_t last, const Program& program) {
  CheckRow row;
  row.kind = CheckRow::Kind::Missing;
  row.firstPair = first;
  row.lastPair = last;
  row.hasOperands = true;
  row.operand1 = program.Pair(first).operand1;
  row.operand2 = program.Pair(first).operand2;
  row.lastOperand1 = program.Pair(last).operand1;
  row.lastOperand2 = program.Pair(last).operand2;
  // The program's text and its expected value together form the line that should have been
  // printed. Parsing it yields the operator; if it doesn't parse, the operator cell stays empty.
  // For a run, the first pair's line stands for the whole run.
  const std::string line =
      std::string(program.PrintText(first)) + std::string(program.ShouldBe(first));
  if (const auto parsed = exprgen::checker::ParsePrintLine(line))
    row.operatorText = Escaped(parsed->operatorText);
  // Only a single pair has one expected value to show. A run leaves that cell empty and gives its
  // length instead, both ends included: pairs 3 to 7 make 5.
  if (first == last) {
    row.expected = Escaped(program.ShouldBe(first));
    row.notes = QStringLiteral("never printed");
  } else {
    row.notes = QStringLiteral("%1 pairs in a row, none printed").arg(Number(last - first + 1));
  }
  return row;
}

std::vector<CheckRow> RowsOfResult(const CheckResult& result, const Program* program) {
  std::vector<CheckRow> rows;
  if (result.notACapture != exprgen::checker::NotACapture::No) return rows;
  rows.reserve(result.failures.size());
  for (const Failure& failure : result.failures) rows.push_back(RowOfFailure(failure));
  // Missing rows need the program for their operands, so without it the failures are the whole
  // answer.
  if (program == nullptr) return rows;

  const std::vector<PairStatus>& statuses = result.pairStatuses;
  // The shorter length bounds the scan, as each index is used both in the statuses and in the
  // program.
  const std::size_t pairs = std::min(statuses.size(), program->PairCount());
  // Neighbouring missing pairs become one row. With six pairs of which 2, 3 and 4 are missing,
  // first stops at 2, last runs on to 4, one row covers 2 to 4, and the scan resumes at 5.
  for (std::size_t first = 0; first < pairs;) {
    if (statuses[first] != PairStatus::Missing) {
      ++first;
      continue;
    }
    std::size_t last = first;
    while (last + 1 < pairs && statuses[last + 1] == PairStatus::Missing) ++last;
    rows.push_back(MissingRow(first, last, *program));
    first = last + 1;
  }
  return rows;
}

CheckTableModel::CheckTableModel(QObject* parent) : QAbstractTableModel(parent) {}

QString CheckTableModel::KindText(CheckRow::Kind kind) {
  switch (kind) {
    case CheckRow::Kind::Failed:
      return QStringLiteral("failed");
    case CheckRow::Kind::Corrupt:
      return QStringLiteral("corrupt");
    case CheckRow::Kind::Missing:
      return QStringLiteral("missing");
    case CheckRow::Kind::Unmatched:
      return QStringLiteral("unmatched");
    case CheckRow::Kind::Unreadable:
      return QStringLiteral("unreadable");
  }
  return {};
}

// Replaces everything through a model reset, which makes views drop their selection and old
// indexes. The chosen sort survives: order_ restarts as 0, 1, 2 and so on, and is then sorted
// again if a column is set.
void CheckTableModel::SetRows(std::vector<CheckRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  order_.resize(rows_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
  if (sortColumn_ >= 0) {
    std::stable_sort(order_.begin(), order_.end(), [this](auto a, auto b) { return Before(a, b); });
  }
  endResetModel();
}

void CheckTableModel::AppendRows(std::vector<CheckRow> rows) {
  // An empty batch must stop here, since beginInsertRows needs a last row that is not before the
  // first.
  if (rows.empty()) return;
  // Many rows at once are cheaper sorted together than placed one by one.
  if (sortColumn_ < 0 || rows.size() > 256) {
    // A large batch on a sorted table is joined to the old rows and handed to SetRows, so the view
    // sees a reset instead of single insertions.
    if (sortColumn_ >= 0) {
      std::vector<CheckRow> all = std::move(rows_);
      all.insert(all.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
      SetRows(std::move(all));
      return;
    }
    // Unsorted, order_ is the identity, so the new rows form one block at the end of the view and
    // a single insertion announces them all.
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (CheckRow& row : rows) {
      // The size is taken before the row is pushed, so it is the index the row is about to get.
      order_.push_back(static_cast<std::uint32_t>(rows_.size()));
      rows_.push_back(std::move(row));
    }
    endInsertRows();
    return;
  }
  // Sorted places can lie far apart, while one insertion can announce only one unbroken block, so
  // each row is announced by itself.
  for (CheckRow& row : rows) {
    const auto id = static_cast<std::uint32_t>(rows_.size());
    // The row has to be in rows_ before the search, because Before reads it there through its id.
    rows_.push_back(std::move(row));
    const auto at = std::upper_bound(order_.begin(), order_.end(), id,
                                     [this](auto a, auto b) { return Before(a, b); });
    const int place = static_cast<int>(at - order_.begin());
    beginInsertRows({}, place, place);
    order_.insert(at, id);
    endInsertRows();
  }
}

// The given rows must all be of kind Missing: the next call recognises the old runs by that kind.
// Only the pair bounds are compared, in stored order, so the same runs given in another order
// count as a change.
void CheckTableModel::ReplaceMissingRows(std::vector<CheckRow> rows) {
  std::vector<std::pair<std::size_t, std::size_t>> before;
  for (const CheckRow& row : rows_) {
    if (row.kind == CheckRow::Kind::Missing) before.emplace_back(row.firstPair, row.lastPair);
  }
  std::vector<std::pair<std::size_t, std::size_t>> after;
  for (const CheckRow& row : rows) after.emplace_back(row.firstPair, row.lastPair);
  // Runs change only when pairs are skipped: most refreshes leave the view alone.
  if (before == after) return;
  std::vector<CheckRow> all;
  all.reserve(rows_.size() - before.size() + rows.size());
  // Rows of lines keep their relative order and the new runs go behind them. rows_ is left with
  // moved-from rows here, which SetRows then replaces.
  for (CheckRow& row : rows_) {
    if (row.kind != CheckRow::Kind::Missing) all.push_back(std::move(row));
  }
  all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  SetRows(std::move(all));
}

int CheckTableModel::rowCount(const QModelIndex& parent) const {
  // A table has no rows below a cell, so a valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CheckTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant CheckTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && section == BitsColumn)
    return QStringLiteral("The bits in which the printed value differs from the expected one");
  // Other roles and the vertical header go to the base class, which numbers the rows.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  switch (section) {
    case PairColumn:
      return QStringLiteral("Pair");
    case LineColumn:
      return QStringLiteral("Line");
    case StatusColumn:
      return QStringLiteral("Status");
    case Operand1Column:
      return QStringLiteral("Operand 1");
    case OperatorColumn:
      return QStringLiteral("Operator");
    case Operand2Column:
      return QStringLiteral("Operand 2");
    case ExpectedColumn:
      return QStringLiteral("Expected");
    case ActualColumn:
      return QStringLiteral("Actual");
    case BitsColumn:
      return QStringLiteral("Bits");
    case ExplanationColumn:
      return QStringLiteral("Explanation");
    case NotesColumn:
      return QStringLiteral("Notes");
    default:
      return {};
  }
}

bool CheckTableModel::OperandsOfARun(const CheckRow& row, int column) {
  return (column == Operand1Column || column == Operand2Column) && row.hasOperands &&
         row.firstPair != row.lastPair;
}

QString CheckTableModel::Text(const CheckRow& row, int column) const {
  // Pairs are stored from 0 and shown from 1: a run from 3 to 8 reads "4..9".
  const auto pairText = [](std::size_t pair) {
    return Number(static_cast<std::uint64_t>(pair) + 1);
  };
  const bool run = row.firstPair != row.lastPair;
  switch (column) {
    case PairColumn:
      if (row.firstPair == kNoPair) return {};
      return run ? pairText(row.firstPair) + QStringLiteral("..") + pairText(row.lastPair)
                 : pairText(row.firstPair);
    case LineColumn:
      return row.line == 0 ? QString() : Number(row.line);
    case StatusColumn:
      return KindText(row.kind);
    case Operand1Column:
      if (!row.hasOperands) return {};
      return run ? QStringLiteral("%1 .. %2").arg(row.operand1).arg(row.lastOperand1)
                 : QString::number(row.operand1);
    case OperatorColumn:
      return row.operatorText;
    case Operand2Column:
      if (!row.hasOperands) return {};
      return run ? QStringLiteral("%1 .. %2").arg(row.operand2).arg(row.lastOperand2)
                 : QString::number(row.operand2);
    case ExpectedColumn:
      return row.expected.isEmpty() ? QString() : QLatin1Char('$') + row.expected;
    case ActualColumn:
      return row.actual.isEmpty() ? QString() : QLatin1Char('$') + row.actual;
    case BitsColumn:
      if (!row.differingBits) return {};
      // Padding to the length of the printed value lines the bits up with its digits: with eight
      // digits printed, a difference of 1 shows as "$00000001".
      return QLatin1Char('$') + HexText(*row.differingBits, row.actual.size());
    case ExplanationColumn:
      return row.explanation;
    case NotesColumn:
      return row.notes;
    default:
      return {};
  }
}

QVariant CheckTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const CheckRow& row = RowAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return Text(row, index.column());
    case Qt::ToolTipRole:
      // The texts that may be cut short.
      if (index.column() == NotesColumn && !row.notes.isEmpty()) return row.notes;
      if (index.column() == ExplanationColumn && !row.explanation.isEmpty()) return row.explanation;
      if (OperandsOfARun(row, index.column())) return Text(row, index.column());
      return {};
    // A zero hint takes the cell out of the measuring, since a column fitted to its contents
    // follows the widest hint.
    case Qt::SizeHintRole:
      // A column as wide as one operand: the operands of a run of missing
      // pairs are cut short rather than widen it for every row.
      if (OperandsOfARun(row, index.column())) return QSize(0, 0);
      return {};
    case Qt::TextAlignmentRole:
      switch (index.column()) {
        case PairColumn:
        case LineColumn:
        case Operand1Column:
        case Operand2Column:
        case ExpectedColumn:
        case ActualColumn:
        case BitsColumn:
          return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        default:
          return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
      }
    case Qt::BackgroundRole:
      switch (row.kind) {
        case CheckRow::Kind::Failed:
          return QColor(255, 226, 226);
        case CheckRow::Kind::Corrupt:
          return QColor(238, 226, 250);
        case CheckRow::Kind::Missing:
          return QColor(236, 236, 236);
        case CheckRow::Kind::Unmatched:
          return QColor(255, 238, 214);
        case CheckRow::Kind::Unreadable:
          return QColor(255, 250, 214);
      }
      return {};
    default:
      return {};
  }
}

// Compares by the sort column, then by pair and line, and last by index. The index settles full
// ties, so two different rows never compare as equal and AppendRows finds one definite place.
bool CheckTableModel::Before(std::uint32_t a, std::uint32_t b) const {
  const CheckRow& x = rows_[a];
  const CheckRow& y = rows_[b];
  const auto byPair = [&] {
    // Rows of no pair after all others, in the order they were read.
    const int c = Compare(x.firstPair, y.firstPair);
    return c != 0 ? c : Compare(x.line, y.line);
  };
  // Rows without operands come after those with them in ascending order; the other operand breaks
  // ties.
  const auto byOperands = [&](bool secondFirst) {
    if (x.hasOperands != y.hasOperands) return x.hasOperands ? -1 : 1;
    int c = secondFirst ? Compare(x.operand2, y.operand2) : Compare(x.operand1, y.operand1);
    if (c == 0) c = secondFirst ? Compare(x.operand1, y.operand1) : Compare(x.operand2, y.operand2);
    return c;
  };
  // Hex digits: fewer digits first, then by their text, which is then their value.
  const auto byDigits = [](const QString& p, const QString& q) {
    const int c = Compare(p.size(), q.size());
    return c != 0 ? c : Compare(p, q);
  };
  int c = 0;
  switch (sortColumn_) {
    case PairColumn:
      c = byPair();
      break;
    case LineColumn:
      c = Compare(x.line, y.line);
      break;
    case StatusColumn:
      // Kinds sort in the order the enum declares them, not by their shown names.
      c = Compare(x.kind, y.kind);
      break;
    case Operand1Column:
      c = byOperands(false);
      break;
    case OperatorColumn:
      c = Compare(x.operatorText, y.operatorText);
      break;
    case Operand2Column:
      c = byOperands(true);
      break;
    case ExpectedColumn:
      c = byDigits(x.expected, y.expected);
      break;
    case ActualColumn:
      c = byDigits(x.actual, y.actual);
      break;
    case BitsColumn:
      // Rows without bits go last in ascending order; two such rows stay tied here.
      if (x.differingBits.has_value() != y.differingBits.has_value())
        c = x.differingBits ? -1 : 1;
      else if (x.differingBits)
        c = Compare(*x.differingBits, *y.differingBits);
      break;
    case ExplanationColumn:
      c = Compare(x.explanation, y.explanation);
      break;
    case NotesColumn:
      c = Compare(x.notes, y.notes);
      break;
    default:
      break;
  }
  // Only the column's result is turned round, before the tie-break. Two failed rows of pairs 3 and
  // 8, sorted by status, keep 3 before 8 in both directions.
  if (sortOrder_ == Qt::DescendingOrder) c = -c;
  if (c == 0) c = byPair();
  return c != 0 ? c < 0 : a < b;
}

void CheckTableModel::sort(int column, Qt::SortOrder order) {
  // Must come before the persistent indexes are read, as views may create some in answer to this
  // signal.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  // Remembers which row each persistent index points at, since its place is about to change.
  std::vector<std::uint32_t> ids;
  ids.reserve(static_cast<std::size_t>(before.size()));
  for (const QModelIndex& index : before)
    ids.push_back(order_[static_cast<std::size_t>(index.row())]);

  sortColumn_ = column;
  sortOrder_ = order;
  // Starting from the identity lets a negative column bring back the stored order.
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
  if (column >= 0) {
    std::stable_sort(order_.begin(), order_.end(), [this](auto a, auto b) { return Before(a, b); });
  }

  // The inverse of order_: if order_ is 2, 0, 1, then placeOf is 1, 2, 0, so row 2 is found at
  // place 0.
  std::vector<int> placeOf(rows_.size());
  for (std::size_t place = 0; place < order_.size(); ++place)
    placeOf[order_[place]] = static_cast<int>(place);
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) {
    after << index(placeOf[ids[static_cast<std::size_t>(i)]], before[i].column());
  }
  // Entries of the two lists belong together by position, so selections and the current cell
  // follow their rows.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FitCheckColumns(QTableView& table) {
  // The table must have its model already, because a resize mode can be set only for a section
  // that exists.
  QHeaderView& header = *table.horizontalHeader();
  // Contents are measured on the rows in view and a sample of the others, so
  // a table of many thousand rows costs no more than one of a thousand.
  header.setResizeContentsPrecision(200);
  // Relies on the enum's order: a column added between Pair and Bits is fitted to its contents as
  // well.
  for (int column = CheckTableModel::PairColumn; column <= CheckTableModel::BitsColumn; ++column)
    header.setSectionResizeMode(column, QHeaderView::ResizeToContents);
  header.setSectionResizeMode(CheckTableModel::ExplanationColumn, QHeaderView::Interactive);
  // "unexplained", and a rule's id or two.
  table.setColumnWidth(CheckTableModel::ExplanationColumn,
                       table.fontMetrics().horizontalAdvance(QStringLiteral("unexplained")) + 24);
  header.setStretchLastSection(true);
  header.setMinimumSectionSize(24);
  // Without wrapping a long text stays on one line and is cut at the right.
  table.setWordWrap(false);
  table.setTextElideMode(Qt::ElideRight);
}
