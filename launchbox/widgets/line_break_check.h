// The check OK and Add make before an entry goes into the launch list: the
// file keeps one field a line, so a name or path holding a CR or LF cannot
// be stored. GUI thread only.
#pragma once

#include <string_view>

class QWidget;

namespace tardix {

// True when `name` and `path` can be stored. Otherwise shows the error box
// (over `parent`) saying why, and returns false once it is closed.
bool CheckNoLineBreaks(QWidget* parent, std::string_view name, std::string_view path);

}  // namespace tardix
