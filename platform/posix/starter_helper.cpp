// The program starter's own process: it takes start requests from its
// socket, starts each program with StartProgram, and reports every end it
// reaps to the socket pair of that start. Only POSIX code lives here.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/posix/descriptor_passing.h"
#include "platform/posix/starter_protocol.h"
#include "platform/posix/wait_status.h"
#include "platform/process.h"

namespace tardix::platform::starter_protocol {
namespace {

struct Request {
  ProgramStart start;
  std::string current_directory;
};

// Splits a request packet; false when it is malformed.
bool Parse(const char* data, std::size_t size, Request& request) {
  if (size < 1 || data[size - 1] != '\0') return false;
  const auto flags = static_cast<uint8_t>(data[0]);
  request.start.lowest_priority = (flags & kLowestPriority) != 0;
  request.start.discard_output = (flags & kDiscardOutput) != 0;
  std::vector<std::string> fields;
  for (std::size_t at = 1; at < size;) {
    const std::size_t length = std::strlen(data + at);
    fields.emplace_back(data + at, length);
    at += length + 1;
  }
  if (fields.size() < 3) return false;
  request.current_directory = fields[0];
  request.start.working_directory = fields[1];
  request.start.argv.assign(fields.begin() + 2, fields.end());
  return true;
}

class Starter {
 public:
  explicit Starter(int socket) : socket_(socket) {}

  // Takes one request; false on end of file or a broken socket.
  bool TakeRequest() {
    std::vector<char> buffer(kMaxRequest);
    int channel = -1;
    bool truncated = false;
    const ssize_t size = ReceivePacket(socket_, buffer.data(), buffer.size(), channel, &truncated);
    if (size < 0) return errno == EAGAIN;
    if (size == 0) return false;
    if (channel < 0) return true;  // nowhere to answer
    Request request;
    if (truncated) {
      Answer(channel, E2BIG);
    } else if (!Parse(buffer.data(), static_cast<std::size_t>(size), request)) {
      Answer(channel, EINVAL);
    } else {
      StartFor(channel, request);
    }
    return true;
  }

  // Reports every child that has ended to its start's channel.
  void ReapEnded() {
    for (;;) {
      int status = 0;
      const pid_t pid = waitpid(-1, &status, WNOHANG);
      if (pid <= 0) return;
      const auto found = channels_.find(pid);
      if (found == channels_.end()) continue;
      const ExitStatus ended = ExitStatusFromWaitStatus(status);
      const EndReply end{static_cast<int32_t>(ended.ending), ended.value};
      SendPacket(found->second, &end, sizeof end, -1);
      close(found->second);
      channels_.erase(found);
    }
  }

 private:
  void Answer(int channel, int error) {
    const StartReply reply{error, 0};
    SendPacket(channel, &reply, sizeof reply, -1);
    close(channel);
  }

  void StartFor(int channel, Request& request) {
    // Relative names and an empty working directory mean the caller's
    // directory, which the request names. The starter enters it only for a
    // relative name; the program enters its working directory itself, so a
    // missing one, or one that cannot be entered, fails that start with the
    // error of its chdir. A request that needs no current directory (an
    // absolute name with its own working directory) names none.
    const std::string& name = request.start.argv.front();
    if (!name.empty() && name.find('/') != std::string::npos && name.front() != '/' &&
        chdir(request.current_directory.c_str()) != 0) {
      Answer(channel, errno);
      return;
    }
    if (request.start.working_directory.empty()) {
      if (request.current_directory.empty()) {
        Answer(channel, ENOENT);
        return;
      }
      request.start.working_directory = request.current_directory;
    }
    // The starter's own scheduling is the one its user started the program
    // with; the started program keeps it.
    request.start.keep_scheduling = true;
    const StartedProgram started = StartProgram(request.start);
    if (!started.process) {
      Answer(channel, started.error != 0 ? started.error : ECHILD);
      return;
    }
    const pid_t pid = started.process->pid;
    // Not reaped before the loop's next turn, so the descriptor names this
    // very process.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const StartReply reply{0, pid};
    SendPacket(channel, &reply, sizeof reply, pidfd);
    if (pidfd >= 0) close(pidfd);
    channels_[pid] = channel;
  }

  int socket_;
  std::map<pid_t, int> channels_;
};

}  // namespace

void ServeStartRequests(int socket) {
  // The desktop's start-up notification id and activation token name this
  // program's own start; the startup-notification and xdg-activation
  // protocols have the started program take them out of its environment,
  // which the toolkit does after this fork, so that children do not
  // inherit them. The started programs must not inherit them from here
  // either.
  unsetenv("DESKTOP_STARTUP_ID");
  unsetenv("XDG_ACTIVATION_TOKEN");
  // Ends are taken from a signal descriptor; the started programs get an
  // empty signal mask from StartProgram.
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child, nullptr);
  const int ended = signalfd(-1, &child, SFD_CLOEXEC | SFD_NONBLOCK);
  Starter starter(socket);
  const char ready = 1;
  if (send(socket, &ready, 1, MSG_NOSIGNAL) != 1) _exit(0);
  for (;;) {
    pollfd watched[2] = {{socket, POLLIN, 0}, {ended, POLLIN, 0}};
    // Without a signal descriptor, look for ended children twice a second.
    const int ready = poll(watched, ended >= 0 ? 2 : 1, ended >= 0 ? -1 : 500);
    if (ready < 0 && errno != EINTR) break;
    if (ended >= 0 && (watched[1].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      while (read(ended, &info, sizeof info) > 0) {
      }
    }
    starter.ReapEnded();
    if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !starter.TakeRequest()) break;
  }
  // The started programs run on; they are handed to the system's reaper.
  _exit(0);
}

}  // namespace tardix::platform::starter_protocol
