// POSIX implementation of platform/held_command.h. Only POSIX code lives
// here.
//
// The process is made with fork(2) while the caller still has one thread,
// so the child may do anything before its exec. It waits on a socket pair
// (sent to with MSG_NOSIGNAL: a child that is gone raises no SIGPIPE here)
// for one byte: 'g' (go) or 'n' (go at nice 19). A failed exec writes its errno on
// a second pipe, whose end closes at a successful exec (close-on-exec): the
// caller learns the outcome from one read, as posix_spawn(3) reports it.
#include "platform/held_command.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/capabilities.h"
#include "platform/process.h"
#include "platform/starting_environment.h"

namespace tardix::platform {
namespace {

constexpr char kGo = 'g';
constexpr char kGoAtLowestPriority = 'n';
constexpr int kNotRunStatus = 127;

void CloseIfOpen(int& descriptor) {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

// In the child, after the fork: never returns. `environment` is the one to
// run the command with, or null for this process's own.
[[noreturn]] void RunWhenReleased(std::vector<char*>& argv, char** environment, bool own_group, int go,
                                  int failure) {
  if (own_group) setpgid(0, 0);
  const int policy = sched_getscheduler(0);
  if (policy == SCHED_FIFO || policy == SCHED_RR) {
    sched_param normal{};
    sched_setscheduler(0, SCHED_OTHER, &normal);
  }
  char order = 0;
  ssize_t got = 0;
  while ((got = read(go, &order, 1)) < 0 && errno == EINTR) {
  }
  if (got != 1 || (order != kGo && order != kGoAtLowestPriority)) _exit(kAbandonedCommandStatus);
  if (order == kGoAtLowestPriority) setpriority(PRIO_PROCESS, 0, kLowestNice);
  // A capability given to tardix-run (a file capability, say) is for the
  // load, never for the command: it runs with the rights of its user.
  int error = EPERM;
  if (!CapabilitiesCallForDropping(CurrentCapabilityOrigin()) || DropAllCapabilities()) {
    // Holding nothing now, the command gets the environment our user gave,
    // PATH for its search included, not what the C library left us.
    if (environment != nullptr) environ = environment;
    execvp(argv.front(), argv.data());
    error = errno;
  }
  ssize_t written = 0;
  while ((written = write(failure, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  _exit(kNotRunStatus);
}

}  // namespace

HeldCommand HoldCommand(const std::vector<std::string>& argv, bool own_group) {
  HeldCommand held;
  if (argv.empty() || argv.front().empty()) {
    held.error = ENOENT;
    return held;
  }
  // Made before the fork: the child's execvp needs no allocation of ours.
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  std::optional<std::vector<std::string>> starting = StrippedStartingEnvironment();
  std::vector<char*> environment;
  if (starting) environment = EnvironmentPointers(*starting);

  int go[2] = {-1, -1};
  int failure[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go) != 0 || pipe2(failure, O_CLOEXEC) != 0) {
    held.error = errno;
    for (int& end : go) CloseIfOpen(end);
    for (int& end : failure) CloseIfOpen(end);
    return held;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(go[1]);
    close(failure[0]);
    RunWhenReleased(pointers, starting ? environment.data() : nullptr, own_group, go[0], failure[1]);
  }
  close(go[0]);
  close(failure[1]);
  if (pid < 0) {
    held.error = errno;
    close(go[1]);
    close(failure[0]);
    return held;
  }
  // Both sides set the group, as shells do, so it is set whichever runs
  // first.
  if (own_group) setpgid(pid, pid);
  held.pid = pid;
  held.name = argv.front();
  held.go = go[1];
  held.failure = failure[0];
  return held;
}

int ReleaseCommand(HeldCommand& held, bool lowest_priority) {
  if (held.pid <= 0) return held.error != 0 ? held.error : ENOENT;
  const char order = lowest_priority ? kGoAtLowestPriority : kGo;
  ssize_t written = 0;
  while ((written = send(held.go, &order, 1, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  CloseIfOpen(held.go);
  // A child that ended before it read the order runs nothing; its status
  // says why, and the caller waits for it.
  if (written != 1) {
    CloseIfOpen(held.failure);
    return 0;
  }
  int error = 0;
  ssize_t got = 0;
  while ((got = read(held.failure, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  CloseIfOpen(held.failure);
  if (got != static_cast<ssize_t>(sizeof error)) return 0;
  // execvp reports EACCES when a PATH directory could not be searched,
  // even where the name is nowhere to be found.
  const bool searched = held.name.find('/') == std::string::npos;
  if (error == EACCES && searched && !FoundOnPath(held.name)) return ENOENT;
  return error;
}

void DiscardCommand(HeldCommand& held) {
  CloseIfOpen(held.go);
  CloseIfOpen(held.failure);
  if (held.pid > 0) WaitForProcess(ProcessHandle{held.pid});
  held.pid = 0;
}

}  // namespace tardix::platform
