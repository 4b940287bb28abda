// Every window's title is readable in a window manager's title bar: under openbox (started by
// on-openbox.sh with a theme of its own) each window's title is drawn whole, not cut off at the
// icon or the buttons with an ellipsis.
//
// How it is told: openbox draws a title at the left of its label, after the window's icon, the
// same in every title bar wide enough for it. So the title bar of each window is compared, from
// its left edge to just past the end of the title's text, with the title bar of a window as wide
// as the screen that has the same title and icon. A title cut short ends in an ellipsis where the
// whole title goes on, and a title that runs under the buttons has them drawn over its end: both
// differ there. The text's end is where the wide window's last light pixel lies (the theme draws
// white titles on a flat blue), left of its buttons.
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

#include "fs/PosixFileSystem.h"
#include "gui/support/GuiTest.h"
#include "jobs/JobTable.h"
#include "ui/Dialogs.h"
#include "ui/frmAbout.h"
#include "ui/frmDir.h"
#include "ui/frmWP.h"
#include "ui/frmWPM.h"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

QImage GrabTitleBar(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  return GrabScreenArea(
      QRect(frame.left(), frame.top(), frame.width(), window->geometry().top() - frame.top()));
}

// Shows the window and waits until openbox has framed it and its title bar has settled (the
// window centred by its frame, the title drawn): the same pixels in two grabs a tenth of a second
// apart. Returns the title bar's pixels (the frame above the client area), or a null image when
// no frame came or it never settled.
QImage ShowAndGrabTitleBar(QWidget* window) {
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) return {};
  if (!QTest::qWaitFor(
          [window] { return window->frameGeometry().top() < window->geometry().top(); }, 5000))
    return {};
  QImage settled;
  QImage bar = GrabTitleBar(window);
  QDeadlineTimer deadline(5000);
  while (!deadline.hasExpired()) {
    QTest::qWait(100);
    settled = std::exchange(bar, GrabTitleBar(window));
    if (!bar.isNull() && bar == settled) return bar;
  }
  return {};
}

bool Light(QRgb pixel) { return qRed(pixel) > 160 && qGreen(pixel) > 160 && qBlue(pixel) > 160; }

// The first column right of the title's text in a wide window's title bar: right of its last
// light pixel that lies left of the room the buttons take at its right end.
int TitleEnd(const QImage& bar) {
  const int buttons = 4 * bar.height();  // three buttons and their padding, generously
  for (int x = bar.width() - buttons; x > 0; --x) {
    for (int y = 0; y < bar.height(); ++y) {
      if (Light(bar.pixel(x, y))) return x + 1;
    }
  }
  return 0;
}

struct Case {
  QString name;
  std::function<std::unique_ptr<QWidget>(FakeDialogs&)> make;
};

}  // namespace

class TitleBarTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != "xcb")
      QSKIP("runs under openbox on X only (tests/gui/on-openbox.sh inside on-xvfb.sh)");
  }
  void cleanup() { CleanUpAfterTest(); }

  void titleWhole() {
    fs::PosixFileSystem disk;
    const std::vector<Case> cases = {
        {"main-window", [&disk](FakeDialogs& d) { return std::make_unique<app::frmWP>(d, disk); }},
        {"summary-box",
         [](FakeDialogs&) {
           auto box = std::make_unique<QMessageBox>(
               QMessageBox::Information, ui::kAppTitle,
               QStringLiteral("変更が必要なファイルはありませんでした。"), QMessageBox::Ok);
           ui::WidenForTitle(*box);
           return std::unique_ptr<QWidget>(std::move(box));
         }},
        {"output-directory",
         [&disk](FakeDialogs& d) {
           return std::make_unique<ui::frmDir>(d, QByteArray("/"), QStringList{"/"}, disk);
         }},
        {"about-box",
         [](FakeDialogs& d) {
           auto about = std::make_unique<ui::frmAbout>(d);
           about->Timer1->stop();
           return std::unique_ptr<QWidget>(std::move(about));
         }},
    };
    // The progress window of each job, under the job's caption.
    std::vector<Case> all = cases;
    for (const jobs::Job& job : jobs::AllJobs()) {
      if (job.caption.empty()) continue;
      const QString caption = QString::fromUtf8(job.caption.data(), qsizetype(job.caption.size()));
      const QString name =
          "progress-" + QString::fromLatin1(job.name.data(), qsizetype(job.name.size()));
      all.push_back({name, [caption](FakeDialogs&) {
                       auto window = std::make_unique<ui::frmWPM>();
                       window->setWindowTitle(caption);
                       return std::unique_ptr<QWidget>(std::move(window));
                     }});
    }
    for (const Case& c : all) {
      FakeDialogs dialogs;
      const std::unique_ptr<QWidget> window = c.make(dialogs);
      const QImage bar = ShowAndGrabTitleBar(window.get());
      QVERIFY2(!bar.isNull(),
               qPrintable(c.name + ": openbox gave it no frame, or it never settled"));
      const QString shot =
          QString("openbox-scale%1-%2").arg(qGuiApp->devicePixelRatio()).arg(c.name);
      SaveScreenshot(window.get(), shot);
      const QString title = window->windowTitle();
      const QIcon icon = window->windowIcon();
      window->hide();

      QWidget wide;
      wide.setWindowTitle(title);
      wide.setWindowIcon(icon);
      wide.setFixedSize(window->screen()->availableGeometry().width() * 9 / 10, 40);
      const QImage wideBar = ShowAndGrabTitleBar(&wide);
      QVERIFY2(!wideBar.isNull(), "openbox gave the wide window no frame, or it never settled");
      wide.hide();

      const int end = TitleEnd(wideBar);
      QVERIFY2(end > 0, qPrintable(c.name + ": no title drawn"));
      QCOMPARE(bar.height(), wideBar.height());
      const QString cut = QString(
                              "%1: the title \"%2\" is cut (its bar is %3 pixels wide, the "
                              "title ends at %4; see build/screenshots/%5-x11.png)")
                              .arg(c.name, title)
                              .arg(bar.width())
                              .arg(end)
                              .arg(shot);
      QVERIFY2(bar.width() > end, qPrintable(cut));
      bool same = true;
      for (int y = 0; y < bar.height() && same; ++y) {
        for (int x = 0; x <= end && same; ++x) same = bar.pixel(x, y) == wideBar.pixel(x, y);
      }
      QVERIFY2(same, qPrintable(cut));
    }
  }
};

TARNWICK_GUI_TEST_MAIN(TitleBarTest)
#include "TitleBarTest.moc"
