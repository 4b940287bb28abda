// Drives on a system without drive letters: the mounted file-system roots, and one current
// directory remembered per root for the life of the program.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace tarnwick::ui {

// The roots of the mounted file systems that are directories, "/" first, the others by name.
QStringList MountedRoots();

// The root among `roots` on which `path` (its bytes, which need not be UTF-8) lies: the longest
// root that is `path` or one of its ancestors; "/" when none is.
QString RootOf(const QByteArray& path, const QStringList& roots);

// The current drive and the current directory of each drive, as the output directory dialog
// leaves them. They belong to this program, not to the process: its real working directory is
// never changed, so relative paths elsewhere keep their meaning. The first use takes the working
// directory the program started in.
class DriveState {
 public:
  static DriveState& Instance();

  QString CurrentRoot(const QStringList& roots);
  void SetCurrentRoot(const QString& root) { currentRoot_ = root; }
  // The current directory of `root`, the bytes of its path; the root itself until one was set.
  QByteArray CurrentDirectoryOf(const QString& root) const;
  void SetCurrentDirectory(const QString& root, const QByteArray& directory);
  // Back to the state of a freshly started program.
  void Reset();

 private:
  void Start(const QStringList& roots);

  bool started_ = false;
  QString currentRoot_;
  QHash<QString, QByteArray> directories_;
};

}  // namespace tarnwick::ui
