// POSIX implementation of platform/program_starter.h: forking the starter
// and talking to it. The starter's own side is in starter_helper.cpp. Only
// POSIX code lives here.
#include "platform/program_starter.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/capabilities.h"
#include "platform/posix/descriptor_passing.h"
#include "platform/posix/starter_protocol.h"
#include "platform/starting_environment.h"

namespace tardix::platform {
namespace {

namespace protocol = starter_protocol;

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The request packet for `start`; empty when a text holds a NUL, which no
// path or argument can.
std::string RequestPacket(const ProgramStart& start, const std::string& current_directory) {
  std::string packet(1, static_cast<char>((start.lowest_priority ? protocol::kLowestPriority : 0) |
                                          (start.discard_output ? protocol::kDiscardOutput : 0)));
  auto add = [&packet](const std::string& text) {
    if (text.find('\0') != std::string::npos) return false;
    packet += text;
    packet += '\0';
    return true;
  };
  if (!add(current_directory) || !add(start.working_directory)) return {};
  for (const std::string& argument : start.argv) {
    if (!add(argument)) return {};
  }
  return packet;
}

std::atomic<ProgramStarter*> shared_starter{nullptr};

}  // namespace

StarterProcess::~StarterProcess() {
  CloseIfOpen(channel_);
  CloseIfOpen(pidfd_);
}

StarterProcess::StarterProcess(StarterProcess&& other) noexcept
    : pid_(other.pid_), channel_(std::exchange(other.channel_, -1)), pidfd_(std::exchange(other.pidfd_, -1)) {}

StarterProcess& StarterProcess::operator=(StarterProcess&& other) noexcept {
  if (this != &other) {
    CloseIfOpen(channel_);
    CloseIfOpen(pidfd_);
    pid_ = other.pid_;
    channel_ = std::exchange(other.channel_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
  }
  return *this;
}

ExitStatus StarterProcess::Wait() {
  ExitStatus status;
  protocol::EndReply end{};
  int unused = -1;
  if (channel_ >= 0 && ReceivePacket(channel_, &end, sizeof end, unused) == sizeof end) {
    if (end.ending == static_cast<int32_t>(ExitStatus::Ending::Exited)) status = {ExitStatus::Ending::Exited, end.value};
    if (end.ending == static_cast<int32_t>(ExitStatus::Ending::Killed)) status = {ExitStatus::Ending::Killed, end.value};
  } else if (pidfd_ >= 0) {
    // The starter ended first: the process descriptor turns readable when
    // the program ends, whoever reaps it.
    pollfd watched{pidfd_, POLLIN, 0};
    while (poll(&watched, 1, -1) < 0 && errno == EINTR) {
    }
  }
  CloseIfOpen(unused);
  CloseIfOpen(channel_);
  CloseIfOpen(pidfd_);
  return status;
}

std::unique_ptr<ProgramStarter> ProgramStarter::Fork() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
  // Read before the fork, while nothing has changed `environ`.
  std::optional<std::vector<std::string>> starting = StrippedStartingEnvironment();
  std::vector<char*> environment;
  if (starting) environment = EnvironmentPointers(*starting);
  const pid_t parent = getpid();
  const pid_t helper = fork();
  if (helper < 0) {
    const int error = errno;
    close(ends[0]);
    close(ends[1]);
    errno = error;
    return nullptr;
  }
  if (helper == 0) {
    // The starter. It dies with the thread that forked it; if that has
    // already happened, the signal was missed and it leaves now.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != parent) _exit(0);
    // A starter that cannot give its capabilities up starts nothing.
    if (CapabilitiesCallForDropping(CurrentCapabilityOrigin()) && !DropAllCapabilities()) _exit(1);
    // Holding nothing now, it starts programs with the environment our user
    // gave, not what the C library left at a privileged start. The strings
    // live as long as it does: it never returns from here.
    if (starting) environ = environment.data();
    prctl(PR_SET_NAME, "tardix-starter", 0, 0, 0);
    // Nothing but the standard streams and its socket.
    close(ends[0]);
    const int own = ends[1];
    if (own > 3) close_range(3, static_cast<unsigned>(own - 1), 0);
    close_range(static_cast<unsigned>(own + 1), ~0U, 0);
    protocol::ServeStartRequests(own);
  }
  close(ends[1]);
  // The starter says when it is set up, so that nothing of ours runs while
  // it still holds a capability or a descriptor of ours.
  char ready = 0;
  ssize_t received = 0;
  while ((received = recv(ends[0], &ready, 1, 0)) < 0 && errno == EINTR) {
  }
  if (received != 1) {
    close(ends[0]);
    int status = 0;
    waitpid(helper, &status, 0);
    errno = ECHILD;
    return nullptr;
  }
  // Opened while the starter cannot have been reaped yet (only this process
  // reaps it), so the descriptor names the starter and no later process
  // that reuses its pid. Close-on-exec by definition (pidfd_open(2)).
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, helper, 0));
  return std::unique_ptr<ProgramStarter>(new ProgramStarter(helper, ends[0], pidfd));
}

bool ProgramStarter::Reap(bool block) {
  siginfo_t info{};
  const int options = WEXITED | (block ? 0 : WNOHANG);
  for (bool by_descriptor = pidfd_ >= 0;;) {
    const int result = by_descriptor ? waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, options)
                                     : waitid(P_PID, static_cast<id_t>(helper_), &info, options);
    // With WNOHANG, si_pid stays 0 while it runs.
    if (result == 0) return info.si_pid != 0;
    if (errno == EINTR) continue;
    // A kernel before 5.4 waits on no process descriptor: by pid, then.
    if (errno == EINVAL && by_descriptor) {
      by_descriptor = false;
      continue;
    }
    return errno == ECHILD;  // reaped already
  }
}

bool ProgramStarter::ReapWhenItEnds() {
  if (watching_.exchange(true)) return true;
  try {
    watcher_ = std::thread([this] {
      // Signals meant for the process go to its other threads, as before.
      // Neither call can fail with these arguments (a full set; a name of
      // 13 characters, within the 15 allowed), and the name is only for ps.
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      pthread_setname_np(pthread_self(), "tardix-reaper");
      if (Reap(true)) gone_.store(true);
    });
  } catch (const std::system_error&) {
    watching_.store(false);
    return false;
  }
  return true;
}

ProgramStarter::~ProgramStarter() {
  close(socket_);
  // End of file on its socket ends the starter; the watcher then reaps it.
  if (watcher_.joinable()) {
    watcher_.join();
  } else {
    Reap(true);
  }
  if (pidfd_ >= 0) close(pidfd_);
}

StarterResult ProgramStarter::Start(const ProgramStart& start, const std::string& current_directory) {
  if (start.argv.empty() || start.argv.front().empty()) return {std::nullopt, ENOENT, false};
  if (gone_.load()) return {std::nullopt, 0, true};
  const std::string packet = RequestPacket(start, current_directory);
  if (packet.empty()) return {std::nullopt, EINVAL, false};
  if (packet.size() > protocol::kMaxRequest) return {std::nullopt, E2BIG, false};

  int channel[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) return {std::nullopt, errno, false};
  // A starter that has ended must not end us by SIGPIPE: SendPacket sends
  // without it.
  const int sent = SendPacket(socket_, packet.data(), packet.size(), channel[1]);
  close(channel[1]);
  protocol::StartReply reply{};
  int pidfd = -1;
  const ssize_t received = sent == 0 ? ReceivePacket(channel[0], &reply, sizeof reply, pidfd) : -1;
  if (received != sizeof reply) {
    // No answer: the starter has ended (or ends now).
    if (pidfd >= 0) close(pidfd);
    close(channel[0]);
    gone_.store(true);
    if (!watching_.load()) Reap(false);
    return {std::nullopt, 0, true};
  }
  if (reply.error != 0) {
    if (pidfd >= 0) close(pidfd);
    close(channel[0]);
    return {std::nullopt, reply.error, false};
  }
  return {StarterProcess(reply.pid, channel[0], pidfd), 0, false};
}

StarterResult ProgramStarter::StartProcess(const std::string& path, bool lowest_priority) {
  if (path.empty()) return {std::nullopt, ENOENT, false};
  // An absolute path needs no current directory: the program starts in its
  // own folder. So a current directory that was removed (getcwd fails with
  // ENOENT) or cannot be entered stops only the starts that use it.
  std::string current;
  if (path.front() != '/') {
    std::vector<char> buffer(256);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return {std::nullopt, errno, false};
      buffer.resize(buffer.size() * 2);
    }
    current = buffer.data();
  }
  ProgramStart start;
  start.argv = {path};
  start.lowest_priority = lowest_priority;
  if (path.find('/') != std::string::npos) {
    start.working_directory = LaunchDirectory(path, path.front() == '/' ? std::string() : current);
  }
  return Start(start, current);
}

ProgramStarter* SharedProgramStarter() { return shared_starter.load(); }

ProgramStarter* ForkSharedProgramStarter() {
  if (ProgramStarter* existing = shared_starter.load()) return existing;
  // Kept until the process ends, deliberately: the system closes its
  // socket then, which ends the starter.
  ProgramStarter* const starter = ProgramStarter::Fork().release();
  shared_starter.store(starter);
  return starter;
}

}  // namespace tardix::platform
