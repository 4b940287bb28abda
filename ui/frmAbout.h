// frmAbout: the version information, with the program's icon bouncing around the window.
#pragma once

#include <QDialog>
#include <QLineF>

class QLabel;
class QPushButton;
class QTimer;

namespace tarnwick::ui {

class Dialogs;

// "Ver1.00 (64bit版)": major, a dot and the minor in two digits from a version such as "1.0.0",
// then the width of the build.
QString VersionText(const QString& version, int bits);

class frmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit frmAbout(Dialogs& dialogs, QWidget* parent = nullptr);

  // Where the icon is, in twips of the client area.
  double IconLeft() const { return iconLeft_; }
  double IconTop() const { return iconTop_; }
  int BounceDirV() const { return bounceDirV_; }
  int BounceDirH() const { return bounceDirH_; }

  // An engraved separator is a grey line with a white one just below it.
  struct Line {
    QLineF twips;  // end points in twips
    QColor colour;
    int width;  // pixels
  };
  Line Line1;
  Line Line2;

  QLabel* Label1[6];
  QLabel* Image1;
  QPushButton* Command1;
  QTimer* Timer1;

 public slots:
  // One step of the bounce; Timer1 calls it every 100 milliseconds.
  void Timer1_Timer();
  void Image1_DblClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Form_Load();
  void MoveIcon();

  Dialogs& dialogs_;
  double k_ = 1;
  double clientWidth_ = 0;   // twips
  double clientHeight_ = 0;  // twips
  double iconLeft_ = 0;
  double iconTop_ = 0;
  int bounceDirV_ = 0;
  int bounceDirH_ = 0;
};

}  // namespace tarnwick::ui
