// A label whose bold text looks bold also in a family without a bold face of its own.
#pragma once

#include <QLabel>

namespace tarnwick::ui {

// IPA Mincho and IPA Gothic have one face each. Asked for bold, the font engine thickens their
// strokes by a fraction of a pixel, which a thin mincho at 15.75 points hardly shows. Where the
// family has no bold face, this label strikes the text a second time a pixel to the right, as
// Windows draws a bold that a font lacks, and is that much wider.
class BoldLabel : public QLabel {
 public:
  using QLabel::QLabel;

  // The second stroke's distance in pixels; 0 for a font that is not bold or has a bold face.
  int Overstrike() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarnwick::ui
