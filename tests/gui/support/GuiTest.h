// What every GUI test program shares: the program's font, a scripted set of dialogs, screenshots,
// answering modal windows, and the check that no window was left open.
#pragma once

#include <QApplication>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <deque>
#include <functional>
#include <optional>

#include "ui/Dialogs.h"
#include "ui/Layout.h"

namespace tarnwick::test {

// Scripted dialogs: every answer is queued beforehand, every call is recorded. A dialog that finds
// no answer queued fails the test (when the fake goes, at the latest): a test never passes by a
// dialog it did not expect.
class FakeDialogs : public ui::Dialogs {
 public:
  ~FakeDialogs() override;

  struct Shown {
    ui::MessageRequest request;
    bool busy;  // the hourglass was up when the box appeared
  };

  std::optional<ui::OpenAnswer> GetOpenFiles(QWidget* parent,
                                             const ui::OpenRequest& request) override;
  QMessageBox::StandardButton Message(QWidget* parent, const ui::MessageRequest& request) override;
  QByteArray PickDirectory(QWidget* parent, const QByteArray& lastDir) override;
  void Beep() override { ++beeps; }

  std::deque<std::optional<ui::OpenAnswer>> openAnswers;
  std::deque<QString> directoryAnswers;                   // text paths: their UTF-8 is their bytes
  std::deque<QMessageBox::StandardButton> buttonAnswers;  // for questions; OK boxes need none

  QList<ui::OpenRequest> openRequests;
  QList<Shown> messages;
  QStringList directoryRequests;  // the lastDir each output directory dialog got
  QList<bool> busyAtDirectory;    // the hourglass was up when it was asked
  int beeps = 0;
  QStringList unexpected;  // calls that found no answer queued
};

// The program's real message boxes and output directory dialog; the Open dialog answers with the
// given files every time.
class RealBoxes : public ui::QtDialogs {
 public:
  RealBoxes(fs::FileSystem& fs, ui::OpenAnswer answer)
      : QtDialogs(fs), answer_(std::move(answer)) {}
  std::optional<ui::OpenAnswer> GetOpenFiles(QWidget*, const ui::OpenRequest&) override {
    return answer_;
  }

 private:
  ui::OpenAnswer answer_;
};

// Sets up the application as the program does: Qt's Japanese words and the window font.
void SetUpApplication();

// The window font the program uses, at `points`.
QFont WindowFont(double points = 9.75);
// Sets the application font for the windows a test creates, and restores it when dropped.
class FontScope {
 public:
  explicit FontScope(double points);
  ~FontScope();

 private:
  QFont saved_;
};

// True on a platform with a real display (xcb, Wayland), false offscreen.
bool OnRealDisplay();
// The pixels the screen shows where the widget lies (its frame included for a window), taken
// from the display itself, not from the widget; at the screen's device pixels.
QImage GrabScreen(const QWidget* widget);
// The pixels the screen shows in `area`, in global coordinates.
QImage GrabScreenArea(const QRect& area);
// The widget as it paints itself, at the screen's device pixels, to compare with GrabScreen.
QImage GrabWidget(QWidget* widget);

// Saves a PNG of the widget as build/screenshots/<name>.png: offscreen as the widget paints
// itself, on a real display as the screen shows it (after letting its pending paints through),
// as build/screenshots/<name>-x11.png (or -<platform>.png).
void SaveScreenshot(QWidget* widget, const QString& name);

// Runs `handler` on each of the next modal windows in turn, as soon as it is the active modal
// widget and `accepts` says it is the one expected. Returns at once; the handlers run from the
// event loop of the modal windows. `Done()` tells whether every handler ran.
class ModalAnswers : public QObject {
 public:
  using Handler = std::function<void(QWidget*)>;
  void Add(std::function<bool(QWidget*)> accepts, Handler handler);
  void Start();
  bool Done() const { return next_ == steps_.size(); }

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  struct Step {
    std::function<bool(QWidget*)> accepts;
    Handler handler;
  };
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  QWidget* lastHandled_ = nullptr;
  int timer_ = 0;
};

template <typename T>
bool Is(QWidget* widget) {
  return qobject_cast<T*>(widget) != nullptr;
}

// The visible top-level windows, for the check at the end of every test.
QStringList OpenWindows();

// The check at the end of every test: no window left open, and the drive memory of the output
// directory dialog forgotten for the next test.
void CleanUpAfterTest();

// A control lies where the layout in twips puts it: its position (not for the window itself) and
// its size. A width below 0 means a label that sizes itself (its size hint); a height below 0 is
// not checked. `widenedX` and `widenedWidth` are what a window widened for a wide font adds,
// `shiftedY` what a control inside a frame was moved down to stay clear of the frame's border.
void ExpectAsDesigned(QWidget* widget, const ui::Twips& t, const QRectF& twips, bool isWindow,
                      int widenedX = 0, int widenedWidth = 0, int shiftedY = 0);
// A shown window is centred on its screen by its outer (frame) size.
void ExpectCentredOnScreen(const QWidget* window);

// Counts the Show and Paint events of widgets by object name, across the whole application.
class EventCounter : public QObject {
 public:
  EventCounter();
  ~EventCounter() override;
  int Shows(const QString& objectName) const { return shows_.value(objectName); }
  int Paints(const QString& objectName) const { return paints_.value(objectName); }
  void Clear() {
    shows_.clear();
    paints_.clear();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QHash<QString, int> shows_;
  QHash<QString, int> paints_;
};

void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

}  // namespace tarnwick::test

// The test program's main: the program's own window font and Qt's Japanese words, then the tests.
#define TARNWICK_GUI_TEST_MAIN(TestClass)   \
  int main(int argc, char** argv) {         \
    QApplication app(argc, argv);           \
    tarnwick::test::SetUpApplication();     \
    TestClass test;                         \
    return QTest::qExec(&test, argc, argv); \
  }
