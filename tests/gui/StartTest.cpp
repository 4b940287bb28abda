// The program as a person starts it and ends it from outside: --help and --version without a
// display, one clear line where no display can be opened, the same window whatever the locale,
// and a signal (a logout, Ctrl-C, a closed terminal) while a box waits for an answer.
#include <sys/resource.h>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include "support/GuiTest.h"

using namespace tarnwick::test;

namespace {

// The environment of a session without any display.
QProcessEnvironment WithoutDisplay() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
    env.remove(name);
  return env;
}

struct Finished {
  int status = -1;
  QByteArray out;
  QByteArray err;
};

Finished Run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, args);
  Finished finished;
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return finished;
  }
  if (process.exitStatus() == QProcess::NormalExit) finished.status = process.exitCode();
  finished.out = process.readAllStandardOutput();
  finished.err = process.readAllStandardError();
  return finished;
}

// Messages of the windowing and font libraries that are nothing the program says.
QByteArray WithoutLibraryNoise(const QByteArray& err) {
  QByteArray kept;
  for (const QByteArray& line : err.split('\n')) {
    if (!line.isEmpty() && !line.startsWith("QStandardPaths:")) kept += line + '\n';
  }
  return kept;
}

}  // namespace

class StartTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { CleanUpAfterTest(); }

  void withoutDisplay_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("display");  // DISPLAY, none when empty
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // how standard output starts
    QTest::addColumn<QString>("err");  // a piece of the one line on standard error
    QTest::newRow("--help") << QStringList{"--help"} << "" << 0 << "usage: tarnwick "
                            << "";
    QTest::newRow("-h among Qt's options")
        << QStringList{"-platform", "xcb", "-h"} << "" << 0 << "usage: tarnwick "
        << "";
    QTest::newRow("--version") << QStringList{"--version"} << "" << 0
                               << "tarnwick " TARNWICK_VERSION "\n"
                               << "";
    QTest::newRow("no display at all") << QStringList{} << "" << 1 << ""
                                       << "no display to open its window on (DISPLAY is not set)";
    QTest::newRow("a display that is not there") << QStringList{} << ":987" << 1 << ""
                                                 << "cannot open its window on the display ':987'";
    QTest::newRow("-display that is not there") << QStringList{"-display", ":986"} << "" << 1 << ""
                                                << "the display ':986'";
    QTest::newRow("a platform that is not there")
        << QStringList{"-platform", "nosuch"} << "" << 1 << ""
        << "the window system 'nosuch'";
  }

  void withoutDisplay() {
    QFETCH(QStringList, args);
    QFETCH(QString, display);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcessEnvironment env = WithoutDisplay();
    if (!display.isEmpty()) env.insert("DISPLAY", display);
    const Finished finished = Run(TARNWICK_PROGRAM, args, env);
    QCOMPARE(finished.status, status);  // never Qt's abort
    if (out.isEmpty())
      QCOMPARE(finished.out, QByteArray());
    else
      QVERIFY2(QString::fromUtf8(finished.out).startsWith(out), finished.out.constData());
    const QByteArray said = WithoutLibraryNoise(finished.err);
    if (err.isEmpty()) {
      QCOMPARE(said, QByteArray());
      return;
    }
    // One line, saying what is missing and where the same work can be done without a display.
    QCOMPARE(said.count('\n'), 1);
    QVERIFY2(said.startsWith("tarnwick: ") && said.contains(err.toUtf8()), said.constData());
    QVERIFY2(said.contains("tarnwick-cli"), said.constData());
  }

  // Help and version are all such a start does: when they cannot be written (a full disk, a
  // closed pipe), it has failed, and says so.
  void helpThatCannotBeWrittenFails() {
    for (const char* arg : {"--help", "--version"}) {
      QProcess process;
      process.setProcessEnvironment(WithoutDisplay());
      process.setStandardOutputFile("/dev/full");
      process.start(TARNWICK_PROGRAM, {arg});
      QVERIFY(process.waitForFinished(30000));
      QCOMPARE(process.exitStatus(), QProcess::NormalExit);
      QCOMPARE(process.exitCode(), 1);
      const QByteArray err = process.readAllStandardError();
      QVERIFY2(err.contains("tarnwick: cannot write the "), err.constData());
    }
  }

  // Started under a low soft limit on open files, the program raises it to the hard one at once,
  // as tarnwick-cli does: a batch of waiting files holds descriptors.
  void raisesTheDescriptorLimit() {
    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max <= 64) QSKIP("the hard limit on open files is 64 or less already");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess process;
    process.setProcessEnvironment(env);
    struct rlimit low = saved;
    low.rlim_cur = 64;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    process.start(TARNWICK_PROGRAM, {});
    ::setrlimit(RLIMIT_NOFILE, &saved);
    QVERIFY(process.waitForStarted(30000));
    const QString limits = QString("/proc/%1/limits").arg(process.processId());
    const QString wanted = QString::number(saved.rlim_max);
    QString line;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
      const QList<QByteArray> lines = ReadFile(limits).split('\n');
      for (const QByteArray& l : lines) {
        if (l.startsWith("Max open files")) line = QString::fromUtf8(l).simplified();
      }
      if (line.split(' ').value(3) == wanted) break;
      QThread::msleep(20);
    }
    process.kill();
    process.waitForFinished();
    QVERIFY2(line.split(' ').value(3) == wanted, qPrintable(line));
  }

  // Under ja_JP.UTF-8 fontconfig knows the window font by its Japanese name only. The window is
  // drawn all the same, to the pixel, as under C.UTF-8: all its texts are the program's own.
  void sameWindowInEveryLocale() {
    QTemporaryDir dir;
    QList<QImage> images;
    QStringList families;
    for (const char* locale : {"C.UTF-8", "ja_JP.UTF-8"}) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANGUAGE"}) env.remove(name);
      env.insert("LANG", locale);
      const QString file = dir.filePath(QString(locale) + ".png");
      const Finished finished = Run(TARNWICK_WINDOW_HELPER, {"grab", file}, env);
      QCOMPARE(finished.status, 0);
      families << QString::fromUtf8(finished.out).trimmed();
      images << QImage(file).convertToFormat(QImage::Format_RGB32);
      const QString shot = QString(TARNWICK_SCREENSHOTS) + "/frmWP-" + locale +
                           (OnRealDisplay() ? "-x11.png" : ".png");
      QFile::remove(shot);
      QFile::copy(file, shot);
    }
    QVERIFY(!images[0].isNull());
    if (families[0] != "IPAPGothic") {
      // Another family stands in, and which one may well follow the locale.
      QSKIP("IPA P Gothic is not installed: scripts/install-deps installs fonts-ipafont");
    }
    QCOMPARE(images[1].size(), images[0].size());
    QVERIFY2(images[1] == images[0], qPrintable(families.join(" / ")));
    QCOMPARE(families[1], QStringLiteral("IPA Pゴシック"));  // the same font under its other name
  }

  // A signal while a run waits for an answer: the box closes as No (or OK, or Cancel) at once,
  // and the run stops as for any signal, the file as it was, with the message and the summary
  // on standard error and the status 128 + the signal. So it does in the boxes after the run,
  // the last failure's and the summary, where nothing is left undone.
  void signalWhileBoxWaits_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("box");      // the class of the box that waited
    QTest::addColumn<QString>("summary");  // the last line said
    QTest::addColumn<bool>("stopped");     // files were left unprocessed ("中断しました。")
    QTest::newRow("question, SIGTERM") << "question" << SIGTERM << "QMessageBox"
                                       << "改行ｺｰﾄﾞの変更をしませんでした。" << true;
    QTest::newRow("missing file, SIGINT") << "missing" << SIGINT << "QMessageBox"
                                          << "改行ｺｰﾄﾞの変更をしませんでした。" << true;
    QTest::newRow("output directory, SIGHUP") << "directory" << SIGHUP << "tarnwick::ui::frmDir"
                                              << "ヘッダファイルが見つかりませんでした。" << true;
    // The boxes after the run: every file was done.
    QTest::newRow("last failure, SIGTERM") << "failure" << SIGTERM << "QMessageBox"
                                           << "改行ｺｰﾄﾞの変更をしませんでした。" << false;
    QTest::newRow("summary, SIGHUP") << "summary" << SIGHUP << "QMessageBox"
                                     << "1個のファイルを変更しました。" << false;
  }

  void signalWhileBoxWaits() {
    if (!OnRealDisplay()) QSKIP("a box that waits for a person needs a display");
    QFETCH(QString, kind);
    QFETCH(int, signal);
    QFETCH(QString, box);
    QFETCH(QString, summary);
    QFETCH(bool, stopped);
    QTemporaryDir dir;
    WriteFile(dir.filePath("memo.txt"), "one\rtwo\r");
    WriteFile(dir.filePath("memo.bak"), "old");
    WriteFile(dir.filePath("s.log"), "log");

    QProcess helper;
    helper.start(TARNWICK_WINDOW_HELPER, {"box", kind, dir.path()});
    QVERIFY(helper.waitForStarted());
    QByteArray shown;
    QElapsedTimer waited;
    waited.start();
    while (!shown.contains('\n') && waited.elapsed() < 20000) {
      helper.waitForReadyRead(100);
      shown += helper.readAllStandardOutput();
    }
    QCOMPARE(QString::fromUtf8(shown).trimmed(), "shown " + box);
    QElapsedTimer took;
    took.start();
    ::kill(static_cast<pid_t>(helper.processId()), signal);
    QVERIFY(helper.waitForFinished(10000));
    const qint64 ms = took.elapsed();
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 128 + signal);
    QVERIFY2(ms < 1000, qPrintable(QString("the program ended %1 ms after the signal").arg(ms)));
    const QString err = QString::fromUtf8(helper.readAllStandardError());
    QCOMPARE(err.contains(QStringLiteral("中断しました。")), stopped);
    QVERIFY2(err.trimmed().endsWith(summary), qPrintable(err));
    QVERIFY(!helper.readAllStandardOutput().contains("run over"));
    QCOMPARE(ReadFile(dir.filePath("s.log")), QByteArray(kind == "summary" ? "log\r\n" : "log"));
    QCOMPARE(ReadFile(dir.filePath("memo.txt")), QByteArray("one\rtwo\r"));
    QCOMPARE(ReadFile(dir.filePath("memo.bak")), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
  }
};

TARNWICK_GUI_TEST_MAIN(StartTest)
#include "StartTest.moc"
