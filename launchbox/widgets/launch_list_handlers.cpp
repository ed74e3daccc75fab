// The main window's launch list handlers: loading and saving "tardix.ini",
// Remove, Add and Properties. The list box shows the names of `Launches`,
// item i for entry i; every handler here changes both together.
#include <QFile>
#include <QListWidgetItem>

#include "app/error_box.h"
#include "app/main_window.h"
#include "launchbox/application_name.h"
#include "launchbox/factor_text.h"
#include "launchbox/launch_list_file.h"
#include "launchbox/widgets/list_box.h"
#include "launchbox/widgets/list_item_text.h"
#include "launchbox/widgets/open_dialog.h"
#include "launchbox/widgets/properties_dialog.h"
#include "launchbox/widgets/storable_entry.h"
#include "throttle/widgets/gauge.h"

namespace tardix {
namespace {

// The main window's launch list as the properties dialog's OK sees it.
class MainWindowLaunchList : public PropertiesOwner {
 public:
  explicit MainWindowLaunchList(TForm1& form) : form_(form) {}

  int SelectedIndex() const override { return form_.SelectedIndex(); }

  void AppendEntry(std::string name, std::string path, std::string factor) override {
    form_.ListBox1->addItem(ListItemText(name));
    form_.Launches.Append(std::move(name), std::move(path), std::move(factor));
  }

  void ReplaceEntry(int index, std::string name, std::string path, std::string factor) override {
    // Properties opens only on a selected entry and the main window takes
    // no input while the dialog is up, so the index stays valid; checked
    // all the same rather than trusted.
    if (index < 0 || static_cast<std::size_t>(index) >= form_.Launches.Count()) return;
    // The item keeps its place and its selection.
    form_.ListBox1->item(index)->setText(ListItemText(name));
    form_.Launches.Replace(static_cast<std::size_t>(index), std::move(name), std::move(path),
                           std::move(factor));
  }

  void SaveLaunchList() override { form_.SaveLaunchList(); }

  TOpenDialog* OpenDialog() override { return form_.OpenDialog1; }

 private:
  TForm1& form_;
};

// The dialog created at start-up; made here for a window built without it
// (tests build a main window alone).
TProperties* PropertiesDialog(TForm1* form) {
  if (Properties == nullptr) {
    Properties = new TProperties(form);
    QObject::connect(Properties, &QObject::destroyed, [] { Properties = nullptr; });
  }
  return Properties;
}

}  // namespace

int TForm1::SelectedIndex() const { return ListBox1->SelectedIndex(); }

void TForm1::LoadLaunchList() {
  LoadedLaunchList loaded = tardix::LoadLaunchList();
  if (loaded.error) {
    ShowErrorBox(this, QString::fromLocal8Bit(*loaded.error));
    return;
  }
  const LaunchList& list = loaded.list;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    ListBox1->addItem(ListItemText(list.NameList()[i]));
    Launches.Append(list.NameList()[i], list.PathList()[i], list.FactorList()[i]);
  }
}

void TForm1::SaveLaunchList() {
  if (const auto error = tardix::SaveLaunchList(Launches)) {
    ShowErrorBox(this, QString::fromLocal8Bit(*error));
  }
}

void TForm1::RemoveClick() {
  const int index = SelectedIndex();
  if (index < 0) return;
  // Memory only: the file follows at the next OK of the properties dialog.
  Launches.Remove(static_cast<std::size_t>(index));
  delete ListBox1->takeItem(index);
}

void TForm1::AddClick() {
  // Set before the file dialog, and left set when it is cancelled.
  AddingNew = true;
  if (!OpenDialog1->Execute()) return;
  const std::string path = QFile::encodeName(OpenDialog1->FileName()).toStdString();
  // A program whose name holds a line break cannot go into the file.
  if (!CheckStorable(this, ApplicationNameFromPath(path), path)) return;
  TProperties* dialog = PropertiesDialog(this);
  dialog->SetPath(path);
  dialog->SetName(ApplicationNameFromPath(path));
  dialog->Gauge1->SetProgress(0);
  MainWindowLaunchList owner(*this);
  dialog->ShowModal(owner);
}

void TForm1::PropertybuttonClick() {
  const int index = SelectedIndex();
  if (index < 0) return;
  AddingNew = false;
  TProperties* dialog = PropertiesDialog(this);
  const auto at = static_cast<std::size_t>(index);
  dialog->SetName(Launches.NameList()[at]);
  dialog->SetPath(Launches.PathList()[at]);
  // The gauge holds the factor within 0 to 100.
  dialog->Gauge1->SetProgress(TextToFactor(Launches.FactorList()[at]));
  MainWindowLaunchList owner(*this);
  dialog->ShowModal(owner);
}

}  // namespace tardix
