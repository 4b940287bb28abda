/*
 * Imitates bold for families without a bold face by painting the text repeatedly, one pixel
 * further right each time; Overstrike sets the distance, and both size hints grow by it.
 */
#include "ui/BoldLabel.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace tarnwick::ui {

namespace {

bool HasBoldFace(const QString& family) {
  for (const QString& style : QFontDatabase::styles(family)) {
    if (QFontDatabase::weight(family, style) >= QFont::DemiBold) return true;
  }
  return false;
}

}  // namespace

int BoldLabel::Overstrike() const {
  if (!font().bold()) return 0;
  const QFontInfo info(font());
  if (HasBoldFace(info.family())) return 0;
  // Rounded to the nearest pixel but at least 1: a 21-pixel font gives 1, a 40-pixel font 3 (2.5
  // rounds up).
  return std::max(1, static_cast<int>(std::lround(info.pixelSize() / 16.0)));
}

QSize BoldLabel::sizeHint() const { return QLabel::sizeHint() + QSize(Overstrike(), 0); }

QSize BoldLabel::minimumSizeHint() const {
  return QLabel::minimumSizeHint() + QSize(Overstrike(), 0);
}

void BoldLabel::paintEvent(QPaintEvent* event) {
  const int offset = Overstrike();
  if (offset == 0 || textFormat() != Qt::PlainText) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  QRect area = contentsRect();
  // Narrowed by the offset so that the last pass, shifted furthest, still ends at the right edge
  // of the contents.
  area.setWidth(area.width() - offset);
  for (int dx = 0; dx <= offset; ++dx) {
    style()->drawItemText(&painter, area.translated(dx, 0),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), text(), foregroundRole());
  }
}

}  // namespace tarnwick::ui
