// One line of a calibration cache key or field: text made safe for a
// line-based file.
#pragma once

#include <string>
#include <string_view>

namespace tardix {

// `text` as one line: line breaks and other control characters become
// spaces, and the ends are trimmed.
std::string KeyLine(std::string_view text);

}  // namespace tardix
