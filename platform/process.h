// Starting a program as a new process and waiting for its end, in a safe
// form: the named file itself with exactly the given arguments, no shell,
// nothing inherited that the started program could misuse.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tardix::platform {

// The lowest priority of normal scheduling (setpriority(2)): where the
// programs slowed down start when the load runs at normal scheduling.
inline constexpr int kLowestNice = 19;


// A started process that has not been waited for yet. The owner must hand
// it to WaitForProcess, which reaps it; a handle that is dropped leaves a
// zombie until this process ends.
struct ProcessHandle {
  pid_t pid = 0;
};

// What StartProgram runs and how.
struct ProgramStart {
  // argv[0] names the program and is passed on as its argv[0]. A name with
  // a '/' names the file; a relative one is taken relative to this
  // process's current directory, whatever `working_directory` says. A name
  // without '/' is searched in PATH as the shell's command search does
  // (execvp(3)). Nothing is split, quoted or expanded.
  std::vector<std::string> argv;
  // The directory the program starts in; empty: this process's current one.
  std::string working_directory;
  // Starts the program at nice 19, the lowest priority of normal
  // scheduling (setpriority(2)), instead of nice 0.
  bool lowest_priority = false;
  // Standard output and error go to /dev/null instead of ours.
  bool discard_output = false;
  // The program keeps the calling thread's scheduling policy and priority
  // instead of starting at normal scheduling: for a caller that still runs
  // as its user started it (platform/program_starter.h).
  bool keep_scheduling = false;
};

// The result of StartProgram: the process, or the error number (errno(3))
// of what went wrong when there is none. ENOENT means the program was not
// found (a missing file, or a name found nowhere in PATH, even when a PATH
// directory could not be searched); other numbers
// mean it was found but could not be run (EACCES, ENOEXEC, EISDIR...) or no
// process could be created.
struct StartedProgram {
  std::optional<ProcessHandle> process;
  int error = 0;
};

// Starts the program described by `start`. The child inherits standard
// input, output and error and no other descriptor, starts with an empty
// signal mask, default handlers for the signals this program handles
// itself, normal scheduling (SCHED_OTHER, whatever the calling thread runs
// at) and this process's environment; ignored signals stay ignored, as
// exec(3) leaves them. Returns once the program has been loaded into the
// new process (glibc's posix_spawn reports exec failures to the caller).
// Any thread may call it.
StartedProgram StartProgram(const ProgramStart& start);

// StartProcess: the launcher's start, the program named by `path` with
// `path` as its one argument (argv = {path}).
// - A path with a '/' names the file, relative ones taken from this
//   process's current directory; the child starts in the path's directory
//   part (LaunchDirectory).
// - A path without '/' is searched in PATH, and the child starts in this
//   process's current directory.
// - `lowest_priority`: at nice 19, as ProgramStart::lowest_priority.
// Otherwise as StartProgram. None when no process could be created or the
// file could not be run; the launch goes on without a process.
std::optional<ProcessHandle> StartProcess(const std::string& path, bool lowest_priority = false);

// Whether some PATH directory holds a file called `name` (no '/'), as the
// shell's command search sees it: a directory it may not search hides
// nothing from it, it just finds nothing there.
bool FoundOnPath(const std::string& name);

// How a waited-for process ended.
struct ExitStatus {
  enum class Ending {
    Exited,   // `value` is its exit code, 0..255
    Killed,   // `value` is the number of the signal that ended it
    Unknown,  // the system reported no status (reaped elsewhere)
  };
  Ending ending = Ending::Unknown;
  int value = 0;
};

// WaitForProcess: blocks until the process has ended, reaps it, so it
// leaves no zombie, and returns how it ended. A wait the system refuses (the child was reaped
// elsewhere, ECHILD) counts as the end, with an unknown status: the
// caller's next steps always follow. Interrupted waits are resumed. Any
// thread may call it.
ExitStatus WaitForProcess(ProcessHandle handle);

// Reaps the process if it has ended, without blocking: its status then, none
// while it still runs. A process reaped elsewhere counts as ended, with an
// unknown status.
std::optional<ExitStatus> ProcessEnded(ProcessHandle handle);

// A change in a child's state, as waitpid(2) reports it with WUNTRACED and
// WCONTINUED.
struct ProcessChange {
  enum class Kind {
    Ended,      // `ended` says how; the process has been reaped
    Stopped,    // by `stop_signal` (SIGTSTP, SIGSTOP...)
    Continued,  // by SIGCONT
  };
  Kind kind = Kind::Ended;
  ExitStatus ended;
  int stop_signal = 0;
};

// The process's next change of state, without blocking: none while nothing
// changed. A process reaped elsewhere counts as ended, with an unknown
// status.
std::optional<ProcessChange> NextProcessChange(ProcessHandle handle);

// The working directory StartProcess gives a program with a '/' in its
// path: the absolute form of everything up to and including the last '/'.
// `current_directory` is the directory relative paths are taken from.
// Empty for a path without '/'.
std::string LaunchDirectory(const std::string& path, const std::string& current_directory);

}  // namespace tardix::platform
