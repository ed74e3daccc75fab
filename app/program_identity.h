// Whether another process runs the same program file as this one: how a
// start tells a running Tardix from another program that holds the
// session's name. Read from /proc/PID/exe, which the kernel lets a process
// of the same user read (proc(5)); Tardix keeps itself readable there
// after dropping capabilities.
#pragma once

#include <string>
#include <sys/types.h>

namespace tardix {

struct ProgramFile {
  bool readable = false;
  std::string path;   // the link's text; the kernel appends " (deleted)" to a removed file
  dev_t device = 0;
  ino_t inode = 0;
  std::string error;  // why it could not be read, when not readable
  // The file's links: 0 once it was removed (or replaced) on disk. A path
  // ending in " (deleted)" alone does not say so: a file may be named so.
  nlink_t links = 1;
};

// The program file of the process behind `exe_link` ("/proc/self/exe",
// "/proc/1234/exe"). Any thread may call it.
ProgramFile ProgramFileOf(const std::string& exe_link);

// The same program: the same file (device and inode), or, where the
// other's file was replaced on disk since it started (a package upgrade
// under a running Tardix: its file has no links left), the path ours has.
// Another build of Tardix in another place does not count, nor a file that
// only has a name ending in " (deleted)": only a copy of this program
// answers as this one does.
bool SameProgramFile(const ProgramFile& ours, const ProgramFile& theirs);

}  // namespace tardix
