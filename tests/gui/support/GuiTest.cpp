/*
 * Answers the program's dialogs for GUI tests, captures what its windows look like and checks
 * their geometry. FakeDialogs replies from queues filled in advance and opens no box, while
 * ModalAnswers lets real modal windows open and works them from a timer, which must be started
 * before the call that opens the first one. Screenshots are rendered by the widget itself on the
 * offscreen platform and read from the screen elsewhere. The QtTest macros in these helpers return
 * from the helper alone, so a caller runs on after a failed check.
 */
#include "gui/support/GuiTest.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>

#include "ui/Accessibility.h"
#include "ui/Drives.h"
#include "ui/FixedSize.h"
#include "ui/Focus.h"
#include "ui/Layout.h"
#include "ui/QtJapanese.h"
#include "ui/ScreenUpdates.h"

namespace tarnwick::test {

// A request without a queued answer is refused on the spot so that the run can end; the test fails
// here, with all such requests in one message.
FakeDialogs::~FakeDialogs() {
  if (!unexpected.isEmpty()) {
    QTest::qFail(qPrintable("no answer was queued for: " + unexpected.join("; ")), __FILE__,
                 __LINE__);
  }
}

// A queued nullopt plays a person who cancels. An empty queue returns the same value but is also
// noted as unexpected.
std::optional<ui::OpenAnswer> FakeDialogs::GetOpenFiles(QWidget*, const ui::OpenRequest& request) {
  openRequests << request;
  if (openAnswers.empty()) {
    unexpected << "Open dialog: " + request.title;
    return std::nullopt;
  }
  const bool cancelled = !openAnswers.front().has_value();
  // Copied out before pop_front destroys the element.
  ui::OpenAnswer answer = cancelled ? ui::OpenAnswer{} : *openAnswers.front();
  openAnswers.pop_front();
  if (cancelled) return std::nullopt;
  return answer;
}

QMessageBox::StandardButton FakeDialogs::Message(QWidget*, const ui::MessageRequest& request) {
  messages << Shown{request, QApplication::overrideCursor() != nullptr};
  // A box with OK alone takes nothing from buttonAnswers, so tests queue answers for real
  // questions only.
  if (request.buttons == QMessageBox::Ok) return QMessageBox::Ok;
  if (buttonAnswers.empty()) {
    unexpected << "Question: " + request.text;
    return QMessageBox::No;
  }
  const auto answer = buttonAnswers.front();
  buttonAnswers.pop_front();
  return answer;
}

QByteArray FakeDialogs::PickDirectory(QWidget*, const QByteArray& lastDir) {
  directoryRequests << QString::fromUtf8(lastDir);
  busyAtDirectory << (QApplication::overrideCursor() != nullptr);
  if (directoryAnswers.empty()) {
    unexpected << "Output directory: " + lastDir;
    return {};
  }
  const QString answer = directoryAnswers.front();
  directoryAnswers.pop_front();
  return answer.toUtf8();
}

void SetUpApplication() {
  // The dialogs' words are part of what the tests check; without the translations they fail.
  if (!ui::InstallQtJapanese()) {
    qWarning("Qt's Japanese translations are missing: install qt6-translations-l10n");
  }
  QApplication::setFont(WindowFont());
  ui::KeepKeyboardFocus();
  ui::KeepFixedSizes();
  ui::InstallAccessibility();
}

QFont WindowFont(double points) {
  QFont font = ui::ChooseWindowFont();
  font.setPointSizeF(points);
  return font;
}

// The font is application-wide: saved_ takes the old one before the body replaces it, so nested
// scopes must end in reverse order.
FontScope::FontScope(double points) : saved_(QApplication::font()) {
  QApplication::setFont(WindowFont(points));
}

FontScope::~FontScope() { QApplication::setFont(saved_); }

bool OnRealDisplay() { return QGuiApplication::platformName() != QStringLiteral("offscreen"); }

// An area centred outside every screen is read from the primary one. On a screen whose left edge
// is at x 1920, an area starting at 2000 is grabbed from 80.
QImage GrabScreenArea(const QRect& area) {
  QScreen* screen = QGuiApplication::screenAt(area.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // grabWindow(0) reads the root window: whatever the display shows there, other windows
  // included, in the screen's own coordinates.
  const QRect onScreen = area.translated(-screen->geometry().topLeft());
  return screen->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

QImage GrabScreen(const QWidget* widget) {
  return GrabScreenArea(widget->isWindow()
                            ? widget->frameGeometry()
                            : QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

QImage GrabWidget(QWidget* widget) {
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The platform is part of the name, so runs on different ones keep separate files: "box.png"
// offscreen, "box-x11.png" under xcb.
void SaveScreenshot(QWidget* widget, const QString& name) {
  const QString directory = QStringLiteral(TARNWICK_SCREENSHOTS);
  QDir().mkpath(directory);
  if (!OnRealDisplay()) {
    QVERIFY2(widget->grab().save(directory + "/" + name + ".png"), qPrintable(name));
    return;
  }
  ui::ScreenUpdates::WaitUntilExposed(widget);
  const QString platform = QGuiApplication::platformName();
  const QString suffix = platform == "xcb" ? QStringLiteral("x11") : platform;
  QVERIFY2(QImage(GrabScreen(widget)).save(directory + "/" + name + "-" + suffix + ".png"),
           qPrintable(name));
}

void ModalAnswers::Add(std::function<bool(QWidget*)> accepts, Handler handler) {
  steps_.push_back({std::move(accepts), std::move(handler)});
}

// A zero timer fires on each pass of the event loop, including the nested loop of a modal box,
// which is how a handler runs while the code that opened the box is still blocked.
void ModalAnswers::Start() {
  if (timer_ == 0) timer_ = startTimer(0);
}

void ModalAnswers::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_) return;
  if (next_ >= steps_.size()) {
    killTimer(timer_);
    timer_ = 0;
    return;
  }
  QWidget* modal = QApplication::activeModalWidget();
  // Wait until the expected window is up and is not the one answered just before.
  if (modal == nullptr || modal == lastHandled_ || !modal->isVisible() ||
      !steps_[next_].accepts(modal)) {
    return;
  }
  // Both marks are set before the handler runs: a handler that waits spins the event loop, and
  // this timer would otherwise run the same step again inside it. The copied step stays valid even
  // if the handler adds more.
  lastHandled_ = modal;
  Step step = steps_[next_++];
  step.handler(modal);
}

QStringList OpenWindows() {
  // Windows given to deleteLater are destroyed first, so that they don't count as left open.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QStringList open;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible()) open << widget->objectName() + " " + widget->windowTitle();
  }
  return open;
}

EventCounter::EventCounter() { qApp->installEventFilter(this); }

EventCounter::~EventCounter() { qApp->removeEventFilter(this); }

// Counts go by object name, so objects sharing a name share a count. Returning false lets each
// event go on to its receiver.
bool EventCounter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) ++shows_[watched->objectName()];
  if (event->type() == QEvent::Paint) ++paints_[watched->objectName()];
  return false;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  // Distinguishes a file that cannot be opened from an empty one.
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

void CleanUpAfterTest() {
  // Comes before the check, which returns on failure and would leave the drive state to the next
  // test.
  ui::DriveState::Instance().Reset();
  const QStringList open = OpenWindows();
  QVERIFY2(open.isEmpty(), qPrintable(open.join(", ")));
}

// A negative width in twips means the widget has its sizeHint, and height is then not compared
// separately; a negative height alone leaves the height unchecked. The widened and shifted amounts
// are pixels, added after the conversion.
void ExpectAsDesigned(QWidget* widget, const ui::Twips& t, const QRectF& twips, bool isWindow,
                      int widenedX, int widenedWidth, int shiftedY) {
  QVERIFY(widget != nullptr);
  if (!isWindow) {
    QCOMPARE(widget->x(), t.X(twips.left()) + widenedX);
    QCOMPARE(widget->y(), t.Y(twips.top()) + shiftedY);
  }
  if (twips.width() < 0) {
    QCOMPARE(widget->size(), widget->sizeHint());
    return;
  }
  QCOMPARE(widget->width(), t.X(twips.width()) + widenedWidth);
  if (twips.height() >= 0) QCOMPARE(widget->height(), t.Y(twips.height()));
}

// Allows one pixel because QRect::center rounds down: on a screen 1024 wide the centre is 511, and
// a frame 400 wide passes at x 312 (centre 511) or 313 (512).
void ExpectCentredOnScreen(const QWidget* window) {
  const QRect screen = window->screen()->geometry();
  QVERIFY(qAbs(window->frameGeometry().center().x() - screen.center().x()) <= 1);
  QVERIFY(qAbs(window->frameGeometry().center().y() - screen.center().y()) <= 1);
}

}  // namespace tarnwick::test
