// Whether another process runs the same program file as this one: how a
// start tells a running Tardix from another program that holds the
// session's name. Read from /proc/PID/exe (platform::ProgramFileOf), which
// the kernel lets a process of the same user read (proc(5)); Tardix keeps
// itself readable there after dropping capabilities.
#pragma once

#include <string>

#include "platform/program_file.h"

namespace tardix {

// A process's program file (platform/program_file.h).
using platform::ProgramFile;
using platform::ProgramFileOf;

// The same program: the same file (device and inode), or, where the
// other's file was replaced on disk since it started (a package upgrade
// under a running Tardix: its file has no links left), the path ours has.
// Another build of Tardix in another place does not count, nor a file that
// only has a name ending in " (deleted)": only a copy of this program
// answers as this one does.
bool SameProgramFile(const ProgramFile& ours, const ProgramFile& theirs);

}  // namespace tardix
