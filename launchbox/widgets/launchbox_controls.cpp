// The Launchbox's layout and its list handlers: loading and saving
// "tardix.ini", Remove, Add and Properties.
#include "launchbox/widgets/launchbox_controls.h"

#include <sys/stat.h>

#include <QFile>
#include <QListWidgetItem>
#include <QPushButton>

#include "launchbox/application_name.h"
#include "launchbox/factor_text.h"
#include "launchbox/launch_list_file.h"
#include "launchbox/launch_list_format.h"
#include "launchbox/widgets/list_box.h"
#include "launchbox/widgets/list_item_text.h"
#include "launchbox/widgets/open_dialog.h"
#include "launchbox/widgets/line_break_check.h"
#include "launchbox/widgets/unread_file_question.h"
#include "platform/folders.h"
#include "widget_kit/error_box.h"
#include "widget_kit/gauge.h"
#include "widget_kit/pictures.h"
#include "widget_kit/placement.h"

namespace tardix {

LaunchboxControls::LaunchboxControls(QWidget* client) : QObject(client), client_(client) {
  ListBox1 = Place(new TListBox(client), "ListBox1", 0, 160, 433, 121);
  ListBox1->setToolTip(QStringLiteral("Double click to launch an application!"));
  Add = Place(new QPushButton(QStringLiteral("Add"), client), "Add", 440, 160, 81, 25);
  Add->setToolTip(QStringLiteral("Add a new application"));
  Remove = Place(new QPushButton(QStringLiteral("Remove"), client), "Remove", 440, 192, 81, 25);
  Remove->setToolTip(QStringLiteral("Remove the selected application"));
  Launch = Place(new QPushButton(QStringLiteral("Launch"), client), "Launch", 440, 256, 81, 25);
  Launch->setIcon(ButtonIcon(kLaunchPicture, kLaunchDisabledPicture));
  Launch->setIconSize(QSize(16, 16));
  Launch->setToolTip(QStringLiteral("Launch the selected application!!"));
  Propertybutton =
      Place(new QPushButton(QStringLiteral("Properties"), client), "Propertybutton", 441, 224, 81, 25);
  Propertybutton->setToolTip(QStringLiteral("Path,Name and launch speed of selected application"));
  // A focused button takes Enter as well as Space, as desktop users expect;
  // outside dialogs Qt's buttons take only Space unless told.
  for (QPushButton* button : {Add, Remove, Launch, Propertybutton}) button->setAutoDefault(true);
  OpenDialog1 = new TOpenDialog(client->window());

  connect(Add, &QPushButton::clicked, this, [this] { AddClick(); });
  connect(Propertybutton, &QPushButton::clicked, this, [this] { PropertybuttonClick(); });
  connect(Remove, &QPushButton::clicked, this, [this] { RemoveClick(); });
  connect(Launch, &QPushButton::clicked, this, &LaunchboxControls::LaunchRequested);
  connect(ListBox1, &TListBox::DoubleClicked, this, &LaunchboxControls::LaunchRequested);
  connect(ListBox1, &TListBox::Entered, this, &LaunchboxControls::LaunchRequested);
}

QWidget* LaunchboxControls::Window() const { return client_->window(); }

TProperties* LaunchboxControls::Properties() {
  if (properties_ == nullptr) {
    properties_ = new TProperties(Window());
    connect(properties_, &QObject::destroyed, this, [this] { properties_ = nullptr; });
  }
  return properties_;
}

int LaunchboxControls::SelectedIndex() const { return ListBox1->SelectedIndex(); }

void LaunchboxControls::SetLaunchingEnabled(bool enabled) {
  // The list is disabled first: the focus leaving a disabled Launch must not
  // pass into the list, whose entering launches.
  if (!enabled) ListBox1->setEnabled(false);
  Launch->setEnabled(enabled);
  ListBox1->setEnabled(enabled);
}

void LaunchboxControls::LoadLaunchList() {
  LoadedLaunchList loaded = LoadLaunchListFrom(list_place_.path, kLaunchListFileName);
  if (loaded.error) {
    // Whatever the file holds is not in the list: the first save asks
    // before it replaces the file.
    file_unread_ = true;
    ShowErrorBox(Window(), QString::fromLocal8Bit(*loaded.error));
    return;
  }
  const LaunchList& list = loaded.list;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    ListBox1->addItem(ListItemText(list.NameList()[i]));
    Launches.Append(list.NameList()[i], list.PathList()[i], list.FactorList()[i]);
  }
}

void LaunchboxControls::SaveLaunchList() {
  // Only a regular file is ever replaced: one gone meanwhile, or a FIFO or
  // a device (never written), holds nothing to lose. "Keep the File"
  // leaves the file and the change in the list only; the next save asks
  // again.
  struct stat info {};
  if (file_unread_ && platform::SystemFileOps().Stat(list_place_.path.c_str(), &info) == 0 &&
      S_ISREG(info.st_mode) && !AskToReplaceUnreadFile(Window(), QString::fromLatin1(kLaunchListFileName))) {
    return;
  }
  // The folder is made at the first save, not at start-up: a start that
  // stores nothing leaves no trace.
  if (!list_place_.folder_to_create.empty() && !HoldsLineBreak(Launches) &&
      !platform::CreatePrivateFolders(list_place_.folder_to_create, platform::SystemFileOps())) {
    ShowErrorBox(Window(), QString::fromLocal8Bit(CannotCreateFileMessage(kLaunchListFileName)));
    return;
  }
  if (const auto error = SaveLaunchListTo(Launches, list_place_.path, kLaunchListFileName)) {
    ShowErrorBox(Window(), QString::fromLocal8Bit(*error));
    return;
  }
  file_unread_ = false;
}

void LaunchboxControls::RemoveClick() {
  const int index = SelectedIndex();
  if (index < 0) return;
  // Memory only: the file follows at the next OK of the properties dialog.
  Launches.Remove(static_cast<std::size_t>(index));
  delete ListBox1->takeItem(index);
}

void LaunchboxControls::AddClick() {
  TProperties* dialog = Properties();
  // Set before the file dialog, and left set when it is cancelled.
  dialog->AddingNew = true;
  if (!OpenDialog1->Execute()) return;
  const std::string path = QFile::encodeName(OpenDialog1->FileName()).toStdString();
  // A program whose name holds a line break cannot go into the file.
  if (!CheckNoLineBreaks(Window(), ApplicationNameFromPath(path), path)) return;
  dialog->SetPath(path);
  dialog->SetName(ApplicationNameFromPath(path));
  dialog->Gauge1->SetProgress(0);
  dialog->ShowModal(*this);
}

void LaunchboxControls::PropertybuttonClick() {
  const int index = SelectedIndex();
  if (index < 0) return;
  TProperties* dialog = Properties();
  dialog->AddingNew = false;
  const auto at = static_cast<std::size_t>(index);
  dialog->SetName(Launches.NameList()[at]);
  dialog->SetPath(Launches.PathList()[at]);
  // The gauge holds the factor within 0 to 100.
  dialog->Gauge1->SetProgress(TextToFactor(Launches.FactorList()[at]));
  dialog->ShowModal(*this);
}

void LaunchboxControls::AppendEntry(std::string name, std::string path, std::string factor) {
  ListBox1->addItem(ListItemText(name));
  Launches.Append(std::move(name), std::move(path), std::move(factor));
}

void LaunchboxControls::ReplaceEntry(int index, std::string name, std::string path, std::string factor) {
  // Properties opens only on a selected entry and the main window takes no
  // input while the dialog is up, so the index stays valid; checked all the
  // same rather than trusted.
  if (index < 0 || static_cast<std::size_t>(index) >= Launches.Count()) return;
  // The item keeps its place and its selection.
  ListBox1->item(index)->setText(ListItemText(name));
  Launches.Replace(static_cast<std::size_t>(index), std::move(name), std::move(path), std::move(factor));
}

}  // namespace tardix
