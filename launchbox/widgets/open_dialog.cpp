// OpenDialog1: Qt's own file dialog, showing folders and the files that the
// user may execute (the programs a launch can start).
#include "launchbox/widgets/open_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QWidget>

namespace tardix {
namespace {

// Keeps folders (to browse) and files with execute permission for the user.
// Qt's name filters see only names, so the permission test sits in a proxy;
// a proxy needs Qt's own dialog rather than the desktop's.
class ExecutableFilesOnly : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files == nullptr) return true;
    const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
    return info.isDir() || (info.isFile() && info.isExecutable());
  }
};

}  // namespace

TOpenDialog::TOpenDialog(QWidget* parent) : QObject(parent), parent_(parent) {
  setObjectName("OpenDialog1");
}

bool TOpenDialog::Execute() {
  // A new dialog each time: nothing but the remembered name carries over.
  // QPointer because a nested event loop may see the parent destroyed.
  QPointer<QFileDialog> dialog = new QFileDialog(parent_);
  dialog->setObjectName(kDialogObjectName);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setProxyModel(new ExecutableFilesOnly(dialog));
  dialog->setNameFilter(kFilter);
  // No folder of its own: the current directory, or where the last
  // choice was. QFileDialog browses by path and never calls chdir().
  if (file_name_.isEmpty()) {
    dialog->setDirectory(QDir::currentPath());
  } else {
    dialog->setDirectory(QFileInfo(file_name_).absolutePath());
    dialog->selectFile(file_name_);
  }

  const bool chosen = dialog->exec() == QDialog::Accepted && dialog &&
                      !dialog->selectedFiles().isEmpty();
  if (chosen) file_name_ = dialog->selectedFiles().constFirst();
  delete dialog;
  return chosen;
}

}  // namespace tardix
