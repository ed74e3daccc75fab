// The line break check before storing an entry.
#include "launchbox/widgets/line_break_check.h"

#include <QString>

#include "widget_kit/error_box.h"
#include "launchbox/launch_list_file.h"
#include "launchbox/launch_list_format.h"

namespace tardix {

bool CheckNoLineBreaks(QWidget* parent, std::string_view name, std::string_view path) {
  if (!HoldsLineBreak(name) && !HoldsLineBreak(path)) return true;
  ShowErrorBox(parent, QString::fromStdString(CannotStoreLineBreakMessage(kLaunchListFileName)));
  return false;
}

}  // namespace tardix
