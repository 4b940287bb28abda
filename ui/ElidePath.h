// A path shortened to a width in its middle, so that its start and its last name stay readable.
#pragma once

#include <QString>

class QFontMetrics;
class QLabel;

namespace tarnwick::ui {

// `text` as it is when it fits into `width` pixels. Otherwise as much of its start as fits, "…",
// and the text from its last "/" on (the file's or the directory's own name), so that what a
// person looks for stays in sight. Where even that last name does not fit, the text is shortened
// in its middle wherever it must be.
QString ElidePath(const QString& text, const QFontMetrics& metrics, int width);

// Shows `path` in the label, sized to its text, shortened so that the label is at most `width`
// pixels wide; the whole path is its tool tip.
void ShowElidedPath(QLabel* label, const QString& path, int width);

}  // namespace tarnwick::ui
