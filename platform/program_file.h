// A process's program file as the kernel shows it under /proc/PID/exe: its
// path and which file it is. The kernel lets a process of the same user
// read it (proc(5)).
#pragma once

#include <cstdint>
#include <string>

namespace tardix::platform {

struct ProgramFile {
  bool readable = false;
  std::string path;   // the link's text; the kernel appends " (deleted)" to a removed file
  uint64_t device = 0;
  uint64_t inode = 0;
  std::string error;  // why it could not be read, when not readable
  // The file's links: 0 once it was removed (or replaced) on disk. A path
  // ending in " (deleted)" alone does not say so: a file may be named so.
  uint64_t links = 1;
};

// The program file of the process behind `exe_link` ("/proc/self/exe",
// "/proc/1234/exe"). Any thread may call it.
ProgramFile ProgramFileOf(const std::string& exe_link);

}  // namespace tardix::platform
