// The question before replacing a launch list file that was not read.
#include "launchbox/widgets/unread_file_question.h"

#include <QMessageBox>
#include <QPushButton>

#include "widget_kit/error_box.h"

namespace tardix {

// Blocks in a nested event loop until the box is answered, then reduces the answer to whether
// Replace was clicked, so every other way out counts as a refusal.
bool AskToReplaceUnreadFile(QWidget* parent, const QString& shown_name) {
  QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kApplicationTitle),
                  QStringLiteral("%1 could not be read when Tardix started, so the list shown lacks whatever the "
                                 "file holds. Replace the file with the list shown? What it holds now would be lost.")
                      .arg(shown_name),
                  QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("ReplaceUnreadFile"));
  QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
  QPushButton* keep = box.addButton(QStringLiteral("Keep the File"), QMessageBox::RejectRole);
  // Pressing Enter straight away must not discard the file's contents.
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  // For custom buttons exec() returns an opaque value, so the answer is read by comparing button
  // pointers.
  return box.clickedButton() == replace;
}

}  // namespace tardix
