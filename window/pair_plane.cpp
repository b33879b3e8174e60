/*
 * Draws a program's operand pairs as a plane of coloured cells and answers clicks and tooltips by
 * cell. SetPairs turns operands into ranks among the distinct values, Relayout turns ranks into
 * cells and rebuilds the image, and PaintCell mixes a cell's colour from its counts. status_,
 * counts_ and cellCounts_ describe the same pairs and have to move together: SetStatus adjusts
 * them for one pair, while the bulk setters refill status_ and counts_ and leave the cells to
 * Relayout. paintEvent copies the finished image and draws legend, frames and axes around it.
 */
#include "window/pair_plane.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <optional>

using exprgen::checker::PairStatus;

namespace {

// Marks are at least this wide and high while the plot has room.
constexpr int kMinMark = 3;
// Cells at least this big keep a one-pixel gap, so neighbouring marks part.
constexpr int kGapFrom = 5;
// Side of a legend swatch in pixels. Relayout reserves this plus 4 before the text, and paintEvent
// places the text by the same sum, so the two must change together.
constexpr int kSwatch = 10;

// Order of the legend and of the counts in a tooltip. The array's size comes from
// kPairStatusCount, so a status added there needs an entry here too; a slot left out would be
// filled with the status numbered 0.
constexpr std::array<PairStatus, PairPlane::kStatuses> kLegendOrder = {
    PairStatus::Passed, PairStatus::Wrapped, PairStatus::Failed, PairStatus::Corrupt,
    PairStatus::Missing};

const char* StatusName(PairStatus status) {
  switch (status) {
    case PairStatus::Passed:
      return "passed";
    case PairStatus::Wrapped:
      return "wrapped";
    case PairStatus::Failed:
      return "failed";
    case PairStatus::Corrupt:
      return "corrupt";
    case PairStatus::Missing:
      return "missing";
  }
  return "missing";
}

// 1, 2 or 5 times a power of ten, at least `raw` and at least 1: axis
// values people read at a glance.
long double RoundStep(long double raw) {
  long double power = 1;
  while (power * 10 <= raw) power *= 10;
  // The loop above ends with power * 10 > raw, so one of these factors reaches raw. For 0 to 255
  // the caller passes 51: power is 10, then 10, 20 and 50 are too small and the step is 100.
  for (long double factor : {1.0L, 2.0L, 5.0L, 10.0L}) {
    if (power * factor >= raw) return power * factor;
  }
  return power * 10;
}

// Sorting comes first because std::unique drops only adjacent repeats. The ascending result is
// also what the lower_bound searches on xs_ and ys_ rely on.
std::vector<std::int64_t> Distinct(std::vector<std::int64_t> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

// Spreads n ranks over the cells as floor(rank * cells / n), multiplied in 64 bits. With n = 10
// and 4 cells, ranks 0-2, 3-4, 5-7 and 8-9 share a cell. n must not be 0, and a rank below n gives
// a cell below cells.
std::size_t CellOfRank(std::size_t rank, std::size_t cells, std::size_t n) {
  return static_cast<std::size_t>(static_cast<std::uint64_t>(rank) * cells / n);
}

QString RangeText(const std::vector<std::int64_t>& values,
                  std::pair<std::size_t, std::size_t> ranks) {
  const QString first = QString::number(values[ranks.first]);
  if (ranks.first == ranks.second) return first;
  return first + QStringLiteral(" .. ") + QString::number(values[ranks.second]);
}

}  // namespace

PairPlane::PairPlane(QWidget* parent)
    : QWidget(parent),
      emptyText_(QStringLiteral("Nothing checked yet: a check places its program's pairs here.")) {
  // Qt does not clear the background for an opaque widget, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
}

// The text shows only while there are no pairs, so with pairs present it is stored without a
// repaint.
void PairPlane::SetEmptyText(const QString& text) {
  emptyText_ = text;
  if (operands_.empty()) update();
}

const std::array<PairStatus, PairPlane::kStatuses>& PairPlane::LegendOrder() {
  return kLegendOrder;
}

QColor PairPlane::ColorOf(PairStatus status) {
  switch (status) {
    case PairStatus::Passed:
      return {44, 160, 44};
    case PairStatus::Wrapped:
      return {60, 120, 216};
    case PairStatus::Failed:
      return {214, 39, 40};
    case PairStatus::Corrupt:
      return {148, 80, 200};
    case PairStatus::Missing:
      return {170, 170, 170};
  }
  return {170, 170, 170};
}

QColor PairPlane::EmptyColor() {
  return {255, 255, 255};
}

// Ranks, statuses and the cleared marks must be in place before Relayout, which reads all three.
// Pairs (5,0), (1,0), (5,9) give xs_ = {1, 5} and rankX_ = {1, 0, 1}.
void PairPlane::SetPairs(std::vector<Operands> operands) {
  operands_ = std::move(operands);
  std::vector<std::int64_t> xs(operands_.size());
  std::vector<std::int64_t> ys(operands_.size());
  for (std::size_t i = 0; i < operands_.size(); ++i) {
    xs[i] = operands_[i].first;
    ys[i] = operands_[i].second;
  }
  xs_ = Distinct(std::move(xs));
  ys_ = Distinct(std::move(ys));
  rankX_.resize(operands_.size());
  rankY_.resize(operands_.size());
  for (std::size_t i = 0; i < operands_.size(); ++i) {
    // Each operand is itself in the distinct list, so lower_bound lands exactly on it and the rank
    // is a valid index.
    rankX_[i] = static_cast<std::uint32_t>(
        std::lower_bound(xs_.begin(), xs_.end(), operands_[i].first) - xs_.begin());
    rankY_[i] = static_cast<std::uint32_t>(
        std::lower_bound(ys_.begin(), ys_.end(), operands_[i].second) - ys_.begin());
  }
  status_.assign(operands_.size(), PairStatus::Missing);
  counts_ = {};
  counts_[Index(PairStatus::Missing)] = operands_.size();
  // Marks are indices into the old pair list and mean nothing for the new one.
  markedPairs_.clear();
  Relayout();
  Changed();
}

// Keeps the pair indices as well as the cell flags, since a resize renumbers the cells and
// Relayout must derive the flags again. Indices beyond the pair list are dropped because cellOf_
// has no entry for them.
void PairPlane::MarkPairs(const std::vector<std::size_t>& pairs) {
  markedPairs_.clear();
  for (std::size_t pair : pairs) {
    if (pair < operands_.size()) markedPairs_.push_back(pair);
  }
  marked_.assign(cellCounts_.size(), false);
  for (std::size_t pair : markedPairs_) marked_[cellOf_[pair]] = true;
  // An empty marked_ stands for no marks at all; IsMarked and paintEvent test for that before
  // looking at a cell.
  if (markedPairs_.empty()) marked_.clear();
  Changed();
}

// Moves one pair from its old status to the new one in the totals and in its cell, then repaints
// that cell alone. The pair must be below PairCount(). The cell's total stays the same, so a
// coloured cell never has to be turned back to empty.
void PairPlane::SetStatus(std::size_t pair, PairStatus status) {
  const PairStatus old = status_[pair];
  if (old == status) return;
  status_[pair] = status;
  --counts_[Index(old)];
  ++counts_[Index(status)];
  const std::size_t cell = cellOf_[pair];
  --cellCounts_[cell][Index(old)];
  ++cellCounts_[cell][Index(status)];
  PaintCell(cell);
  Changed();
}

// A list shorter than the pairs leaves the rest missing, and surplus entries are ignored. Relayout
// recounts the cells from status_, so status_ has to be complete before it runs. Marks are kept.
void PairPlane::SetStatuses(const std::vector<PairStatus>& statuses) {
  const std::size_t n = std::min(statuses.size(), status_.size());
  std::copy_n(statuses.begin(), n, status_.begin());
  std::fill(status_.begin() + static_cast<std::ptrdiff_t>(n), status_.end(), PairStatus::Missing);
  counts_ = {};
  for (PairStatus status : status_) ++counts_[Index(status)];
  Relayout();
  Changed();
}

void PairPlane::ResetStatuses() {
  std::fill(status_.begin(), status_.end(), PairStatus::Missing);
  counts_ = {};
  counts_[Index(PairStatus::Missing)] = status_.size();
  Relayout();
  Changed();
}

// Merges the changes between two paints into one update() request. paintEvent clears the flag; if
// it did not, later changes would no longer ask for a repaint.
void PairPlane::Changed() {
  if (updatePending_) return;
  updatePending_ = true;
  update();
}

void PairPlane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No Changed() is needed, because Qt sends a paint event after a resize.
  Relayout();
}

QString PairPlane::LegendText(PairStatus status) const {
  return QStringLiteral("%1 %2").arg(QLatin1String(StatusName(status))).arg(counts_[Index(status)]);
}

// Rebuilds what depends on the widget's size, in order: legend rows, plot rectangle, grid,
// pair-to-cell mapping, marks, image. Each stage uses results of earlier ones, for example the
// plot's top follows from the last legend row.
void PairPlane::Relayout() {
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  // The legend's entries flow into as many rows as the width needs.
  legend_.clear();
  int x = 4;
  int y = 4;
  // Room for the counts as large as the pairs can make them.
  const QString widest = QString::number(operands_.size());
  // Entries are sized for the largest possible count, so SetStatus can change the numbers without
  // a new layout.
  for (PairStatus status : kLegendOrder) {
    const int w =
        kSwatch + 4 +
        metrics.horizontalAdvance(QLatin1String(StatusName(status)) + QLatin1Char(' ') + widest);
    // The x > 4 test keeps an entry wider than the widget on the row it starts, instead of leaving
    // an empty row before it.
    if (x > 4 && x + w > width() - 4) {
      x = 4;
      y += line + 2;
    }
    legend_.emplace_back(x, y, w, line);
    x += w + 12;
  }
  // Room for the legend above, the values and the title of operand 1 below,
  // the title and the values of operand 2 on the left.
  int labelWidth = metrics.horizontalAdvance(QStringLiteral("-0000"));
  // Ticks still works with the previous plot_ and rows_ here. That is harmless to the label width,
  // because only the positions depend on them and the values do not.
  for (const std::int64_t value : TickValues(false)) {
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(QString::number(value)));
  }
  const int left = line + 6 + labelWidth + 6;
  const int top = y + line + 8;
  const int bottom = 2 * line + 10;
  const int right = 12;
  // At least one pixel each way, since later code divides by the plot's width and height and the
  // image needs a size.
  plot_ =
      QRect(left, top, std::max(1, width() - left - right), std::max(1, height() - top - bottom));

  // One cell per distinct value until marks would get narrower than kMinMark. 378 pixels have room
  // for 126 cells, so 20 values get 20 cells and 256 values share 126. The result is at least 1
  // even without values, which keeps the divisions by columns_ and rows_ valid.
  const auto cellsFor = [](std::size_t values, int pixels) {
    const std::size_t room = static_cast<std::size_t>(std::max(1, pixels / kMinMark));
    return std::max<std::size_t>(1, std::min(values, room));
  };
  columns_ = cellsFor(xs_.size(), plot_.width());
  rows_ = cellsFor(ys_.size(), plot_.height());
  cellOf_.resize(operands_.size());
  cellCounts_.assign(columns_ * rows_, {});
  for (std::size_t i = 0; i < operands_.size(); ++i) {
    const std::size_t column = CellOfRank(rankX_[i], columns_, xs_.size());
    const std::size_t row = CellOfRank(rankY_[i], rows_, ys_.size());
    // Cells are numbered row by row from the bottom left; cell % columns_ and cell / columns_
    // recover column and row elsewhere.
    const std::size_t cell = row * columns_ + column;
    cellOf_[i] = static_cast<std::uint32_t>(cell);
    ++cellCounts_[cell][Index(status_[i])];
  }
  marked_.clear();
  if (!markedPairs_.empty()) {
    marked_.assign(cellCounts_.size(), false);
    for (std::size_t pair : markedPairs_) marked_[cellOf_[pair]] = true;
  }
  image_ = QImage(plot_.size(), QImage::Format_RGB32);
  image_.fill(EmptyColor());
  for (std::size_t cell = 0; cell < cellCounts_.size(); ++cell) PaintCell(cell);
}

// A cell ends where the next begins because both edges come from the same division, so leftover
// pixels are spread out: 10 pixels in 3 columns give edges 0, 3, 6, 10. The gap is then taken from
// the right and top of larger cells, so a 5-pixel cell paints 4. QRect's second corner is
// inclusive, hence the -1.
QRect PairPlane::CellRect(std::size_t column, std::size_t row) const {
  const auto w = static_cast<std::uint64_t>(plot_.width());
  const auto h = static_cast<std::uint64_t>(plot_.height());
  const int x0 = static_cast<int>(column * w / columns_);
  int x1 = static_cast<int>((column + 1) * w / columns_);
  // Row 0 at the bottom: operand 2 goes up.
  const int yBottom = static_cast<int>(h - row * h / rows_);
  int yTop = static_cast<int>(h - (row + 1) * h / rows_);
  if (x1 - x0 >= kGapFrom) --x1;
  if (yBottom - yTop >= kGapFrom) ++yTop;
  return QRect(QPoint(x0, yTop), QPoint(x1 - 1, yBottom - 1));
}

// The status colours mixed by their shares of the cell's pairs.
void PairPlane::PaintCell(std::size_t cell) {
  const auto& counts = cellCounts_[cell];
  std::uint64_t total = 0;
  std::uint64_t r = 0;
  std::uint64_t g = 0;
  std::uint64_t b = 0;
  for (std::size_t i = 0; i < kStatuses; ++i) {
    if (counts[i] == 0) continue;
    // Relies on the statuses being numbered from 0 to kStatuses - 1, as Index does.
    const QColor colour = ColorOf(static_cast<PairStatus>(i));
    total += counts[i];
    r += std::uint64_t{counts[i]} * static_cast<std::uint64_t>(colour.red());
    g += std::uint64_t{counts[i]} * static_cast<std::uint64_t>(colour.green());
    b += std::uint64_t{counts[i]} * static_cast<std::uint64_t>(colour.blue());
  }
  // A cell without pairs keeps the empty colour Relayout filled in.
  if (total == 0) return;
  // Adding total / 2 rounds to nearest. 200 passed and 1 failed give red (8800 + 214 + 100) / 201
  // = 45, green 159 and blue 44. A cell with a single status gets exactly its legend colour.
  const QRgb rgb =
      qRgb(static_cast<int>((r + total / 2) / total), static_cast<int>((g + total / 2) / total),
           static_cast<int>((b + total / 2) / total));
  const QRect rect = CellRect(cell % columns_, cell / columns_);
  // A cell is filled with one colour, so one pixel tells whether it would change. Format_RGB32
  // stores pixels in the layout qRgb returns, which makes the comparison and the fill below
  // direct.
  if (reinterpret_cast<const QRgb*>(image_.constScanLine(rect.top()))[rect.left()] == rgb) return;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
    std::fill(line + rect.left(), line + rect.right() + 1, rgb);
  }
}

QRect PairPlane::MarkRect(std::size_t pair) const {
  const std::size_t cell = cellOf_[pair];
  return CellRect(cell % columns_, cell / columns_).translated(plot_.topLeft());
}

std::pair<std::size_t, std::size_t> PairPlane::RanksOf(std::size_t cell, std::size_t cells,
                                                       std::size_t n) {
  // Rank r lies in cell floor(r * cells / n).
  const auto first =
      static_cast<std::size_t>((static_cast<std::uint64_t>(cell) * n + cells - 1) / cells);
  const auto next =
      static_cast<std::size_t>((static_cast<std::uint64_t>(cell + 1) * n + cells - 1) / cells);
  return {first, std::max(first, next) - 1};
}

void PairPlane::paintEvent(QPaintEvent*) {
  updatePending_ = false;
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const QFontMetrics metrics(font());
  const int line = metrics.height();

  // Legend: a swatch and a count per status.
  painter.setPen(palette().color(QPalette::WindowText));
  for (std::size_t i = 0; i < kLegendOrder.size(); ++i) {
    // Relayout must have filled legend_ by now; Qt delivers the first resize event before the
    // widget is shown.
    const QRect& entry = legend_[i];
    const QRect swatch(entry.left(), entry.top() + (line - kSwatch) / 2, kSwatch, kSwatch);
    painter.fillRect(swatch, ColorOf(kLegendOrder[i]));
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    painter.drawText(QPoint(entry.left() + kSwatch + 4, entry.top() + metrics.ascent()),
                     LegendText(kLegendOrder[i]));
  }

  // Returning here also keeps PaintAxis from reading the first and last of an empty value list.
  if (operands_.empty()) {
    painter.fillRect(plot_, EmptyColor());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(plot_, Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
    return;
  }

  painter.drawImage(plot_.topLeft(), image_);
  painter.setPen(QColor(120, 120, 120));
  // The outline runs one pixel outside the plot on all sides, so it covers no mark.
  painter.drawRect(plot_.adjusted(-1, -1, 0, 0));
  // The cells of the selected rows, framed in the text colour.
  if (!marked_.empty()) {
    painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
    for (std::size_t cell = 0; cell < marked_.size(); ++cell) {
      if (!marked_[cell]) continue;
      painter.drawRect(CellRect(cell % columns_, cell / columns_)
                           .translated(plot_.topLeft())
                           .adjusted(-1, -1, 1, 1));
    }
  }

  PaintAxis(painter, true);
  PaintAxis(painter, false);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(plot_.left(), plot_.bottom() + 4 + line, plot_.width(), line),
                   Qt::AlignCenter, QStringLiteral("operand 1"));
  painter.save();
  // After the turn, local x runs up the screen and local y to the right, so the rectangle below is
  // centred on the plot's height and takes one text line from x = 4.
  painter.translate(4, plot_.center().y());
  painter.rotate(-90);
  painter.drawText(QRect(-plot_.height() / 2, 0, plot_.height(), line), Qt::AlignCenter,
                   QStringLiteral("operand 2"));
  painter.restore();
}

// Round values within the axis's range; each is placed at its own cell when
// the program has that value, else at the edge between the values around it.
std::vector<PairPlane::Tick> PairPlane::Ticks(bool across) const {
  const std::vector<std::int64_t>& values = across ? xs_ : ys_;
  std::vector<Tick> ticks;
  if (values.empty()) return ticks;
  const std::size_t cells = across ? columns_ : rows_;
  const auto cellOf = [&](std::size_t rank) {
    const std::size_t cell = CellOfRank(rank, cells, values.size());
    return (across ? CellRect(cell, 0) : CellRect(0, cell)).translated(plot_.topLeft());
  };
  // Subtracting in floating point avoids the integer overflow that far-apart 64-bit values would
  // cause.
  const long double low = static_cast<long double>(values.front());
  const long double high = static_cast<long double>(values.back());
  const long double step = RoundStep((high - low) / 5);
  // Starts at the first multiple of the step not below the lowest value. For -128 to 127 the step
  // is 100 and the ticks are -100, 0 and 100.
  for (long double v = std::ceil(low / step) * step; v <= high; v += step) {
    const auto value = static_cast<std::int64_t>(v);
    const auto rank = static_cast<std::size_t>(
        std::lower_bound(values.begin(), values.end(), value) - values.begin());
    if (rank >= values.size()) break;
    const QRect cell = cellOf(rank);
    const bool exact = values[rank] == value;
    // For values 0, 1, 127, 128, 255, 256 the tick 100 is not present; lower_bound finds 127, so
    // the tick goes to the left edge of that cell. On the upward axis the lower edge plays that
    // part.
    const int at = across ? (exact ? cell.center().x() : cell.left())
                          : (exact ? cell.center().y() : cell.bottom() + 1);
    ticks.push_back({value, at});
  }
  if (ticks.empty()) {
    const QRect cell = cellOf(0);
    ticks.push_back({values.front(), across ? cell.center().x() : cell.center().y()});
  }
  return ticks;
}

std::vector<std::int64_t> PairPlane::TickValues(bool across) const {
  std::vector<std::int64_t> values;
  for (const Tick& tick : Ticks(across)) values.push_back(tick.value);
  return values;
}

void PairPlane::PaintAxis(QPainter& painter, bool across) const {
  const std::vector<std::int64_t>& values = across ? xs_ : ys_;
  const std::size_t cells = across ? columns_ : rows_;
  const QFontMetrics metrics(font());
  const int line = metrics.height();

  // Guides where values stop being negative, or stop fitting 8 or 16 bits:
  // failures that begin there show as a block on one side.
  for (const std::int64_t guide : {std::int64_t{0}, std::int64_t{256}, std::int64_t{65536}}) {
    // A guide needs values on both sides of it: 0 to 255 draws none, -128 to 127 only the one at
    // 0.
    if (values.front() >= guide || values.back() < guide) continue;
    const auto rank = static_cast<std::size_t>(
        std::lower_bound(values.begin(), values.end(), guide) - values.begin());
    const std::size_t c = CellOfRank(rank, cells, values.size());
    const QRect cell = (across ? CellRect(c, 0) : CellRect(0, c)).translated(plot_.topLeft());
    painter.setPen(QPen(QColor(0, 0, 0, 110), 1, guide == 0 ? Qt::DashLine : Qt::DotLine));
    if (across)
      painter.drawLine(cell.left(), plot_.top(), cell.left(), plot_.bottom());
    else
      painter.drawLine(plot_.left(), cell.bottom() + 1, plot_.right(), cell.bottom() + 1);
  }

  // The round values; one that would overlap a value already written is left out.
  painter.setPen(palette().color(QPalette::WindowText));
  std::vector<std::pair<int, int>> taken;
  for (const Tick& tick : Ticks(across)) {
    const QString text = QString::number(tick.value);
    const int w = metrics.horizontalAdvance(text);
    // The label is shifted to stay inside the widget. The inner max keeps the upper bound from
    // falling below 0, which std::clamp does not allow.
    const int from =
        across ? std::clamp(tick.at - w / 2, 0, std::max(0, width() - w)) : tick.at - line / 2;
    const int to = across ? from + w : from + line;
    // Labels need 6 pixels between them. After a label from 10 to 40, one starting at 44 is
    // skipped and one starting at 46 is drawn. Ticks come in ascending order, so the lower value
    // wins.
    const bool overlaps = std::any_of(taken.begin(), taken.end(), [&](const auto& span) {
      return from < span.second + 6 && span.first < to + 6;
    });
    if (overlaps) continue;
    taken.emplace_back(from, to);
    if (across) {
      painter.drawLine(tick.at, plot_.bottom() + 1, tick.at, plot_.bottom() + 4);
      painter.drawText(QPoint(from, plot_.bottom() + 4 + metrics.ascent()), text);
    } else {
      painter.drawLine(plot_.left() - 5, tick.at, plot_.left() - 2, tick.at);
      painter.drawText(QPoint(plot_.left() - 7 - w, from + metrics.ascent()), text);
    }
  }
}

bool PairPlane::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), text, this);
    return true;
  }
  return QWidget::event(event);
}

bool PairPlane::CellAt(QPoint at, std::size_t& column, std::size_t& row) const {
  // The bounds test comes before the casts to unsigned, which would turn a negative offset into a
  // huge one.
  if (operands_.empty() || !plot_.contains(at)) return false;
  const auto px = static_cast<std::uint64_t>(at.x() - plot_.left());
  // Counted up from the bottom edge, because row 0 lies there.
  const auto py = static_cast<std::uint64_t>(plot_.bottom() - at.y());
  column = std::min<std::size_t>(columns_ - 1,
                                 px * columns_ / static_cast<std::uint64_t>(plot_.width()));
  row = std::min<std::size_t>(rows_ - 1, py * rows_ / static_cast<std::uint64_t>(plot_.height()));
  return true;
}

void PairPlane::mousePressEvent(QMouseEvent* event) {
  std::size_t column = 0;
  std::size_t row = 0;
  if (event->button() != Qt::LeftButton || !CellAt(event->position().toPoint(), column, row)) {
    QWidget::mousePressEvent(event);
    return;
  }
  const std::size_t cell = row * columns_ + column;
  std::vector<std::size_t> pairs;
  // Scanning in pair order makes the list ascending. A cell without pairs still emits, with an
  // empty list.
  for (std::size_t i = 0; i < cellOf_.size(); ++i) {
    if (cellOf_[i] == cell) pairs.push_back(i);
  }
  emit CellClicked(pairs);
}

QString PairPlane::ToolTipAt(QPoint at) const {
  std::size_t column = 0;
  std::size_t row = 0;
  if (!CellAt(at, column, row)) return {};
  const auto& counts = cellCounts_[row * columns_ + column];
  QString text = QStringLiteral("operand 1: %1\noperand 2: %2\n")
                     .arg(RangeText(xs_, RanksOf(column, columns_, xs_.size())),
                          RangeText(ys_, RanksOf(row, rows_, ys_.size())));
  std::uint32_t total = 0;
  for (std::uint32_t count : counts) total += count;
  // The grid has a cell for each column and row combination, whether or not the program has a pair
  // there.
  if (total == 0) return text + QStringLiteral("no pair");
  text += total == 1 ? QStringLiteral("1 pair:") : QStringLiteral("%1 pairs:").arg(total);
  for (PairStatus status : kLegendOrder) {
    if (counts[Index(status)] > 0) {
      text += QStringLiteral(" %1 %2,")
                  .arg(counts[Index(status)])
                  .arg(QLatin1String(StatusName(status)));
    }
  }
  // Drops the comma after the last entry, as in "3 pairs: 2 passed, 1 failed".
  text.chop(1);
  return text;
}
