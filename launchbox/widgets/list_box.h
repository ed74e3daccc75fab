// The Launchbox's list box: single selection, unsorted, fixed item height.
// A press in the empty part below the items leaves the selection as it is.
// It reports the two events that launch an entry: a double-click anywhere in
// it, and the input focus entering it from another control of the window.
#pragma once

#include <QListWidget>

namespace tardix {

class TListBox : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kItemHeight = 13;

  explicit TListBox(QWidget* parent = nullptr);

  // Index of the selected item, -1 when no item is selected. The current row
  // alone (which focus can set) is not a selection.
  int SelectedIndex() const;

 signals:
  // Double-click on an item or on the empty part of the list.
  void DoubleClicked();
  // Focus came from another control of the window (Tab, Shift+Tab or a
  // click into the list). Focus that returns when the window is activated
  // or re-enabled, or a menu or dialog closes, is not an entering.
  void Entered();

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
};

}  // namespace tardix
