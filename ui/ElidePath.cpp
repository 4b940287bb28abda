#include "ui/ElidePath.h"

#include <QFontMetrics>
#include <QLabel>

namespace tarnwick::ui {

QString ElidePath(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const QString ellipsis = QStringLiteral("…");
  const qsizetype slash = text.lastIndexOf('/');
  const QString tail = slash > 0 ? ellipsis + text.mid(slash) : QString();
  if (tail.isEmpty() || metrics.horizontalAdvance(tail) > width) {
    return metrics.elidedText(text, Qt::ElideMiddle, width);
  }
  // The longest start that fits in front of the tail; widths only grow with the length.
  qsizetype fits = 0;
  qsizetype tooLong = slash;
  while (tooLong - fits > 1) {
    const qsizetype middle = (fits + tooLong) / 2;
    if (metrics.horizontalAdvance(text.left(middle) + tail) <= width) {
      fits = middle;
    } else {
      tooLong = middle;
    }
  }
  if (fits > 0 && text[fits - 1].isHighSurrogate()) --fits;  // never half a character
  return text.left(fits) + tail;
}

void ShowElidedPath(QLabel* label, const QString& path, int width) {
  // A label is a little wider than its text (its margins, a glyph reaching past its advance):
  // it is shortened by what it still lacks until it fits.
  const QFontMetrics metrics = label->fontMetrics();
  int room = width;
  label->setText(ElidePath(path, metrics, room));
  while (label->sizeHint().width() > width && room > 0) {
    room -= label->sizeHint().width() - width;
    label->setText(ElidePath(path, metrics, room));
  }
  label->setToolTip(path);
  label->setAccessibleName(path);  // a screen reader reads the whole path, not the shortened one
  label->resize(label->sizeHint());
}

}  // namespace tarnwick::ui
