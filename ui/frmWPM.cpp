#include "ui/frmWPM.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <cmath>

#include "ui/ElidePath.h"
#include "ui/Icon.h"
#include "ui/Layout.h"

namespace tarnwick::ui {

namespace {

void Paint(QWidget* widget, const QColor& background) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, background);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

void Ink(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

}  // namespace

frmWPM::frmWPM(QWidget* parent) : QWidget(parent) {
  setObjectName("frmWPM");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowIcon(ProgramIcon());
  setAttribute(Qt::WA_DeleteOnClose, false);

  Label1 = new QLabel(QStringLiteral(":"), this);
  Label1->setObjectName("Label1");
  Label2 = new QLabel(QStringLiteral(":"), this);
  Label2->setObjectName("Label2");
  for (QLabel* label : {Label1, Label2}) label->setTextFormat(Qt::PlainText);

  Picture3 = new QFrame(this);
  Picture3->setObjectName("Picture3");
  Picture3->setAccessibleName(QStringLiteral("進行状況"));
  Picture3->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  // The children are clipped to the inside of the border, as they are in a bordered picture box.
  bar_ = new QWidget(Picture3);
  Paint(bar_, QColor(255, 255, 255));
  Picture4 = new QWidget(bar_);
  Picture4->setObjectName("Picture4");
  Paint(Picture4, QColor(0, 0, 255));

  // The percent text twice at one place: blue on the white frame, and white inside the blue fill,
  // which clips it, so that the text changes colour letter by letter as the fill passes.
  Label3 = new QLabel(QStringLiteral("0%"), bar_);
  Label3->setObjectName("Label3");
  Ink(Label3, QColor(0, 0, 255));
  Label4 = new QLabel(QStringLiteral("0%"), Picture4);
  Label4->setObjectName("Label4");
  Ink(Label4, QColor(255, 255, 255));
  Picture4->raise();

  // The load step.
  BusyPointer busy;
  const double k = ScaleFactor(this);
  const Twips t(this);
  PlaceLabel(Label1, t, 240 * k, 120 * k);
  PlaceLabel(Label2, t, 240 * k, 360 * k);
  PlaceLabel(Label3, t, 1680 * k, 90 * k);
  PlaceLabel(Label4, t, 1680 * k, 90 * k);
  Picture3->setGeometry(t.Rect(240 * k, 600 * k, 3615 * k, 375 * k));
  bar_->setGeometry(Picture3->contentsRect());
  Picture4->setGeometry(t.Rect(0, 0, 15 * k, 375 * k));
  SetClientSize(this, t, 4095 * k, 1095 * k);
  CentreOnScreen(this);
}

int frmWPM::InnerWidth() const { return bar_->width(); }

void frmWPM::SetPercentText(const QString& text) {
  for (QLabel* label : {Label3, Label4}) {
    label->setText(text);
    AutoSize(label);  // grows to the right, its left edge stays
  }
}

void frmWPM::SetPercent(int percent) {
  percent_ = percent;
  QAccessibleValueChangeEvent event(Picture3, percent);
  QAccessible::updateAccessibility(&event);
}

void frmWPM::ProgressBeginFile(const QString& fileLine, const QString& countLine) {
  // A long path would run past the window's edge and take the file's name with it: the line is
  // shortened in the middle to the width of the bar below it, keeping the file's name.
  ShowElidedPath(Label1, fileLine, Picture3->width());
  Label2->setText(countLine);
  AutoSize(Label2);
  // The fill starts at 15 twips, whatever the layout scaling made of its designed width.
  Picture4->resize(Twips(this).X(15), Picture4->height());
  SetPercentText(QStringLiteral("0%"));
  SetPercent(0);
  Label1->repaint();
  Label2->repaint();
  Picture3->repaint();
}

void frmWPM::ProgressCountLine(const QString& countLine) {
  Label2->setText(countLine);
  AutoSize(Label2);
  Label2->repaint();
}

void frmWPM::ProgressPercent(int percent, const QString& text) {
  if (Label3->text() == text) return;
  Picture4->resize(static_cast<int>(std::lround(InnerWidth() * percent / 100.0)),
                   Picture4->height());
  SetPercentText(text);
  SetPercent(percent);
  ++barChanges_;
  Picture3->repaint();
}

void frmWPM::ProgressFinishFile() {
  Picture4->resize(InnerWidth(), Picture4->height());
  SetPercentText(QStringLiteral("100%"));
  SetPercent(100);
  Picture3->repaint();
}

void frmWPM::CloseForGood() {
  closable_ = true;
  close();
}

void frmWPM::closeEvent(QCloseEvent* event) {
  if (closable_) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace tarnwick::ui
