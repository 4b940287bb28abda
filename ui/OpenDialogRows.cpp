#include "ui/OpenDialogRows.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>

#include "text/DisplayName.h"
#include "ui/Dialogs.h"

namespace tarnwick::ui {

namespace {

QByteArray Join(const QByteArray& directory, const QByteArray& name) {
  return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

// Qt's word for a file's type. Qt 6 asks its translations for it under the file icon provider,
// and Debian's Japanese translation has it only under the file dialog, where Qt 5 asked for it:
// the first of the two that has it.
QString FileTypeWord(const char* source) {
  const QString provider = QCoreApplication::translate("QAbstractFileIconProvider", source);
  if (provider != QLatin1String(source)) return provider;
  return QCoreApplication::translate("QFileDialog", source);
}

QString TypeOf(const OpenDialogRows::Row& row) {
  // Qt's words for these, where its translations have them; a directory is a フォルダー in
  // Japanese, a word the translations lack.
  if (row.directory) {
    if (QLocale().language() == QLocale::Japanese) return QStringLiteral("フォルダー");
    return QCoreApplication::translate("QAbstractFileIconProvider", "Folder",
                                       "All other platforms");
  }
  const qsizetype dot = row.shown.lastIndexOf('.');
  if (dot <= 0) return FileTypeWord("File");
  QString suffix = row.shown.mid(dot + 1);
  suffix = suffix.left(suffix.indexOf(' '));  // not the Shift-JIS mark
  return FileTypeWord("%1 File").arg(suffix);
}

}  // namespace

std::error_code OpenDialogRows::Read(fs::FileSystem& fs, const QByteArray& directory) {
  std::vector<fs::DirectoryEntry> entries;
  if (const std::error_code ec =
          fs.ListDirectory(Bytes(directory), fs::LinkPolicy::Follow, entries)) {
    return ec;
  }
  std::vector<Row> rows;
  rows.reserve(entries.size());
  for (const fs::DirectoryEntry& entry : entries) {
    if (fs::IsHiddenName(entry.name)) continue;
    Row row;
    row.name = Bytes(entry.name);
    const QByteArray path = Join(directory, row.name);
    // The details of the row's own bytes; a link is shown as what it leads to.
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) continue;
    row.directory = S_ISDIR(info.st_mode);
    if (!row.directory && !S_ISREG(info.st_mode)) continue;
    row.size = static_cast<qint64>(info.st_size);
    row.modified = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec);
    row.shown = ShownName(row.name);
    rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.directory != b.directory) return a.directory;
    const int order = a.shown.compare(b.shown, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a.name < b.name;
  });
  all_ = std::move(rows);
  Show();
  return {};
}

void OpenDialogRows::Filter(std::function<bool(const Row&)> passes) {
  passes_ = std::move(passes);
  Show();
}

void OpenDialogRows::Show() {
  beginResetModel();
  rows_.clear();
  for (const Row& row : all_) {
    if (row.directory || !passes_ || passes_(row)) rows_.push_back(row);
  }
  endResetModel();
}

int OpenDialogRows::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int OpenDialogRows::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 4;
}

QVariant OpenDialogRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = At(index.row());
  if (role == kNameRole) return row.name;
  if (index.column() == 0) {
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        return row.shown;
      case Qt::DecorationRole:
        return row.directory ? directoryIcon_ : fileIcon_;
      case Qt::ToolTipRole:
        // The bytes themselves, as tarnwick-cli writes them, where the text shown is not them.
        if (text::FormOf(std::string_view(row.name.constData(), row.name.size())) ==
            text::NameForm::Utf8) {
          return {};
        }
        return QString::fromStdString(
            text::EscapedText(std::string_view(row.name.constData(), row.name.size()), false));
      default:
        return {};
    }
  }
  if (role == Qt::TextAlignmentRole && index.column() == 1) {
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case 1:
      return row.directory ? QString() : QLocale().formattedDataSize(row.size);
    case 2:
      return TypeOf(row);
    case 3:
      return QLocale().toString(row.modified, QLocale::ShortFormat);
    default:
      return {};
  }
}

QVariant OpenDialogRows::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case 0:
      return QCoreApplication::translate("QFileSystemModel", "Name");
    case 1:
      return QCoreApplication::translate("QFileSystemModel", "Size");
    case 2:
      return QCoreApplication::translate("QFileSystemModel", "Type", "All other platforms");
    case 3:
      return QCoreApplication::translate("QFileSystemModel", "Date Modified");
    default:
      return {};
  }
}

}  // namespace tarnwick::ui
