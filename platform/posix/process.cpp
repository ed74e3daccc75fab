// POSIX implementation of platform/process.h. Only POSIX code lives here.
//
// posix_spawn(3) is used rather than fork: glibc creates the child with
// CLONE_VM | CLONE_VFORK, so nothing of this multi-threaded process runs in
// the child but the spawn helper, and an exec failure comes back as the
// call's result. The file actions and attributes below are applied in the
// child between its creation and the exec.
#include "platform/process.h"

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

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
  bool Configure(const std::string& directory) {
    if (!ok_) return false;
    // Only the standard descriptors reach the program; every descriptor of
    // ours from 3 up is closed in the child, close-on-exec or not.
    if (posix_spawn_file_actions_addclosefrom_np(&actions_, 3) != 0) return false;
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
    const short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSCHEDULER;
    return posix_spawnattr_setsigmask(&attributes_, &empty) == 0 &&
           posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
           posix_spawnattr_setschedpolicy(&attributes_, SCHED_OTHER) == 0 &&
           posix_spawnattr_setschedparam(&attributes_, &normal) == 0 &&
           posix_spawnattr_setflags(&attributes_, flags) == 0;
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

}  // namespace

std::string LaunchDirectory(const std::string& path, const std::string& current_directory) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  std::string directory = path.substr(0, slash + 1);
  if (directory.front() == '/') return directory;
  std::string base = current_directory;
  if (base.empty() || base.back() != '/') base += '/';
  return base + directory;
}

std::optional<ProcessHandle> StartProcess(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  const bool searched = path.find('/') == std::string::npos;

  std::string program = path;
  std::string directory;
  if (!searched) {
    std::string current;
    if (path.front() != '/') {
      const std::optional<std::string> cwd = CurrentDirectory();
      if (!cwd) return std::nullopt;
      current = *cwd;
      // The child changes directory before the exec, so a relative name
      // must be resolved against ours first.
      program = (current.back() == '/' ? current : current + '/') + path;
    }
    directory = LaunchDirectory(path, current);
  }

  SpawnSettings settings;
  if (!settings.Configure(directory)) return std::nullopt;

  std::string argument = path;
  char* const argv[] = {argument.data(), nullptr};
  pid_t pid = 0;
  const int error = searched ? posix_spawnp(&pid, program.c_str(), settings.actions(), settings.attributes(), argv, environ)
                             : posix_spawn(&pid, program.c_str(), settings.actions(), settings.attributes(), argv, environ);
  if (error != 0) return std::nullopt;
  return ProcessHandle{pid};
}

void WaitForProcess(ProcessHandle handle) {
  if (handle.pid <= 0) return;
  int status = 0;
  while (waitpid(handle.pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace tardix::platform
