// The window's command line, read before anything else happens: before the
// display is looked for, the session is asked for its one window or the
// clock is measured, so that --help, --version and a mistyped option answer
// at once, with or without a display, whether or not a Tardix runs. Nothing
// here acts on it, and nothing here needs Qt.
#pragma once

#include <string>
#include <string_view>

namespace tardix {

// The status of a command line the window refuses (an unknown option, a
// stray argument, an option without its value): 1, as for the other starts
// that open no window on their own account, and as Qt's own command-line
// parser ends on an unknown option.
inline constexpr int kCommandLineRefusedStatus = 1;

// The line that follows a refusal on standard error.
inline constexpr char kWindowHelpHint[] = "Try 'tardix --help' for more information.";

struct WindowCommandLine {
  enum class Action {
    kOpenWindow,  // go on: --config-folder is read where the list's place is chosen, Qt's options by Qt
    kHelp,        // print WindowUsageText() and end with 0
    kVersion,     // print WindowVersionLine() and end with 0
    kRefuse,      // print `error` and kWindowHelpHint, end with kCommandLineRefusedStatus
  };
  Action action = Action::kOpenWindow;
  std::string error;  // for kRefuse: one line naming the word, without a newline
};

// Reads argv[1..argc-1] in order: ours (--config-folder, -h/--help,
// --version, each exactly so; "--" ends the options) and the options every
// Qt program takes (-platform NAME, -style=NAME, ...; one or two dashes, as
// Qt reads them), with their values. --help and --version take effect where
// they stand, before any later word is looked at; an earlier mistake is
// still refused. Any other word starting with '-' is an unknown option, any
// other word a stray argument: the window takes no file or command.
WindowCommandLine ReadWindowCommandLine(int argc, const char* const* argv);

// The text --help prints: every line at most 79 columns.
std::string WindowUsageText();

// The line --version prints, as tardix-run prints its own:
// "tardix (Tardix) 1.2.3".
std::string WindowVersionLine(std::string_view version);

}  // namespace tardix
