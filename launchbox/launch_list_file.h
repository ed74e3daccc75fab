// Loading and saving the launch list file "tardix.ini". By default the name
// has no folder, so the file lives in the process's current directory;
// launchbox/launch_list_place.h chooses another place.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "launchbox/launch_list.h"
#include "platform/file_ops.h"

namespace tardix {

inline constexpr char kLaunchListFileName[] = "tardix.ini";

// The largest file LoadLaunchList reads. Real lists are kilobytes; 32 MiB
// holds 100,000 entries of over 300 bytes each, or a 10 MB name, yet keeps
// a file put there by mistake (a log, a disk image) from being read whole:
// the bytes are held several times over while they become list entries and
// list box items.
inline constexpr off_t kLargestLaunchListFile = off_t{32} << 20;

// A failure's message, for the error box (which adds the full stop).
std::string CannotOpenFileMessage(const std::string& file_name);    // "Cannot open file %s"
std::string CannotCreateFileMessage(const std::string& file_name);  // "Cannot create file %s"
inline constexpr char kStreamWriteErrorMessage[] = "Stream write error";
// "Cannot store a name or path holding a line break in file %s": the file
// keeps one field a line, so a CR or LF in one would split it.
std::string CannotStoreLineBreakMessage(const std::string& file_name);

struct LoadedLaunchList {
  LaunchList list;                   // empty when there is no file or an error
  std::optional<std::string> error;  // the message when the file was not read
};

// LoadLaunchList: reads the launch list at start-up.
// No file of that name, or a folder of that name: an empty list, no error.
// "Cannot open file", with an empty list, for a file that cannot be opened or
// read, for anything but a regular file (a FIFO, a device, a socket; a link
// to one alike) and for a file larger than kLargestLaunchListFile. Opens
// without blocking and reads no more than that bound, whatever the file is
// or becomes meanwhile.
LoadedLaunchList LoadLaunchList(const std::string& file_name = kLaunchListFileName,
                                platform::FileOps& ops = platform::SystemFileOps());
// The same for the file at `path`, named `shown_name` in the message (the
// window names the file "tardix.ini" wherever it is kept).
LoadedLaunchList LoadLaunchListFrom(const std::string& path, const std::string& shown_name,
                                    platform::FileOps& ops = platform::SystemFileOps());

// SaveLaunchList: writes the whole list (see FormatLaunchList), at every OK
// of the properties dialog. Returns the error message, or nothing on success.
//
// A symbolic link is followed and the file it leads to is rewritten, beside
// itself; the link stays. How the file is rewritten, and what a failure or
// a kill leaves of it, is platform::RewriteFile's. Messages:
// - "Cannot create file" when the file may not or cannot be written (no
//   write bit, for root too; not a regular file; a link that leads nowhere
//   readable) and nothing was changed;
// - "Stream write error" when writing or flushing fails;
// - the line break message, writing nothing, when a field of the list
//   holds a CR or LF.
std::optional<std::string> SaveLaunchList(const LaunchList& list,
                                          const std::string& file_name = kLaunchListFileName,
                                          platform::FileOps& ops = platform::SystemFileOps());
// The same for the file at `path`, named `shown_name` in the messages.
std::optional<std::string> SaveLaunchListTo(const LaunchList& list, const std::string& path,
                                            const std::string& shown_name, platform::FileOps& ops = platform::SystemFileOps());

}  // namespace tardix
