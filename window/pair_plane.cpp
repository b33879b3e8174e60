#include "pair_plane.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <optional>

using exprgen::checker::PairStatus;

namespace {

// Marks are at least this wide and high while the plot has room.
constexpr int kMinMark = 3;
// Cells at least this big keep a one-pixel gap, so neighbouring marks part.
constexpr int kGapFrom = 5;
constexpr int kSwatch = 10;

constexpr PairStatus kLegendOrder[] = {PairStatus::Passed, PairStatus::Failed, PairStatus::Corrupt,
                                       PairStatus::Missing};
// The status a shared cell shows: the worst among its pairs.
constexpr PairStatus kWorstFirst[] = {PairStatus::Failed, PairStatus::Corrupt, PairStatus::Missing,
                                      PairStatus::Passed};

const char* StatusName(PairStatus status) {
  switch (status) {
    case PairStatus::Passed: return "passed";
    case PairStatus::Failed: return "failed";
    case PairStatus::Corrupt: return "corrupt";
    case PairStatus::Missing: return "missing";
  }
  return "missing";
}

std::vector<std::int64_t> Distinct(std::vector<std::int64_t> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

std::size_t CellOfRank(std::size_t rank, std::size_t cells, std::size_t n) {
  return static_cast<std::size_t>(static_cast<std::uint64_t>(rank) * cells / n);
}

QString RangeText(const std::vector<std::int64_t>& values, std::pair<std::size_t, std::size_t> ranks) {
  const QString first = QString::number(values[ranks.first]);
  if (ranks.first == ranks.second) return first;
  return first + QStringLiteral(" .. ") + QString::number(values[ranks.second]);
}

}  // namespace

PairPlane::PairPlane(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
}

QColor PairPlane::ColorOf(PairStatus status) {
  switch (status) {
    case PairStatus::Passed: return {44, 160, 44};
    case PairStatus::Failed: return {214, 39, 40};
    case PairStatus::Corrupt: return {148, 80, 200};
    case PairStatus::Missing: return {170, 170, 170};
  }
  return {170, 170, 170};
}

QColor PairPlane::EmptyColor() { return {255, 255, 255}; }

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
    rankX_[i] = static_cast<std::uint32_t>(
        std::lower_bound(xs_.begin(), xs_.end(), operands_[i].first) - xs_.begin());
    rankY_[i] = static_cast<std::uint32_t>(
        std::lower_bound(ys_.begin(), ys_.end(), operands_[i].second) - ys_.begin());
  }
  status_.assign(operands_.size(), PairStatus::Missing);
  counts_ = {};
  counts_[Index(PairStatus::Missing)] = operands_.size();
  Relayout();
  Changed();
}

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

void PairPlane::Changed() {
  if (updatePending_) return;
  updatePending_ = true;
  update();
}

void PairPlane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void PairPlane::Relayout() {
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  // Room for the legend above, the values and the title of operand 1 below,
  // the title and the values of operand 2 on the left.
  int labelWidth = metrics.horizontalAdvance(QStringLiteral("-0000"));
  for (const auto* values : {&ys_}) {
    if (values->empty()) continue;
    labelWidth = std::max({labelWidth, metrics.horizontalAdvance(QString::number(values->front())),
                           metrics.horizontalAdvance(QString::number(values->back()))});
  }
  const int left = line + 6 + labelWidth + 6;
  const int top = line + 10;
  const int bottom = 2 * line + 10;
  const int right = 12;
  plot_ = QRect(left, top, std::max(1, width() - left - right), std::max(1, height() - top - bottom));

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
    const std::size_t cell = row * columns_ + column;
    cellOf_[i] = static_cast<std::uint32_t>(cell);
    ++cellCounts_[cell][Index(status_[i])];
  }
  image_ = QImage(plot_.size(), QImage::Format_RGB32);
  image_.fill(EmptyColor());
  for (std::size_t cell = 0; cell < cellCounts_.size(); ++cell) {
    const auto& counts = cellCounts_[cell];
    if (counts[0] + counts[1] + counts[2] + counts[3] > 0) PaintCell(cell);
  }
}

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

void PairPlane::PaintCell(std::size_t cell) {
  const auto& counts = cellCounts_[cell];
  QRgb rgb = EmptyColor().rgb();
  for (PairStatus status : kWorstFirst) {
    if (counts[Index(status)] > 0) {
      rgb = ColorOf(status).rgb();
      break;
    }
  }
  const QRect rect = CellRect(cell % columns_, cell / columns_);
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

std::pair<std::size_t, std::size_t> PairPlane::RanksOf(std::size_t cell, std::size_t cells, std::size_t n) {
  // Rank r lies in cell floor(r * cells / n).
  const auto first = static_cast<std::size_t>((static_cast<std::uint64_t>(cell) * n + cells - 1) / cells);
  const auto next = static_cast<std::size_t>((static_cast<std::uint64_t>(cell + 1) * n + cells - 1) / cells);
  return {first, std::max(first, next) - 1};
}

void PairPlane::paintEvent(QPaintEvent*) {
  updatePending_ = false;
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const QFontMetrics metrics(font());
  const int line = metrics.height();

  // Legend: a swatch and a count per status.
  int x = plot_.left();
  const int legendY = 4;
  for (PairStatus status : kLegendOrder) {
    const QRect swatch(x, legendY + (line - kSwatch) / 2, kSwatch, kSwatch);
    painter.fillRect(swatch, ColorOf(status));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    const QString text = QStringLiteral("%1 %2").arg(QLatin1String(StatusName(status))).arg(counts_[Index(status)]);
    painter.drawText(QPoint(x + kSwatch + 4, legendY + metrics.ascent()), text);
    x += kSwatch + 4 + metrics.horizontalAdvance(text) + 14;
  }

  if (operands_.empty()) {
    painter.fillRect(plot_, EmptyColor());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(plot_, Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("No program's pairs to place: the capture was checked without one."));
    return;
  }

  painter.drawImage(plot_.topLeft(), image_);
  painter.setPen(QColor(120, 120, 120));
  painter.drawRect(plot_.adjusted(-1, -1, 0, 0));

  PaintAxis(painter, true);
  PaintAxis(painter, false);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRect(plot_.left(), plot_.bottom() + 4 + line, plot_.width(), line), Qt::AlignCenter,
                   QStringLiteral("operand 1"));
  painter.save();
  painter.translate(4, plot_.center().y());
  painter.rotate(-90);
  painter.drawText(QRect(-plot_.height() / 2, 0, plot_.height(), line), Qt::AlignCenter,
                   QStringLiteral("operand 2"));
  painter.restore();
}

void PairPlane::PaintAxis(QPainter& painter, bool across) const {
  const std::vector<std::int64_t>& values = across ? xs_ : ys_;
  const std::size_t cells = across ? columns_ : rows_;
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  const auto cellOf = [&](std::size_t rank) {
    const std::size_t cell = CellOfRank(rank, cells, values.size());
    return (across ? CellRect(cell, 0) : CellRect(0, cell)).translated(plot_.topLeft());
  };
  struct Tick {
    std::size_t rank;
    std::optional<std::int64_t> guide;  // a guide's value, written at the cell's lower edge
  };
  std::vector<Tick> ticks = {{0, std::nullopt}, {values.size() - 1, std::nullopt}};

  // Guides where values stop being negative, or stop fitting 8 or 16 bits:
  // failures that begin there show as a block on one side.
  for (const std::int64_t guide : {std::int64_t{0}, std::int64_t{256}, std::int64_t{65536}}) {
    if (values.front() >= guide || values.back() < guide) continue;
    const auto rank = static_cast<std::size_t>(std::lower_bound(values.begin(), values.end(), guide) - values.begin());
    const QRect cell = cellOf(rank);
    painter.setPen(QPen(QColor(0, 0, 0, 110), 1, guide == 0 ? Qt::DashLine : Qt::DotLine));
    if (across) painter.drawLine(cell.left(), plot_.top(), cell.left(), plot_.bottom());
    else painter.drawLine(plot_.left(), cell.bottom() + 1, plot_.right(), cell.bottom() + 1);
    ticks.push_back({rank, guide});
  }
  for (std::size_t k = 1; k <= 3; ++k) ticks.push_back({(values.size() - 1) * k / 4, std::nullopt});

  // Values at the ticks, the ends and the guides first; one that would
  // overlap a value already written is left out.
  painter.setPen(palette().color(QPalette::WindowText));
  std::vector<std::pair<int, int>> taken;
  for (const Tick& tick : ticks) {
    const QRect cell = cellOf(tick.rank);
    const QString text = QString::number(tick.guide.value_or(values[tick.rank]));
    const int w = metrics.horizontalAdvance(text);
    const int at = across ? (tick.guide ? cell.left() : cell.center().x())
                          : (tick.guide ? cell.bottom() + 1 : cell.center().y());
    const int from = across ? std::clamp(at - w / 2, 0, std::max(0, width() - w)) : at - line / 2;
    const int to = across ? from + w : from + line;
    const bool overlaps = std::any_of(taken.begin(), taken.end(), [&](const auto& span) {
      return from < span.second + 6 && span.first < to + 6;
    });
    if (overlaps) continue;
    taken.emplace_back(from, to);
    if (across) {
      painter.drawLine(at, plot_.bottom() + 1, at, plot_.bottom() + 4);
      painter.drawText(QPoint(from, plot_.bottom() + 4 + metrics.ascent()), text);
    } else {
      painter.drawLine(plot_.left() - 5, at, plot_.left() - 2, at);
      painter.drawText(QPoint(plot_.left() - 7 - w, from + metrics.ascent()), text);
    }
  }
}

bool PairPlane::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), text, this);
    return true;
  }
  return QWidget::event(event);
}

QString PairPlane::ToolTipAt(QPoint at) const {
  if (operands_.empty() || !plot_.contains(at)) return {};
  const auto px = static_cast<std::uint64_t>(at.x() - plot_.left());
  const auto py = static_cast<std::uint64_t>(plot_.bottom() - at.y());
  const std::size_t column = std::min<std::size_t>(columns_ - 1, px * columns_ / static_cast<std::uint64_t>(plot_.width()));
  const std::size_t row = std::min<std::size_t>(rows_ - 1, py * rows_ / static_cast<std::uint64_t>(plot_.height()));
  const auto& counts = cellCounts_[row * columns_ + column];
  QString text = QStringLiteral("operand 1: %1\noperand 2: %2\n")
                     .arg(RangeText(xs_, RanksOf(column, columns_, xs_.size())),
                          RangeText(ys_, RanksOf(row, rows_, ys_.size())));
  const std::uint32_t total = counts[0] + counts[1] + counts[2] + counts[3];
  if (total == 0) return text + QStringLiteral("no pair");
  text += total == 1 ? QStringLiteral("1 pair:") : QStringLiteral("%1 pairs:").arg(total);
  for (PairStatus status : kLegendOrder) {
    if (counts[Index(status)] > 0) {
      text += QStringLiteral(" %1 %2,").arg(counts[Index(status)]).arg(QLatin1String(StatusName(status)));
    }
  }
  text.chop(1);
  return text;
}
