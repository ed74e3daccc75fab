// Starting a program as a new process and waiting for its end, in the safe
// form the launch needs: the named file itself, no shell, nothing inherited
// that the launched program could misuse.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace tardix::platform {

// A started process that has not been waited for yet. The owner must hand
// it to WaitForProcess, which reaps it; a handle that is dropped leaves a
// zombie until this process ends.
struct ProcessHandle {
  pid_t pid = 0;
};

// Starts the program named by `path` with `path` as its one argument
// (argv = {path}): no shell runs, nothing in the text is split or expanded.
// - A path with a '/' names the file. A relative one is taken relative to
//   this process's current directory (made absolute first); the child
//   starts in the path's directory part, up to and including its last '/'.
// - A path without '/' is searched in PATH as the shell's command search
//   does (execvp(3)), and the child starts in this process's current
//   directory.
// The child inherits standard input, output and error and no other
// descriptor, starts with an empty signal mask, default handlers for the
// signals this program handles itself, normal scheduling (SCHED_OTHER,
// whatever the calling thread runs at), and this process's environment.
// Returns once the program has been loaded into the new process (glibc's
// posix_spawn reports exec failures to the caller), or none when no process
// could be created or the file could not be run (missing, not executable,
// directory refused). The failure is not reported further: the launch goes
// on without a process. Any thread may call it.
std::optional<ProcessHandle> StartProcess(const std::string& path);

// Blocks until the process has ended and reaps it, so it leaves no zombie.
// A wait the system refuses (the child was reaped elsewhere, ECHILD) counts
// as the end: the caller's next steps always follow. Interrupted waits are
// resumed. Any thread may call it.
void WaitForProcess(ProcessHandle handle);

// The working directory StartProcess gives a program with a '/' in its
// path: the absolute form of everything up to and including the last '/'.
// `current_directory` is the directory relative paths are taken from.
// Empty for a path without '/'.
std::string LaunchDirectory(const std::string& path, const std::string& current_directory);

}  // namespace tardix::platform
