// POSIX implementation of platform/process.h. Only POSIX code lives here.
//
// posix_spawn(3) is used rather than fork: glibc creates the child with
// CLONE_VM | CLONE_VFORK, so nothing of this multi-threaded process runs in
// the child but the spawn helper, and an exec failure comes back as the
// call's result. The file actions and attributes below are applied in the
// child between its creation and the exec.
//
// The spawn attributes have no nice value. A child inherits the nice value
// of the thread that creates it (on Linux it belongs to each thread,
// setpriority(2), "BUGS"), so a start at the lowest priority is made from
// a short-lived thread that has lowered its own first: the program is
// never seen running at a higher one.
#include "platform/process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/path_parts.h"
#include "platform/posix/wait_status.h"
#include "platform/reserved_signals.h"

extern char** environ;

namespace tardix::platform {
namespace {

// The signals this program installs handlers for (platform/posix/
// suspendable_thread.cpp). exec(3) resets handled signals to the default
// anyway; naming them makes the child's state independent of that rule.
int UsedSignals(int index) { return ReservedSignal(index); }
constexpr int kUsedSignalCount = kReservedSignalCount;

std::optional<std::string> CurrentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

// Owns the spawn settings so that every exit path destroys them.
class SpawnSettings {
 public:
  SpawnSettings() {
    ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    if (!ok_) return;
    actions_ready_ = true;
    ok_ = posix_spawnattr_init(&attributes_) == 0;
    attributes_ready_ = ok_;
  }
  ~SpawnSettings() {
    if (attributes_ready_) posix_spawnattr_destroy(&attributes_);
    if (actions_ready_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // Applies the child's start-up state; false when any setting failed.
  bool Configure(const std::string& directory, bool discard_output, bool keep_scheduling) {
    if (!ok_) return false;
    // Only the standard descriptors reach the program; every descriptor of
    // ours from 3 up is closed in the child, close-on-exec or not.
    if (posix_spawn_file_actions_addclosefrom_np(&actions_, 3) != 0) return false;
    if (discard_output) {
      if (posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) != 0) return false;
      if (posix_spawn_file_actions_adddup2(&actions_, 1, 2) != 0) return false;
    }
    if (!directory.empty() && posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str()) != 0) return false;

    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int i = 0; i < kUsedSignalCount; ++i) sigaddset(&defaults, UsedSignals(i));
    // A new process must not inherit realtime scheduling from a realtime
    // creator: it would outrank the load it is meant to run under.
    sched_param normal{};
    normal.sched_priority = 0;
    const short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (keep_scheduling) {
      return posix_spawnattr_setsigmask(&attributes_, &empty) == 0 &&
             posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
             posix_spawnattr_setflags(&attributes_, flags) == 0;
    }
    return posix_spawnattr_setsigmask(&attributes_, &empty) == 0 &&
           posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
           posix_spawnattr_setschedpolicy(&attributes_, SCHED_OTHER) == 0 &&
           posix_spawnattr_setschedparam(&attributes_, &normal) == 0 &&
           posix_spawnattr_setflags(&attributes_, flags | POSIX_SPAWN_SETSCHEDULER) == 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
  bool actions_ready_ = false;
  bool attributes_ready_ = false;
};

// Spawns with the settings made; the error number, 0 on success.
int Spawn(const std::string& program, bool searched, const SpawnSettings& settings, std::vector<char*>& argv,
          pid_t& pid) {
  return searched ? posix_spawnp(&pid, program.c_str(), settings.actions(), settings.attributes(), argv.data(), environ)
                  : posix_spawn(&pid, program.c_str(), settings.actions(), settings.attributes(), argv.data(), environ);
}

int SpawnAtLowestPriority(const std::string& program, bool searched, const SpawnSettings& settings,
                          std::vector<char*>& argv, pid_t& pid) {
  int error = 0;
  try {
    std::thread starter([&] {
      // Raising one's own nice value needs no privilege. The thread id
      // names this thread alone, not the whole process.
      if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowestNice) != 0) {
        error = errno;
        return;
      }
      error = Spawn(program, searched, settings, argv, pid);
    });
    starter.join();
  } catch (const std::system_error&) {
    return EAGAIN;
  }
  return error;
}

}  // namespace

std::optional<ProcessChange> NextProcessChange(ProcessHandle handle) {
  ProcessChange change;
  if (handle.pid <= 0) return change;
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = waitpid(handle.pid, &status, WNOHANG | WUNTRACED | WCONTINUED)) < 0 && errno == EINTR) {
  }
  if (reaped == 0) return std::nullopt;
  if (reaped != handle.pid) return change;
  if (WIFSTOPPED(status)) {
    change.kind = ProcessChange::Kind::Stopped;
    change.stop_signal = WSTOPSIG(status);
  } else if (WIFCONTINUED(status)) {
    change.kind = ProcessChange::Kind::Continued;
  } else {
    change.ended = ExitStatusFromWaitStatus(status);
  }
  return change;
}

std::string LaunchDirectory(const std::string& path, const std::string& current_directory) {
  const std::string directory(SplitAtLastSlash(path).folder);
  if (directory.empty() || directory.front() == '/') return directory;
  std::string base = current_directory;
  if (base.empty() || base.back() != '/') base += '/';
  return base + directory;
}

// The search (execvp(3)) reports EACCES for a directory it could not
// search even when the name is nowhere to be found; this tells the two
// apart.
bool FoundOnPath(const std::string& name) {
  const char* variable = getenv("PATH");
  // glibc's default when PATH is unset (execvp(3)).
  const std::string list = variable != nullptr ? variable : "/bin:/usr/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find(':', start);
    const std::string directory = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty entry stands for the current directory.
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    struct stat status {};
    if (stat(candidate.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

StartedProgram StartProgram(const ProgramStart& start) {
  if (start.argv.empty() || start.argv.front().empty()) return {std::nullopt, ENOENT};
  for (const std::string& argument : start.argv) {
    if (argument.find('\0') != std::string::npos) return {std::nullopt, EINVAL};
  }
  if (start.working_directory.find('\0') != std::string::npos) return {std::nullopt, EINVAL};

  const std::string& name = start.argv.front();
  const bool searched = name.find('/') == std::string::npos;
  std::string program = name;
  if (!searched && name.front() != '/' && !start.working_directory.empty()) {
    // The child changes directory before the exec, so a relative name
    // must be resolved against ours first.
    const std::optional<std::string> cwd = CurrentDirectory();
    if (!cwd) return {std::nullopt, errno};
    program = (cwd->back() == '/' ? *cwd : *cwd + '/') + name;
  }

  SpawnSettings settings;
  if (!settings.Configure(start.working_directory, start.discard_output, start.keep_scheduling)) return {std::nullopt, EINVAL};

  // posix_spawn takes char* const[]; it does not write through them.
  std::vector<std::string> arguments = start.argv;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int error = start.lowest_priority ? SpawnAtLowestPriority(program, searched, settings, argv, pid)
                                          : Spawn(program, searched, settings, argv, pid);
  if (error == EACCES && searched && !FoundOnPath(name)) return {std::nullopt, ENOENT};
  if (error != 0) return {std::nullopt, error};
  return {ProcessHandle{pid}, 0};
}

std::optional<ProcessHandle> StartProcess(const std::string& path, bool lowest_priority) {
  if (path.empty()) return std::nullopt;
  ProgramStart start;
  start.argv = {path};
  start.lowest_priority = lowest_priority;
  if (path.find('/') != std::string::npos) {
    std::string current;
    if (path.front() != '/') {
      const std::optional<std::string> cwd = CurrentDirectory();
      if (!cwd) return std::nullopt;
      current = *cwd;
    }
    start.working_directory = LaunchDirectory(path, current);
  }
  return StartProgram(start).process;
}

ExitStatus WaitForProcess(ProcessHandle handle) {
  if (handle.pid <= 0) return {};
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = waitpid(handle.pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (reaped != handle.pid) return {};
  return ExitStatusFromWaitStatus(status);
}

std::optional<ExitStatus> ProcessEnded(ProcessHandle handle) {
  if (handle.pid <= 0) return ExitStatus{};
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = waitpid(handle.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (reaped == 0) return std::nullopt;
  if (reaped != handle.pid) return ExitStatus{};
  return ExitStatusFromWaitStatus(status);
}

}  // namespace tardix::platform
