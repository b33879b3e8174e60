#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "checker/checker.h"

class QPainter;

// The operand plane of a check: operand 1 across, operand 2 up, a mark for
// every pair of the program coloured by its status, and a legend with the
// count of each status among the pairs of the last pass.
//
// Values are placed by rank: every distinct value of an operand gets an equal
// share of the axis, so a boundary pattern (0, 1, 127, 128, 255, 256, ...)
// spreads as evenly as a sweep.  When an axis has more values than fit at a
// few pixels a mark, neighbouring values share a cell, and a cell's colour
// mixes its pairs' status colours by their shares: one failure among two
// hundred passes stays nearly green, a cell of failures is red.  The axes
// are marked at round values.
//
// Clicking a cell says which pairs it holds (CellClicked); MarkPairs frames
// the cells of the pairs a table selection holds.
//
// The picture is kept as an image of the plot, changed cell by cell as
// statuses arrive, so painting costs the same for 20 pairs or 65,535.
class PairPlane : public QWidget {
  Q_OBJECT

 public:
  using Operands = std::pair<std::int64_t, std::int64_t>;
  using PairStatus = exprgen::checker::PairStatus;
  static constexpr std::size_t kStatuses = exprgen::checker::kPairStatusCount;

  explicit PairPlane(QWidget* parent = nullptr);

  // The program's pairs, in order; every pair starts missing.  No pairs: the
  // plane shows its empty text.
  void SetPairs(std::vector<Operands> operands);
  // What the plane says while it has no pairs: that nothing was checked yet,
  // unless its owner says why there are none.
  void SetEmptyText(const QString& text);
  const QString& EmptyText() const { return emptyText_; }
  void SetStatus(std::size_t pair, PairStatus status);
  // Every pair at once, as a finished check has them.
  void SetStatuses(const std::vector<PairStatus>& statuses);
  // Every pair missing again: a new pass began.
  void ResetStatuses();
  // Frames the cells of these pairs (0-based); none for an empty list.
  void MarkPairs(const std::vector<std::size_t>& pairs);

  std::size_t PairCount() const { return operands_.size(); }
  PairStatus StatusOf(std::size_t pair) const { return status_[pair]; }
  std::size_t CountOf(PairStatus status) const { return counts_[Index(status)]; }
  bool IsMarked(std::size_t pair) const { return !marked_.empty() && marked_[cellOf_[pair]]; }
  // Where the pair's mark lies, in the widget's coordinates.  Pairs that
  // share a cell share a mark.
  QRect MarkRect(std::size_t pair) const;
  // The plot area, the marks' frame.
  QRect PlotRect() const { return plot_; }
  // Where the legend's entries are drawn, in the order of LegendOrder.
  const std::vector<QRect>& LegendRects() const { return legend_; }
  static const std::array<PairStatus, kStatuses>& LegendOrder();
  // The values written along an axis, in the order they lie.
  std::vector<std::int64_t> TickValues(bool across) const;
  // The colour of a mark, and of the legend's swatch, for a status.
  static QColor ColorOf(PairStatus status);
  static QColor EmptyColor();

  QSize sizeHint() const override { return {440, 380}; }
  QSize minimumSizeHint() const override { return {220, 180}; }

 signals:
  // The pairs (0-based, ascending) of the cell that was clicked.
  void CellClicked(const std::vector<std::size_t>& pairs);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  struct Tick {
    std::int64_t value;
    int at;  // across: x; up: y, in the widget's coordinates
  };

  static constexpr std::size_t Index(PairStatus status) { return static_cast<std::size_t>(status); }
  // Plot rectangle, legend, cells and image for the current size.
  void Relayout();
  QRect CellRect(std::size_t column, std::size_t row) const;  // in image coordinates
  void PaintCell(std::size_t cell);
  void Changed();
  std::vector<Tick> Ticks(bool across) const;
  // An axis's guide lines, ticks and values: operand 1 across, or operand 2 up.
  void PaintAxis(QPainter& painter, bool across) const;
  QString LegendText(PairStatus status) const;
  // The cell at a point of the plot; false outside it.
  bool CellAt(QPoint at, std::size_t& column, std::size_t& row) const;
  QString ToolTipAt(QPoint at) const;
  // The ranks that share a column of an axis with n values in cells cells.
  static std::pair<std::size_t, std::size_t> RanksOf(std::size_t cell, std::size_t cells,
                                                     std::size_t n);

  std::vector<Operands> operands_;
  std::vector<std::int64_t> xs_;  // distinct values of operand 1, ascending
  std::vector<std::int64_t> ys_;
  std::vector<std::uint32_t> rankX_;  // per pair
  std::vector<std::uint32_t> rankY_;
  std::vector<PairStatus> status_;
  std::array<std::size_t, kStatuses> counts_{};

  QRect plot_;
  std::vector<QRect> legend_;
  std::size_t columns_ = 1;
  std::size_t rows_ = 1;
  std::vector<std::uint32_t> cellOf_;                             // per pair
  std::vector<std::array<std::uint32_t, kStatuses>> cellCounts_;  // per cell, by status
  std::vector<std::size_t> markedPairs_;
  std::vector<bool> marked_;  // per cell
  QImage image_;              // the plot, pixel for pixel
  bool updatePending_ = false;
  QString emptyText_;
};
