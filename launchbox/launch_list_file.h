// Loading and saving the launch list file "tardix.ini". The name has no
// folder, so the file lives in the process's current directory.
#pragma once

#include <optional>
#include <string>

#include "launchbox/file_ops.h"
#include "launchbox/launch_list.h"

namespace tardix {

inline constexpr char kLaunchListFileName[] = "tardix.ini";

// A failure's message, for the error box (which adds the full stop).
std::string CannotOpenFileMessage(const std::string& file_name);    // "Cannot open file %s"
std::string CannotCreateFileMessage(const std::string& file_name);  // "Cannot create file %s"
inline constexpr char kStreamWriteErrorMessage[] = "Stream write error";

struct LoadedLaunchList {
  LaunchList list;                   // empty when there is no file or an error
  std::optional<std::string> error;  // the message when the file was not read
};

// No file of that name, or a folder of that name: an empty list, no error.
// A file that cannot be opened or read: an empty list and "Cannot open file".
LoadedLaunchList LoadLaunchList(const std::string& file_name = kLaunchListFileName,
                                FileOps& ops = SystemFileOps());

// Writes the whole list (see FormatLaunchList). Returns the error message, or
// nothing on success.
//
// A failure never leaves the old file half-written where that can be helped:
// a regular file with one link, or a file not there yet, is written under a
// new name beside it, flushed to disk and renamed over the old one, which
// keeps its permission bits and, where the system allows, its owner. A file
// we may not write gives "Cannot create file" and is left alone (rename alone
// would replace even a read-only file). A symbolic link, a file with other
// hard links, a file whose owner the new one cannot take, or a folder that
// takes no new file is written in place, as an ordinary rewrite would.
// Messages: "Cannot create file" when the file cannot be opened for writing
// or put in place; "Stream write error" when writing or flushing fails.
std::optional<std::string> SaveLaunchList(const LaunchList& list,
                                          const std::string& file_name = kLaunchListFileName,
                                          FileOps& ops = SystemFileOps());

}  // namespace tardix
