// Cutting and escaping a value for a message line.
#include "desktop_control/shown_value.h"

namespace tardix {

std::string ShownValue(std::string_view value) {
  std::string_view part = value;
  if (part.size() > kLargestShownValue) {
    std::size_t cut = kLargestShownValue;
    // Back to the start of the character at the cut (UTF-8 continuation
    // bytes are 10xxxxxx), at most three bytes back.
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xc0) == 0x80; ++back) --cut;
    part = value.substr(0, cut);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      shown += "\\\\";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
    } else {
      shown.push_back(c);
    }
  }
  if (part.size() < value.size()) shown += "... (" + std::to_string(value.size()) + " bytes)";
  return shown;
}

}  // namespace tardix
