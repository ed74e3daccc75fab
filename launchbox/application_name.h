// The name Add proposes for a program file: its file name without folder
// and without its last extension.
#pragma once

#include <string>
#include <string_view>

namespace tardix {

// The text after the last '/', cut before its last dot if it has one:
// "/opt/tool.beta.exe" gives "tool.beta", "/bin/ed" gives "ed". Bytes are
// kept as they are.
std::string ApplicationNameFromPath(std::string_view path);

}  // namespace tardix
