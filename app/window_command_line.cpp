// Reading the window's command line.
#include "app/window_command_line.h"

#include <algorithm>
#include <iterator>

#include "launchbox/launch_list_place.h"

namespace tardix {
namespace {

// The options Qt takes from every program's command line, without their
// leading dash: QGuiApplication's and QApplication's (their constructors'
// documentation lists them) and those of the X11 platform plugin. Qt reads
// each with one dash or two.
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "style", "stylesheet", "display", "geometry", "title", "icon", "name", "visual",
};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "testability", "nograb", "dograb", "sync"};
// Given as -NAME=VALUE.
constexpr std::string_view kQtOptionsJoined[] = {"style=", "stylesheet=", "qmljsdebugger="};

// Compares whole names, so "styles" does not pass for "style". A template because the tables are
// arrays of different lengths.
template <typename Table>
bool Listed(const Table& table, std::string_view name) {
  return std::find(std::begin(table), std::end(table), name) != std::end(table);
}

// The word without the one or two dashes Qt allows, or empty for a word
// that is not an option.
std::string_view QtName(std::string_view word) {
  // The length test comes first because word[1] is read below. "-platform" and "--platform" both
  // give "platform".
  if (word.size() < 2 || word[0] != '-') return {};
  word.remove_prefix(word[1] == '-' ? 2 : 1);
  return word;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The line is kept without a newline, as the error field requires.
WindowCommandLine Refusal(std::string line) {
  WindowCommandLine refused;
  refused.action = WindowCommandLine::Action::kRefuse;
  refused.error = std::move(line);
  return refused;
}

}  // namespace

// One pass that returns at the first help, version or mistake, so order decides: "--version
// --bogus" gives kVersion, while "--bogus --version" is refused for "--bogus".
WindowCommandLine ReadWindowCommandLine(int argc, const char* const* argv) {
  WindowCommandLine read;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // The empty word is tested before word[0] is read. Once "--" has been seen, even "-h" is a
    // stray argument, and a lone "-" is one anywhere.
    if (options_ended || word.empty() || word[0] != '-' || word == "-") {
      return Refusal("tardix: unexpected argument " + Quoted(word) + ": tardix takes no file or command");
    }
    if (word == "--") {
      // The "--" itself is accepted, so "tardix --" still opens the window.
      options_ended = true;
      continue;
    }
    if (word == "-h" || word == "--help") {
      read.action = WindowCommandLine::Action::kHelp;
      return read;
    }
    if (word == "--version") {
      read.action = WindowCommandLine::Action::kVersion;
      return read;
    }
    // Skipped without leaving a trace in the result.
    if (word == kConfigFolderOption) continue;
    for (const std::string_view own :
         {std::string_view("--help"), std::string_view("--version"), std::string_view(kConfigFolderOption)}) {
      // "--help=x" is caught here and told that the option takes no argument; "--helpful" has no
      // '=' after the name and goes on to be refused as unknown. The size test keeps
      // word[own.size()] within the word.
      if (word.size() > own.size() && word.substr(0, own.size()) == own && word[own.size()] == '=') {
        return Refusal("tardix: option " + Quoted(word) + " takes no argument");
      }
    }
    // Never empty here: words without a dash, a lone "-" and "--" were all dealt with above.
    const std::string_view name = QtName(word);
    if (Listed(kQtFlags, name)) continue;
    // A prefix match: "-style=fusion" passes because its name begins with "style=", while "-style
    // fusion" falls through to the table of options with a separate value.
    if (std::any_of(std::begin(kQtOptionsJoined), std::end(kQtOptionsJoined),
                    [name](std::string_view joined) { return name.substr(0, joined.size()) == joined; })) {
      continue;
    }
    if (Listed(kQtOptionsWithValue, name)) {
      // The value must be a word of its own, so "-platform" as the last word is refused.
      if (i + 1 >= argc) return Refusal("tardix: option " + Quoted(word) + " requires an argument");
      // In "-title --help" the second word is the title, and no help is shown.
      ++i;  // its value, whatever it looks like, as Qt takes it
      continue;
    }
    // A joined value for an option outside kQtOptionsJoined also ends here, such as
    // "-platform=NAME".
    return Refusal("tardix: unknown option " + Quoted(word));
  }
  // Reached when there were no words or all were accepted; the action is still the default,
  // kOpenWindow.
  return read;
}

// The adjacent literals form one string that ends with its own newline.
std::string WindowUsageText() {
  return "Usage: tardix [--config-folder] [QT-OPTION...]\n"
         "       tardix -h | --help | --version\n"
         "\n"
         "Opens the Tardix window, which slows the whole machine down: load threads\n"
         "at raised priority burn a chosen share of every processor's time, the\n"
         "slow-down factor from 0 to 98. One Tardix runs per desktop session: a\n"
         "later start brings the running window to the front and ends.\n"
         "\n"
         "      --config-folder  keep the launch list, tardix.ini, in\n"
         "                       $XDG_CONFIG_HOME/tardix (~/.config/tardix), as the\n"
         "                       desktop's menu does; without it, in the current folder\n"
         "  -h, --help           show this help and exit\n"
         "      --version        show the version and exit\n"
         "\n"
         "Qt's options for every program are taken too: -platform NAME, -style NAME,\n"
         "-display DISPLAY, -reverse and the others Qt documents.\n"
         "\n"
         "Exit status: 0 when the window was closed, or a Tardix already running\n"
         "raised its window, or after --help or --version; 1 when there is no\n"
         "desktop to open the window on, for an unknown option or argument, and for\n"
         "the other failures tardix(1) lists; 2 when a Tardix already running did not\n"
         "raise its window.\n"
         "\n"
         "For a command run on a slowed machine from a terminal, see tardix-run.\n";
}

// Unlike the usage text, this has no newline at its end.
std::string WindowVersionLine(std::string_view version) { return "tardix (Tardix) " + std::string(version); }

}  // namespace tardix
