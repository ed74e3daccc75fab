// Whether the window's "Calibrated Speed" option is on, as kept in the
// window's settings file (settings.ini in the tardix folder of the user's
// configuration folder): read bounded and never blocking, parsed by a pure
// function, written back whole with the file's other lines kept.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_ops.h"
#include "platform/user_folders.h"

namespace tardix {

inline constexpr char kSettingsFileName[] = "settings.ini";

// The settings file's place: <configuration folder>/tardix/settings.ini
// (platform::ConfigFilePlace); nothing, and nothing kept, without a
// configuration folder.
std::optional<platform::ProgramFilePlace> SettingsFilePlace(const platform::UserFolderEnvironment& environment);

// The largest settings file read. The file holds a few short lines; a
// larger one is not ours (or was damaged) and leaves the option off.
inline constexpr off_t kLargestSettingsFile = off_t{64} << 10;

// The option's line in the file: "CalibratedSpeed=true" under "[Options]".
inline constexpr char kOptionsSection[] = "Options";
inline constexpr char kCalibratedSpeedKey[] = "CalibratedSpeed";

// True only for a "CalibratedSpeed" key in the "[Options]" section whose
// value is "true" or "1" (any case, spaces around ignored; the last such
// key counts), the text read as QSettings reads INI text
// (platform::ReadIniGroup, the reader of every settings file). Anything
// else, text that is no INI at all included, is off.
bool ParseCalibratedSpeed(std::string_view bytes);

// `bytes` with the option set to `on`: its key's lines in "[Options]"
// replaced by one, or the key (and the section, when missing) added at the
// end of that section or of the file. Every other line stays as it was.
std::string WithCalibratedSpeed(std::string_view bytes, bool on);

struct LoadedCalibratedSpeed {
  bool on = false;
  // One line for standard error when the file is there but cannot be read
  // (not a regular file, too large, unreadable); the option is off then.
  std::optional<std::string> error;
};

// Reads the option from the file at `path`. No file: off, no error. Any
// thread; never blocks on a FIFO (platform::ReadBoundedFile).
LoadedCalibratedSpeed LoadCalibratedSpeed(const std::string& path, platform::FileOps& ops);

// Writes the option into the file at `path`, creating `folder` (private, as
// the base directory rules ask) when missing and keeping the file's other
// lines. A file that cannot be read is not overwritten. Returns one line for
// standard error on failure. A symbolic link is followed and the file it
// leads to rewritten (platform::RewriteFile).
std::optional<std::string> SaveCalibratedSpeed(const std::string& path, const std::string& folder, bool on,
                                               platform::FileOps& ops);

}  // namespace tardix
