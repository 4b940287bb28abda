// frmWPM: the progress window of a run, with the file line, the count line and the percent bar.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;

namespace tarnwick::ui {

class frmWPM : public QWidget {
  Q_OBJECT

 public:
  explicit frmWPM(QWidget* parent = nullptr);

  // The run's thread stays busy between these calls, so each one repaints what it changed at once.
  void ProgressBeginFile(const QString& fileLine, const QString& countLine);
  void ProgressCountLine(const QString& countLine);
  void ProgressPercent(int percent, const QString& text);
  void ProgressFinishFile();
  // Lets the window go; until then it refuses to be closed, since a run cannot be interrupted.
  void CloseForGood();

  // The width inside the bar frame's border, in pixels.
  int InnerWidth() const;
  // What the bar shows of the file at hand, in percent.
  int Percent() const { return percent_; }
  // How often the bar has been changed and repainted since the window opened.
  int BarChanges() const { return barChanges_; }

  QLabel* Label1;
  QLabel* Label2;
  QFrame* Picture3;
  QWidget* Picture4;
  QLabel* Label3;
  QLabel* Label4;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetPercentText(const QString& text);
  // The bar shows `percent`: a screen reader following it is told.
  void SetPercent(int percent);

  QWidget* bar_;  // Picture3's client area: what lies inside its border
  int barChanges_ = 0;
  int percent_ = 0;
  bool closable_ = false;
};

}  // namespace tarnwick::ui
