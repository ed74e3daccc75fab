// Deriving an entry's name from its program's path.
#include "launchbox/application_name.h"

namespace tardix {

std::string ApplicationNameFromPath(std::string_view path) {
  if (const std::size_t slash = path.rfind('/'); slash != std::string_view::npos) {
    path.remove_prefix(slash + 1);
  }
  if (const std::size_t dot = path.rfind('.'); dot != std::string_view::npos) {
    path = path.substr(0, dot);
  }
  return std::string(path);
}

}  // namespace tardix
