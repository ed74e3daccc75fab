// A name another process chose for itself (its comm), made safe to print on
// a terminal: a process may name itself with escape sequences that would
// recolour, retitle or rewrite the user's terminal.
#pragma once

#include <string>
#include <string_view>

namespace tardix {

// `name` with every byte a terminal could act on written as a visible
// escape: ESC as "\e", tab, newline and carriage return as "\t", "\n" and
// "\r", any other C0 control, DEL, a C1 control (U+0080 to U+009F, which
// some terminals take as ESC sequences) and any byte that is not part of
// valid UTF-8 as "\xNN" (two lower-case hex digits per byte), and the
// backslash itself as "\\", so no escape can be faked. Printable ASCII and
// valid UTF-8 of U+00A0 and above stay as they are.
//
// ps(1) shows such bytes as '?'; an escape keeps which byte it was, so a
// user can tell two names apart and see what was attempted.
std::string PrintableName(std::string_view name);

}  // namespace tardix
