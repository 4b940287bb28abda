// The rows of the Open dialog's list: one directory read through the program's file system seam,
// each row keeping the exact bytes of its name beside the text shown for it.
#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QIcon>
#include <QString>
#include <functional>
#include <system_error>
#include <vector>

#include "fs/FileSystem.h"

namespace tarnwick::ui {

class OpenDialogRows : public QAbstractTableModel {
 public:
  // The bytes of a row's name, as a QByteArray.
  static constexpr int kNameRole = Qt::UserRole;

  struct Row {
    QByteArray name;  // the name's bytes, which find the file
    QString shown;    // what the list shows for them (text/DisplayName)
    bool directory = false;
    qint64 size = 0;
    QDateTime modified;
  };

  OpenDialogRows(QIcon directoryIcon, QIcon fileIcon, QObject* parent)
      : QAbstractTableModel(parent), directoryIcon_(directoryIcon), fileIcon_(fileIcon) {}

  // Reads `directory`: its directories (a link to one counts) and ordinary files, hidden names
  // left out, directories first, then by the text shown, without regard to case. On failure the
  // rows stay as they were.
  std::error_code Read(fs::FileSystem& fs, const QByteArray& directory);
  // Lists only the files that `passes` lets through; directories always.
  void Filter(std::function<bool(const Row&)> passes);

  const Row& At(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  // Every row read, the filter's or not.
  const std::vector<Row>& All() const { return all_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void Show();

  QIcon directoryIcon_;
  QIcon fileIcon_;
  std::vector<Row> all_;
  std::vector<Row> rows_;
  std::function<bool(const Row&)> passes_;
};

}  // namespace tarnwick::ui
