// A value from a user's file as a message line shows it: short, and with
// nothing that a terminal would take as a command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tardix {

// The longest part of a value a line shows, in bytes.
inline constexpr std::size_t kLargestShownValue = 64;

// `value` with control characters (below 0x20, and 0x7f) escaped as \t,
// \n, \r or \xHH and a backslash doubled, so the line stays one line and a
// terminal shows it as text. A value over kLargestShownValue bytes is cut
// there (never inside a UTF-8 character) and "... (N bytes)" added.
std::string ShownValue(std::string_view value);

}  // namespace tardix
