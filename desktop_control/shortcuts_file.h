// Reading and saving the global shortcuts' settings file "shortcuts.ini":
// a "[Shortcuts]" group with StartStop, FactorUp and FactorDown, in the INI
// form QSettings writes (platform/ini_text.h). The file is read bounded and
// without blocking, whatever the path names, and rewritten safely.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_control/shortcut_bindings.h"
#include "platform/file_ops.h"
#include "platform/user_folders.h"

namespace tardix {

inline constexpr char kShortcutsFileName[] = "shortcuts.ini";
inline constexpr char kShortcutsGroup[] = "Shortcuts";

// The file's place: <configuration folder>/tardix/shortcuts.ini
// (platform::ConfigFilePlace), beside tardix.ini and settings.ini; nothing
// without a configuration folder.
std::optional<platform::ProgramFilePlace> ShortcutsFilePlace(const platform::UserFolderEnvironment& environment);

// The largest settings file read. Tardix writes three short lines (under
// 100 bytes); 64 KiB leaves room for any comments a user adds by hand, yet
// a file put there by mistake (a log, a disk image, millions of keys) costs
// nothing: it is refused before a byte is read.
inline constexpr off_t kLargestShortcutsFile = off_t{64} << 10;

struct ShortcutsFile {
  // One binding per action, in the defaults' order; a combination given
  // twice is off after its first.
  std::vector<ShortcutBinding> bindings;
  // What went wrong, each naming the file, for ShortcutProblemsLine.
  std::vector<std::string> problems;
};

// The bindings the text of a settings file gives (BindingFromSetting for
// each key of the group), and their problems, each ending " in `path`".
// Pure.
ShortcutsFile ShortcutsFromText(std::string_view text, const std::string& path);

// Reads the file at `path`. No file: the defaults, no problem. A file that
// cannot be read (a FIFO or a device, or a link to one; larger than
// kLargestShortcutsFile; no read permission, or a closed folder on the
// way), a folder, or a file holding a NUL byte (no text): the defaults, and
// one problem saying so. Never
// blocks; reads at most kLargestShortcutsFile bytes. Any thread.
ShortcutsFile ReadShortcutsFile(const std::string& path, platform::FileOps& ops);

// Writes `bindings` into the file at `path` (a link is followed), keeping
// every other line of it, and makes its folder (mode 0700) when missing.
// A file that ReadShortcutsFile could not read is left alone: its bytes
// might be the user's. Returns why it failed ("the file there cannot be
// read", ...), or nothing. See platform::RewriteFile for what a failure
// leaves. GUI thread or any single thread.
std::optional<std::string> SaveShortcutsFile(const std::string& path, const std::vector<ShortcutBinding>& bindings,
                                             platform::FileOps& ops);

}  // namespace tardix
