#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "checker/checker.h"

// One row of the check's table: a line that failed, was corrupt, unreadable
// or printed by no pair, or a run of pairs that never printed.
struct CheckRow {
  enum class Kind : std::uint8_t { Failed, Corrupt, Missing, Unmatched, Unreadable };

  Kind kind = Kind::Failed;
  // 0-based pairs; a missing run spans first to last, a line has first ==
  // last, and a line of no (or no known yet) pair has kNoPair.
  std::size_t firstPair = exprgen::checker::kNoPair;
  std::size_t lastPair = exprgen::checker::kNoPair;
  std::uint64_t line = 0;  // 1-based among the lines read; 0 for missing pairs
  bool hasOperands = false;
  std::int64_t operand1 = 0;
  std::int64_t operand2 = 0;
  std::int64_t lastOperand1 = 0;  // a missing run's last pair
  std::int64_t lastOperand2 = 0;
  QString operatorText;
  QString expected;  // hex digits as printed, without "$"
  QString actual;
  std::optional<std::uint64_t> differingBits;
  QString explanation;  // the rules' ids, "unexplained", or "wrapped" for a strict check's wrapped
                        // value
  QString notes;
};

// A line of the capture as a row.
CheckRow RowOfFailure(const exprgen::checker::Failure& failure);
// A finished check as rows: its kept failures in capture order, then the
// runs of missing pairs of the last pass (all of them, from the pairs'
// statuses).  The program gives the missing pairs' operands.  A capture that
// is plainly none has no rows: the message says what it is.
std::vector<CheckRow> RowsOfResult(const exprgen::checker::CheckResult& result,
                                   const exprgen::checker::Program* program);
// A run of missing pairs, 0-based and inclusive.
CheckRow MissingRow(std::size_t first, std::size_t last, const exprgen::checker::Program& program);

// The rows behind the table view, sortable by any column without a proxy:
// the rows stay where they are and an order over them is sorted.  Rows added
// while sorted go to their sorted place, so a view that the user scrolled
// stays where it was.
class QTableView;

class CheckTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column {
    PairColumn,
    LineColumn,
    StatusColumn,
    Operand1Column,
    OperatorColumn,
    Operand2Column,
    ExpectedColumn,
    ActualColumn,
    BitsColumn,
    ExplanationColumn,
    NotesColumn,
    ColumnCount
  };

  explicit CheckTableModel(QObject* parent = nullptr);

  void SetRows(std::vector<CheckRow> rows);
  void AppendRows(std::vector<CheckRow> rows);
  // The runs of missing pairs as they stand while reading: the rows of
  // missing pairs are these from now on.
  void ReplaceMissingRows(std::vector<CheckRow> rows);
  std::size_t RowCount() const { return rows_.size(); }
  // The row shown at a place of the view.
  const CheckRow& RowAt(int row) const { return rows_[order_[static_cast<std::size_t>(row)]]; }
  static QString KindText(CheckRow::Kind kind);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  QString Text(const CheckRow& row, int column) const;
  // "-2147483648 .. -2147483620": a run of missing pairs' first and last operand.
  static bool OperandsOfARun(const CheckRow& row, int column);
  // Strict weak order of rows a and b (indices into rows_) under the sort.
  bool Before(std::uint32_t a, std::uint32_t b) const;

  std::vector<CheckRow> rows_;
  std::vector<std::uint32_t> order_;  // view place -> index into rows_
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// Sizes a table of these rows to fit its width without a horizontal scroll
// bar: the short columns (pair to differing bits) take their contents' width,
// Explanation a few words and Notes the rest.  A text cut short ends in "..."
// and its tip shows it whole.
void FitCheckColumns(QTableView& table);
