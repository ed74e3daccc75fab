// Building and placing the About box.
#include "app/about_box.h"

#include <algorithm>

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "widget_kit/panel.h"
#include "widget_kit/pictures.h"
#include "widget_kit/window_font.h"

namespace tardix {

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->move(left, top);
  label->adjustSize();
  return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setFont(WindowFont(11));

  Panel1 = new TPanel(this, TPanel::Bevels::LoweredOuterRaisedInner);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(0, 8, 321, 217);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setGeometry(16, 8, 33, 33);
  ProgramIcon->setScaledContents(true);
  ProgramIcon->setPixmap(tardix::ProgramIcon().pixmap(32, 32));

  ProductName = MakeLabel(Panel1, "ProductName", "Tardix!!!", 72, 8);
  Version = MakeLabel(Panel1, "Version", "Version 1.2beta", 136, 8);
  Version->setToolTip(QStringLiteral("Very Aggressive!!!!!"));

  // Wraps at its width and grows downwards, never narrower or shorter than
  // its designed 196 x 24.
  Comments = new QLabel(QStringLiteral("Let me  Kill your CPU!!!!"), Panel1);
  Comments->setObjectName(QStringLiteral("Comments"));
  Comments->setTextFormat(Qt::PlainText);
  Comments->setFont(WindowFont(19));
  Comments->setWordWrap(true);
  Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Comments->setGeometry(56, 88, 196, std::max(24, Comments->heightForWidth(196)));

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(119, 228, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

  setTabOrder(Panel1, OKButton);
  setWindowTitle(QStringLiteral("About Tardix!!!"));
  setFixedSize(321, 254);
}

void TAboutBox::OKButtonClick() { accept(); }

void TAboutBox::setVisible(bool visible) {
  if (visible && !placed_) {
    CentreOnScreen();
    placed_ = true;
  }
  QDialog::setVisible(visible);
}

void TAboutBox::CentreOnScreen() {
  QWidget* main_window = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  QScreen* screen = main_window != nullptr ? main_window->screen() : this->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The window manager adds its frame only once the box is mapped. Until
  // then the main window's frame is the best guess of its size, the same
  // guess QDialog makes when it centres a dialog over its parent.
  QMargins frame_margins;
  if (main_window != nullptr && main_window->isVisible()) {
    const QRect outer = main_window->frameGeometry();
    const QRect inner = main_window->geometry();
    frame_margins = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
  }
  QRect frame = QRect(QPoint(0, 0), size()).marginsAdded(frame_margins);
  frame.moveCenter(screen->geometry().center());
  // Moving before the first showing also keeps QDialog from centring the
  // box over the main window instead; a top-level widget's position is that
  // of its frame.
  move(frame.topLeft());
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace tardix
