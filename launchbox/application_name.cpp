// Deriving an entry's name from its program's path.
#include "launchbox/application_name.h"

#include "platform/path_parts.h"

namespace tardix {

std::string ApplicationNameFromPath(std::string_view path) {
  path = platform::SplitAtLastSlash(path).name;
  if (const std::size_t dot = path.rfind('.'); dot != std::string_view::npos) {
    path = path.substr(0, dot);
  }
  return std::string(path);
}

}  // namespace tardix
