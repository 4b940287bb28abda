// The About box: texts and layout, the bounce tick by tick at two font sizes, closing by OK, Enter
// and Escape, and the contact message on a double click.
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "gui/support/GuiTest.h"
#include "ui/Layout.h"
#include "ui/frmAbout.h"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The mean width of the dark runs along the rows of a picture of text: how thick its vertical
// strokes are.
double MeanStroke(const QImage& image) {
  int runs = 0;
  int dark = 0;
  for (int y = 0; y < image.height(); ++y) {
    bool inRun = false;
    for (int x = 0; x < image.width(); ++x) {
      const bool isDark = qGray(image.pixel(x, y)) < 128;
      dark += isDark;
      if (isDark && !inRun) ++runs;
      inRun = isDark;
    }
  }
  return runs == 0 ? 0 : double(dark) / runs;
}

}  // namespace

class AboutBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { CleanUpAfterTest(); }

  // The bold labels look bold: their strokes are twice as thick as the same text in the regular
  // weight, as the overstruck bold of a family without a bold face is (IPA Mincho and IPA Gothic
  // have none; the thickening the font engine does on its own gives about 1.5 times, which does
  // not read as bold). A family with a bold face of its own is taken as its designer drew it.
  void boldLooksBold() {
    FakeDialogs dialogs;
    ui::frmAbout about(dialogs);
    about.show();
    for (int i : {0, 1, 4}) {
      QLabel* label = about.Label1[i];
      const QString family = QFontInfo(label->font()).family();
      bool ownBold = false;
      for (const QString& style : QFontDatabase::styles(family)) {
        ownBold |= QFontDatabase::weight(family, style) >= QFont::DemiBold;
      }
      const double bold = MeanStroke(GrabWidget(label));
      QFont regular = label->font();
      regular.setBold(false);
      label->setFont(regular);
      const double plain = MeanStroke(GrabWidget(label));
      QVERIFY2(bold >= plain * (ownBold ? 1.3 : 2.0),
               qPrintable(QString("%1 in %2: strokes %3 pixels wide, regular %4")
                              .arg(label->text(), family)
                              .arg(bold)
                              .arg(plain)));
    }
    about.close();
  }

  void versionText() {
    QCOMPARE(ui::VersionText("1.0.0", 64), QStringLiteral("Ver1.00 (64bit版)"));
    QCOMPARE(ui::VersionText("2.5.1", 32), QStringLiteral("Ver2.05 (32bit版)"));
  }

  void contents() {
    FakeDialogs dialogs;
    ui::frmAbout about(dialogs);
    QCOMPARE(about.windowTitle(), QStringLiteral("バージョン情報"));
    QCOMPARE(about.Label1[0]->text(), QStringLiteral("Tarnwick for Windows"));
    QVERIFY(about.Label1[1]->text().startsWith(QStringLiteral("Ver1.00 (")));
    QCOMPARE(about.Label1[4]->text(), QStringLiteral("このソフトはフリーソフトです。"));
    QCOMPARE(about.Label1[5]->text(), QStringLiteral("ご自由にお使いください。"));
    for (int i : {0, 1, 4}) QVERIFY(about.Label1[i]->font().bold());
    for (int i : {2, 3, 5}) QVERIFY(!about.Label1[i]->font().bold());
    for (int i : {2, 3}) {
      QVERIFY(!about.Label1[i]->text().isEmpty());
      QCOMPARE(about.Label1[i]->palette().color(QPalette::WindowText), QColor(255, 0, 255));
    }
    QCOMPARE(about.Command1->text(), QStringLiteral("OK(&Y)"));
    QVERIFY(about.Command1->isDefault());
    QCOMPARE(about.Timer1->interval(), 100);
    QVERIFY(about.Timer1->isActive());
    QCOMPARE(about.Image1->pixmap().size(), QSize(32, 32));
  }

  void layout_data() {
    QTest::addColumn<double>("points");
    QTest::newRow("k = 1") << 9.75;
    QTest::newRow("13 points") << 13.0;
  }

  // Everything grows by k except the icon; the white line lies one pixel below the grey one and
  // reaches one pixel further out at each end.
  void layout() {
    QFETCH(double, points);
    const double k = points / 9.75;
    FontScope font(points);
    FakeDialogs dialogs;
    ui::frmAbout about(dialogs);
    const ui::Twips t(&about);
    QCOMPARE(about.size(), QSize(t.X(5550 * k), t.Y(2190 * k)));
    QCOMPARE(about.Command1->geometry(), t.Rect(4080 * k, 480 * k, 1215 * k, 375 * k));
    QCOMPARE(about.Label1[0]->font().pointSizeF(), 15.75 * k);
    QCOMPARE(about.Label1[3]->pos(), QPoint(t.X(1800 * k), t.Y(960 * k)));
    QCOMPARE(about.Label1[5]->pos(), QPoint(t.X(720 * k), t.Y(1800 * k)));
    for (QLabel* label : about.Label1) QCOMPARE(label->size(), label->sizeHint());
    QCOMPARE(about.Image1->geometry(), t.Rect(240 * k, 120 * k, 480, 480));
    QCOMPARE(about.Line1.twips, QLineF(240 * k, 1320 * k, 5280 * k, 1320 * k));
    QCOMPARE(about.Line1.colour, QColor(128, 128, 128));
    QCOMPARE(about.Line1.width, 2);
    QCOMPARE(about.Line2.twips, QLineF(240 * k - 15, 1320 * k + 15, 5280 * k + 15, 1320 * k + 15));
    QCOMPARE(about.Line2.colour, QColor(255, 255, 255));
    about.show();
    ExpectCentredOnScreen(&about);
    SaveScreenshot(&about, QString("frmAbout-%1pt").arg(points));
    about.reject();
  }

  void bounce_data() {
    QTest::addColumn<double>("points");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("lowest");   // smallest left and top reached
    QTest::addColumn<QPointF>("highest");  // largest left and top reached
    // At k = 1 the left runs from -120 to 5040 and the top from -120 to 1680.
    QTest::newRow("k = 1") << 9.75 << QPointF(240, 120) << QPointF(-120, -120)
                           << QPointF(5040, 1680);
    // At 13 points the client area is 7400 by 2920 twips; the icon stays 480 by 480.
    QTest::newRow("13 points") << 13.0 << QPointF(320, 160) << QPointF(-40, -80)
                               << QPointF(6920, 2440);
  }

  // Tick by tick: 120 twips a tick, no pause at a turn; towards the far edge the icon turns when
  // less than 60 twips would remain, towards the near edge only after a negative position.
  void bounce() {
    QFETCH(double, points);
    QFETCH(QPointF, start);
    QFETCH(QPointF, lowest);
    QFETCH(QPointF, highest);
    FontScope font(points);
    FakeDialogs dialogs;
    ui::frmAbout about(dialogs);
    about.Timer1->stop();  // the ticks come from the test alone
    QCOMPARE(QPointF(about.IconLeft(), about.IconTop()), start);
    QCOMPARE(about.BounceDirH(), 0);
    QCOMPARE(about.BounceDirV(), 0);

    QPointF low = start;
    QPointF high = start;
    QPointF previous = start;
    int previousH = 0;
    int previousV = 0;
    int turnsH = 0;
    int turnsV = 0;
    const ui::Twips t(&about);
    for (int tick = 0; tick < 400; ++tick) {
      about.Timer1_Timer();
      const QPointF now(about.IconLeft(), about.IconTop());
      QCOMPARE(qAbs(now.x() - previous.x()), 120.0);
      QCOMPARE(qAbs(now.y() - previous.y()), 120.0);
      if (about.BounceDirH() != previousH) {
        ++turnsH;
        QCOMPARE(previous.x(), previousH == 0 ? highest.x() : lowest.x());
      }
      if (about.BounceDirV() != previousV) {
        ++turnsV;
        QCOMPARE(previous.y(), previousV == 0 ? highest.y() : lowest.y());
      }
      QCOMPARE(about.Image1->pos(), QPoint(t.X(now.x()), t.Y(now.y())));
      QVERIFY(about.Image1->isVisibleTo(&about));
      low = QPointF(qMin(low.x(), now.x()), qMin(low.y(), now.y()));
      high = QPointF(qMax(high.x(), now.x()), qMax(high.y(), now.y()));
      previous = now;
      previousH = about.BounceDirH();
      previousV = about.BounceDirV();
    }
    QCOMPARE(low, lowest);
    QCOMPARE(high, highest);
    QVERIFY(turnsH >= 4);
    QVERIFY(turnsV >= 4);
  }

  // Reopening starts the bounce afresh.
  void reopenRestarts() {
    FakeDialogs dialogs;
    {
      ui::frmAbout about(dialogs);
      about.Timer1->stop();
      for (int i = 0; i < 20; ++i) about.Timer1_Timer();
    }
    ui::frmAbout about(dialogs);
    QCOMPARE(QPointF(about.IconLeft(), about.IconTop()), QPointF(240, 120));
    QCOMPARE(about.BounceDirH(), 0);
  }

  void closing_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Escape") << int(Qt::Key_Escape);
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Space (the button)") << int(Qt::Key_Space);
  }

  void closing() {
    QFETCH(int, key);
    FakeDialogs dialogs;
    ui::frmAbout about(dialogs);
    about.show();
    QTest::keyClick(about.Command1, Qt::Key(key));
    QVERIFY(!about.isVisible());
  }

  // The running timer moves the icon by itself.
  void timerRuns() {
    FakeDialogs dialogs;
    ui::frmAbout about(dialogs);
    about.show();
    QTRY_VERIFY(about.IconLeft() > 240 * 1.0 + 120);
    SaveScreenshot(&about, "frmAbout-bouncing");
    about.reject();
  }

  void contactMessage() {
    FakeDialogs dialogs;
    ui::frmAbout about(dialogs);
    about.show();
    QTest::mouseDClick(about.Image1, Qt::LeftButton);
    QCOMPARE(dialogs.messages.size(), 1);
    const auto& message = dialogs.messages[0].request;
    QCOMPARE(message.title, QStringLiteral("Pellmoor Tool"));
    QCOMPARE(message.icon, QMessageBox::Information);
    QCOMPARE(message.buttons, QMessageBox::Ok);
    QCOMPARE(message.text,
             QStringLiteral("バグレポート、ご感想、ご質問、今後のバージョンアップ時の希望、\n"
                            "お問い合わせ等は、電子メールでお願いします。"));
    QVERIFY(about.isVisible());
    about.reject();
  }
};

TARNWICK_GUI_TEST_MAIN(AboutBoxTest)
#include "AboutBoxTest.moc"
