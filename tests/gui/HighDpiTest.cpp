// Every window and box at a high resolution, as ctest starts this program: twice the pixels for
// every point (QT_SCALE_FACTOR=2) and a font resolution of 144 or 192 dpi (QT_FONT_DPI). Each
// fits its texts, whole, and the screen.
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>

#include "fs/PosixFileSystem.h"
#include "support/GuiTest.h"
#include "ui/OpenDialog.h"
#include "ui/frmAbout.h"
#include "ui/frmDir.h"
#include "ui/frmWP.h"
#include "ui/frmWPM.h"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

QString Resolution() {
  return QString("scale %1, font dpi %2")
      .arg(QString::fromLocal8Bit(qgetenv("QT_SCALE_FACTOR")))
      .arg(QString::fromLocal8Bit(qgetenv("QT_FONT_DPI")));
}

void ExpectOnScreen(const QWidget* window) {
  const QRect screen = window->screen()->availableGeometry();
  QVERIFY2(screen.contains(window->frameGeometry()),
           qPrintable(QString("%1 at %2,%3 %4x%5 on a screen of %6x%7 (%8)")
                          .arg(window->objectName())
                          .arg(window->frameGeometry().x())
                          .arg(window->frameGeometry().y())
                          .arg(window->frameGeometry().width())
                          .arg(window->frameGeometry().height())
                          .arg(screen.width())
                          .arg(screen.height())
                          .arg(Resolution())));
}

// What lies in each frame of the main window is inside it whole: above its bottom border, with a
// pixel of the frame's background between (a window made smaller for its screen keeps its
// frames' captions and margins in pixels).
void ExpectInsideFrames(const app::frmWP& window) {
  for (const QGroupBox* frame : window.Frame1) {
    for (const QWidget* inside : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      QVERIFY2(inside->geometry().bottom() < frame->height() - 2,
               qPrintable(QString("%1 reaches %2 in %3, %4 pixels high (%5)")
                              .arg(inside->objectName())
                              .arg(inside->geometry().bottom())
                              .arg(frame->objectName())
                              .arg(frame->height())
                              .arg(Resolution())));
    }
  }
}

// The screenshot's name: the window, the resolution, and the case.
QString Shot(const QString& window) {
  const QString scale = QString::fromLocal8Bit(qgetenv("QT_SCALE_FACTOR"));
  const QString dpi = QString::fromLocal8Bit(qgetenv("QT_FONT_DPI"));
  QString name = "high-dpi-" + window + (scale.isEmpty() ? "" : "-scale" + scale) +
                 (dpi.isEmpty() ? "" : "-dpi" + dpi);
  if (QTest::currentDataTag() != nullptr)
    name +=
        "-" + QString(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
  return name;
}

}  // namespace

class HighDpiTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { CleanUpAfterTest(); }

  // Each line of a box's text stays one line: a Japanese line broken by the box would break
  // between any two characters, in the middle of a phrase.
  void boxLinesWhole_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("changed, backups kept")
        << "1個のファイルを変更しました。\nなお元のファイルは拡張子「BAK」に変更してあります。";
    QTest::newRow("headers") << "12個のヘッダファイルを作成しました。\n"
                                "なお重複ファイルは拡張子を数字に変更してあります。";
    QTest::newRow("nothing to change") << "変更が必要なファイルはありませんでした。";
  }

  void boxLinesWhole() {
    QFETCH(QString, text);
    fs::PosixFileSystem disk;
    ui::QtDialogs dialogs(disk);
    ModalAnswers answers;
    int height = 0;
    int lineSpacing = 0;
    answers.Add(Is<QMessageBox>, [&](QWidget* widget) {
      const auto close = qScopeGuard(
          [widget] { static_cast<QMessageBox*>(widget)->button(QMessageBox::Ok)->click(); });
      auto* label = widget->findChild<QLabel*>("qt_msgbox_label");
      SaveScreenshot(widget, Shot("box"));
      if (label != nullptr) {
        const int shown = label->heightForWidth(label->width());
        height = shown > 0 ? shown : label->sizeHint().height();
        lineSpacing = label->fontMetrics().lineSpacing();
      }
      ExpectOnScreen(widget);
    });
    answers.Start();
    ui::MessageRequest request;
    request.text = text;
    request.icon = QMessageBox::Warning;
    dialogs.Message(nullptr, request);
    QVERIFY(answers.Done());
    const int lines = text.count('\n') + 1;
    QVERIFY2(height > 0 && height < (lines + 1) * lineSpacing,
             qPrintable(
                 QString("%1 lines take %2 pixels (%3)").arg(lines).arg(height).arg(Resolution())));
  }

  // The Open dialog, the main window, the progress window, the About box and the output
  // directory dialog lie on the screen; the output directory dialog has no horizontal scroll
  // bar, also for a short path.
  void windowsOnScreen() {
    fs::PosixFileSystem disk;
    ui::QtDialogs dialogs(disk);
    app::frmWP window(dialogs, disk);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ExpectOnScreen(&window);
    ExpectInsideFrames(window);
    SaveScreenshot(&window, Shot("frmWP"));

    ModalAnswers answers;
    // A check that fails returns from the handler: the dialog is closed all the same.
    answers.Add(Is<ui::OpenDialog>, [](QWidget* dialog) {
      const auto close = qScopeGuard([dialog] { static_cast<QDialog*>(dialog)->reject(); });
      SaveScreenshot(dialog, Shot("open-dialog"));
      ExpectOnScreen(dialog);
    });
    answers.Add(Is<ui::frmAbout>, [](QWidget* about) {
      const auto close = qScopeGuard([about] { static_cast<QDialog*>(about)->reject(); });
      ExpectOnScreen(about);
    });
    answers.Start();
    window.Command2->click();
    window.Command5->click();
    QVERIFY(answers.Done());

    ui::frmWPM progress;
    progress.show();
    progress.ProgressBeginFile("変更中のﾌｧｲﾙ: /tmp/a.txt", "変更ﾌｧｲﾙ数: 0");
    ExpectOnScreen(&progress);
    progress.CloseForGood();

    QTemporaryDir dir;
    ui::frmDir directory(dialogs, dir.path(), {"/"}, disk);
    directory.show();
    QVERIFY(QTest::qWaitForWindowExposed(&directory));
    ExpectOnScreen(&directory);
    QVERIFY(!directory.Dir1->horizontalScrollBar()->isVisible());
    SaveScreenshot(&directory, Shot("frmDir"));
    directory.reject();
    window.close();
  }
};

TARNWICK_GUI_TEST_MAIN(HighDpiTest)
#include "HighDpiTest.moc"
