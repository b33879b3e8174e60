#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "checker.h"

class QPainter;

// The operand plane of a check: operand 1 across, operand 2 up, a mark for
// every pair of the program coloured by its status, and a legend with the
// count of each status.  Clusters of failures (all pairs with a negative
// operand 2, say) show at a glance.
//
// Values are placed by rank: every distinct value of an operand gets an equal
// share of the axis, so a boundary pattern (0, 1, 127, 128, 255, 256, ...)
// spreads as evenly as a sweep.  When an axis has more values than fit at a
// few pixels a mark, neighbouring values share a cell, and a cell shows the
// worst status among its pairs (failed, then corrupt, then missing, then
// passed), so one failure among thousands of pairs still shows.
//
// The picture is kept as an image of the plot, changed cell by cell as
// statuses arrive, so painting costs the same for 20 pairs or 65,535.
class PairPlane : public QWidget {
  Q_OBJECT

 public:
  using Operands = std::pair<std::int64_t, std::int64_t>;
  using PairStatus = exprgen::checker::PairStatus;

  explicit PairPlane(QWidget* parent = nullptr);

  // The program's pairs, in order; every pair starts missing.  No pairs: the
  // plane says that there is nothing to place.
  void SetPairs(std::vector<Operands> operands);
  void SetStatus(std::size_t pair, PairStatus status);
  // Every pair at once, as a finished check has them.
  void SetStatuses(const std::vector<PairStatus>& statuses);
  // Every pair missing again: a new pass began.
  void ResetStatuses();

  std::size_t PairCount() const { return operands_.size(); }
  PairStatus StatusOf(std::size_t pair) const { return status_[pair]; }
  std::size_t CountOf(PairStatus status) const { return counts_[Index(status)]; }
  // Where the pair's mark lies, in the widget's coordinates.  Pairs that
  // share a cell share a mark.
  QRect MarkRect(std::size_t pair) const;
  // The plot area, the marks' frame.
  QRect PlotRect() const { return plot_; }
  // The colour of a mark, and of the legend's swatch, for a status.
  static QColor ColorOf(PairStatus status);
  static QColor EmptyColor();

  QSize sizeHint() const override { return {440, 380}; }
  QSize minimumSizeHint() const override { return {220, 180}; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static constexpr std::size_t Index(PairStatus status) { return static_cast<std::size_t>(status); }
  // Plot rectangle, cells and image for the current size.
  void Relayout();
  QRect CellRect(std::size_t column, std::size_t row) const;  // in image coordinates
  void PaintCell(std::size_t cell);
  void Changed();
  // An axis's guide lines, ticks and values: operand 1 across, or operand 2 up.
  void PaintAxis(QPainter& painter, bool across) const;
  QString ToolTipAt(QPoint at) const;
  // The ranks that share a column of an axis with n values in cells cells.
  static std::pair<std::size_t, std::size_t> RanksOf(std::size_t cell, std::size_t cells, std::size_t n);

  std::vector<Operands> operands_;
  std::vector<std::int64_t> xs_;  // distinct values of operand 1, ascending
  std::vector<std::int64_t> ys_;
  std::vector<std::uint32_t> rankX_;  // per pair
  std::vector<std::uint32_t> rankY_;
  std::vector<PairStatus> status_;
  std::array<std::size_t, 4> counts_{};

  QRect plot_;
  std::size_t columns_ = 1;
  std::size_t rows_ = 1;
  std::vector<std::uint32_t> cellOf_;                     // per pair
  std::vector<std::array<std::uint32_t, 4>> cellCounts_;  // per cell, by status
  QImage image_;                                          // the plot, pixel for pixel
  bool updatePending_ = false;
};
