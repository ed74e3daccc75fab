// Item height and launch events of the Launchbox's list box.
#include "launchbox/widgets/list_box.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace tardix {
namespace {

class FixedHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(TListBox::kItemHeight);
    return size;
  }
};

}  // namespace

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
  setUniformItemSizes(true);
  setItemDelegate(new FixedHeightDelegate(this));
}

int TListBox::SelectedIndex() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
  // A press below the items keeps the selection, so Launch, Properties and
  // a double-click there still act on the selected entry.
  if (!index.isValid()) return QItemSelectionModel::NoUpdate;
  return QListWidget::selectionCommand(index, event);
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

void TListBox::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
      emit Entered();
      break;
    default:
      break;
  }
}

}  // namespace tardix
