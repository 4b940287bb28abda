/*
 * Lays out a fixed-size version box in twips and moves the program's icon one step across it at
 * each timer tick. The constructor creates the controls and settles the font, then Form_Load
 * scales the layout from that font and sets the icon's start and the client size. Timer1 starts
 * only after that, because each tick tests the icon against that size. Positions stay in twips and
 * become pixels only when a widget is placed or a line is painted.
 */
#include "ui/frmAbout.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "ui/BoldLabel.h"
#include "ui/Dialogs.h"
#include "ui/Icon.h"
#include "ui/Layout.h"

namespace tarnwick::ui {

namespace {

constexpr double kIconSize = 480;  // twips, 32 pixels at 96 dpi; never scaled
constexpr double kStep = 120;      // twips per tick
constexpr double kFarGap = 60;     // the icon turns when less than this would remain

// One axis of the bounce: `position` and `direction` (0 towards larger coordinates, 1 back) of an
// icon of `size` in a client area of `extent`.
void Bounce(double& position, int& direction, double size, double extent) {
  // The test comes before the step, so the icon may end a tick inside the gap. Across an extent of
  // 5550 from a start of 240, 4920 + 540 still fits and moves it to 5040; there 5580 exceeds 5550,
  // so the next tick turns it back to 4920.
  if (direction == 0) {
    if (position + size + kFarGap > extent) {
      direction = 1;
      position -= kStep;
    } else {
      position += kStep;
    }
  } else {
    // Zero does not count as past the edge: 0 moves on to -120, and the following tick turns the
    // icon and puts it back at 0.
    if (position < 0) {
      direction = 0;
      position += kStep;
    } else {
      position -= kStep;
    }
  }
}

}  // namespace

QString VersionText(const QString& version, int bits) {
  // Parts after the second are ignored and a missing or non-numeric part counts as 0: "1.5.0"
  // gives Ver1.05 and "2" gives Ver2.00. Two digits are a minimum, so a minor of 123 is written
  // whole.
  const QStringList parts = version.split('.');
  const int major = parts.value(0).toInt();
  const int minor = parts.value(1).toInt();
  return QString("Ver%1.%2 (%3bit版)").arg(major).arg(minor, 2, 10, QChar('0')).arg(bits);
}

frmAbout::frmAbout(Dialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
  setObjectName("frmAbout");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("バージョン情報"));
  setWindowIcon(ProgramIcon());

  const char* texts[6] = {"",
                          "",
                          "製作: Pellmoor Tool",
                          "Copyright (C) 1996 Pellmoor Tool",
                          "このソフトはフリーソフトです。",
                          "ご自由にお使いください。"};
  for (int i = 0; i < 6; ++i) {
    Label1[i] = new BoldLabel(QString::fromUtf8(texts[i]), this);
    Label1[i]->setObjectName(QString("Label1_%1").arg(i));
    Label1[i]->setTextFormat(Qt::PlainText);
  }
  for (int i : {2, 3}) {
    QPalette palette = Label1[i]->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 255));
    Label1[i]->setPalette(palette);
  }
  QFont title = font();
  const QString mincho = ChooseMinchoFamily();
  // Without a Mincho family the title keeps the dialog's own.
  if (!mincho.isEmpty()) title.setFamily(mincho);
  title.setPointSizeF(15.75);
  Label1[0]->setFont(title);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(ProgramPicture());
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // QLabel has no double-click signal, so eventFilter picks the event out.
  Image1->installEventFilter(this);

  Line1 = {QLineF(240, 1320, 5280, 1320), QColor(128, 128, 128), 2};
  // Its end points follow from Line1 once that is scaled, in Form_Load.
  Line2 = {QLineF(), QColor(255, 255, 255), 1};

  Command1 = new QPushButton(QStringLiteral("OK(&Y)"), this);
  Command1->setObjectName("Command1");
  Command1->setDefault(true);  // Enter; Escape is the dialog's cancel
  Command1->installEventFilter(this);
  connect(Command1, &QPushButton::clicked, this, &QDialog::accept);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &frmAbout::Timer1_Timer);

  // Too large for its screen: the box's font, and with it its whole layout, is made just small
  // enough, as a smaller window font would make it.
  const Twips t(this);
  const double k = ScaleFactor(this);
  if (const double shrink = ShrinkToFit(this, QSize(t.X(5550 * k), t.Y(2190 * k))); shrink < 1)
    setFont(Shrunk(font(), shrink));
  // Must follow the shrinking above, since it takes the scale factor afresh. Call it only once: it
  // multiplies the title's size and Line1 in place, and a second call would scale them twice.
  Form_Load();
  Command1->setFocus();
  Timer1->start();
}

void frmAbout::Form_Load() {
  for (int i : {0, 1, 4}) {
    QFont bold = Label1[i]->font();
    bold.setBold(true);
    Label1[i]->setFont(bold);
  }
  BusyPointer busy;
  Label1[0]->setText(QStringLiteral("Tarnwick for Windows"));
  Label1[1]->setText(VersionText(QStringLiteral(TARNWICK_VERSION), int(sizeof(void*) * 8)));
  bounceDirV_ = 0;
  bounceDirH_ = 0;

  k_ = ScaleFactor(this);
  QFont title = Label1[0]->font();
  title.setPointSizeF(title.pointSizeF() * k_);
  Label1[0]->setFont(title);

  const Twips t(this);
  const double positions[6][2] = {{480, 120},  {720, 480},  {1800, 720},
                                  {1800, 960}, {480, 1500}, {720, 1800}};
  for (int i = 0; i < 6; ++i) {
    PlaceLabel(Label1[i], t, positions[i][0] * k_, positions[i][1] * k_);
  }
  Command1->setGeometry(t.Rect(4080 * k_, 480 * k_, 1215 * k_, 375 * k_));
  // The start is scaled but the icon's size and step are not, so a larger window takes more ticks
  // to cross.
  iconLeft_ = 240 * k_;
  iconTop_ = 120 * k_;
  MoveIcon();
  Line1.twips = QLineF(Line1.twips.p1() * k_, Line1.twips.p2() * k_);
  // At scale 1 this runs from (225, 1335) to (5295, 1335): 15 twips, one pixel at 96 dpi, lower
  // and longer at both ends.
  Line2.twips = QLineF(Line1.twips.x1() - 15, Line1.twips.y1() + 15, Line1.twips.x2() + 15,
                       Line1.twips.y2() + 15);
  // The constructor gives ShrinkToFit the same 5550 by 2190; change both together.
  clientWidth_ = 5550 * k_;
  clientHeight_ = 2190 * k_;
  SetClientSize(this, t, clientWidth_, clientHeight_);
  CentreOnScreen(this);
}

void frmAbout::MoveIcon() {
  const Twips t(this);
  Image1->setGeometry(t.Rect(iconLeft_, iconTop_, kIconSize, kIconSize));
}

void frmAbout::Timer1_Timer() {
  Image1->hide();
  Bounce(iconTop_, bounceDirV_, kIconSize, clientHeight_);
  Bounce(iconLeft_, bounceDirH_, kIconSize, clientWidth_);
  MoveIcon();
  Image1->show();
  update();  // the separator is drawn again over the place the icon left
}

void frmAbout::Image1_DblClick() {
  MessageRequest message;
  message.title = QStringLiteral("Pellmoor Tool");
  message.text = QStringLiteral(
      "バグレポート、ご感想、ご質問、今後のバージョンアップ時の希望、\n"
      "お問い合わせ等は、電子メールでお願いします。");
  message.icon = QMessageBox::Information;
  dialogs_.Message(this, message);
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1 && event->type() == QEvent::MouseButtonDblClick) {
    Image1_DblClick();
    return true;
  }
  if (watched == Command1 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // The button never sees Escape; the window closes.
    reject();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void frmAbout::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const Twips t(this);
  for (const Line* line : {&Line1, &Line2}) {
    painter.setPen(QPen(line->colour, line->width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPoint(t.X(line->twips.x1()), t.Y(line->twips.y1())),
                     QPoint(t.X(line->twips.x2()), t.Y(line->twips.y2())));
  }
}

}  // namespace tarnwick::ui
