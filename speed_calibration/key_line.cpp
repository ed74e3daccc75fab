// Making a key's text one line.
#include "speed_calibration/key_line.h"

namespace tardix {

std::string KeyLine(std::string_view text) {
  std::string line;
  for (const char c : text) line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

}  // namespace tardix
