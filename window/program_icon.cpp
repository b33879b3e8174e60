#include "window/program_icon.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace {

// The design is 32 units square; a painter scaled to the size draws it.
constexpr qreal kDesignSize = 32;

void PaintProgramIcon(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  // A chip with pins, and a hex digit pair on it.
  painter.setPen(QPen(QColor(90, 90, 90), 2));
  for (int x = 8; x <= 24; x += 8) {
    painter.drawLine(x, 2, x, 6);
    painter.drawLine(x, 26, x, 30);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(30, 60, 120));
  painter.drawRoundedRect(QRectF(3, 6, 26, 20), 3, 3);
  painter.setPen(QColor(250, 220, 80));
  QFont font;
  font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")});
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(12);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRectF(3, 6, 26, 20), Qt::AlignCenter, QStringLiteral("$F"));
}

}  // namespace

QImage ProgramIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.scale(size / kDesignSize, size / kDesignSize);
  PaintProgramIcon(painter);
  return image;
}

QIcon ProgramIcon() {
  return QIcon(QPixmap::fromImage(ProgramIconImage(32)));
}
