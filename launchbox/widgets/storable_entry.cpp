// The line break check before storing an entry.
#include "launchbox/widgets/storable_entry.h"

#include <QString>

#include "widget_kit/error_box.h"
#include "launchbox/launch_list_file.h"
#include "launchbox/launch_list_format.h"

namespace tardix {

bool CheckStorable(QWidget* parent, std::string_view name, std::string_view path) {
  if (!HoldsLineBreak(name) && !HoldsLineBreak(path)) return true;
  ShowErrorBox(parent, QString::fromStdString(CannotStoreLineBreakMessage(kLaunchListFileName)));
  return false;
}

}  // namespace tardix
