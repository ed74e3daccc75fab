// The Launchbox: the main window's lower part, shown by Down and hidden by
// Up. It holds the launch list (names in the list box, paths and factors
// beside them), loads it from "tardix.ini" at start-up, and offers Add,
// Remove, Properties and Launch. Launching itself is ApplicationLauncher's;
// the Launchbox only asks for it. Everything here runs on the GUI thread.
#pragma once

#include <string>

#include <QObject>

#include "launchbox/launch_list.h"
#include "launchbox/launch_list_place.h"
#include "launchbox/widgets/properties_dialog.h"

class QPushButton;
class QWidget;

namespace tardix {

class TListBox;
class TOpenDialog;

class LaunchboxControls : public QObject, private PropertiesOwner {
  Q_OBJECT

 public:
  // Builds the controls into `client`, the main window's client area, below
  // the part that is shown when the Launchbox is hidden.
  explicit LaunchboxControls(QWidget* client);

  // The controls keep their first design's names, which the tests and the
  // accessibility tree use.
  TListBox* ListBox1 = nullptr;        // the entries' names; the selection is the entry
  QPushButton* Add = nullptr;          // a new entry: file dialog, then Properties
  QPushButton* Remove = nullptr;       // deletes the selected entry (memory only)
  QPushButton* Launch = nullptr;       // launches the selected entry
  QPushButton* Propertybutton = nullptr;  // edits the selected entry in Properties
  TOpenDialog* OpenDialog1 = nullptr;  // asks for a program file (Add, Properties)

  // The launch list: names (shown by ListBox1, item i for entry i), paths
  // and factor texts. Every handler here changes it and ListBox1 together.
  LaunchList Launches;

  // The properties dialog Add and Properties open. The program gives it the
  // one it creates at start-up; without one, one is made when first needed.
  void UseProperties(TProperties* dialog) { properties_ = dialog; }
  TProperties* Properties();

  // Where "tardix.ini" is kept: the current folder unless told otherwise
  // before LoadLaunchList.
  void UseListPlace(LaunchListPlace place) { list_place_ = std::move(place); }
  const LaunchListPlace& ListPlace() const { return list_place_; }

  // Fills the list from "tardix.ini"; a file that cannot be read shows the
  // error box and leaves the list empty, and the first save that would
  // replace it asks first (AskToReplaceUnreadFile).
  void LoadLaunchList();
  // Writes the whole list to "tardix.ini", making its folder first where
  // the place asks for it; a failure shows the error box. Messages name the
  // file "tardix.ini" wherever it is kept.
  void SaveLaunchList() override;
  void RemoveClick();
  void AddClick();
  void PropertybuttonClick();
  // Index of the selected entry of ListBox1, -1 when none is selected.
  int SelectedIndex() const override;

  // Launch and ListBox1 take input (true) or not, as the load stops or
  // starts.
  void SetLaunchingEnabled(bool enabled);

 signals:
  // Launch was clicked, or the list double-clicked or entered: the selected
  // entry is to be launched.
  void LaunchRequested();

 private:
  // What the properties dialog's OK does to the list.
  void AppendEntry(std::string name, std::string path, std::string factor) override;
  void ReplaceEntry(int index, std::string name, std::string path, std::string factor) override;
  TOpenDialog* OpenDialog() override { return OpenDialog1; }

  // The window the error boxes and the properties dialog open over.
  QWidget* Window() const;

  QWidget* client_;
  TProperties* properties_ = nullptr;
  LaunchListPlace list_place_ = CurrentFolderLaunchListPlace();
  // The file was there but not read at start-up, and no save has replaced
  // it since.
  bool file_unread_ = false;
};

}  // namespace tardix
