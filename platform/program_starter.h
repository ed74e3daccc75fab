// The program starter: a small helper process, forked at the top of main
// before anything changes the process's limits, scheduling or
// capabilities, that starts programs on request. The programs it starts
// therefore see the RLIMIT_RTTIME, scheduling policy and nice level the
// user started this program with, not the ones the load's scheduling has
// set since, and hold no capability this program was given.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/process.h"

namespace tardix::platform {

// A program the starter started and that has not been waited for yet. It
// is the starter's child, not ours: Wait learns its end from the starter.
// Dropping it without a wait leaves the program running and unwatched.
class StarterProcess {
 public:
  StarterProcess(pid_t pid, int channel, int pidfd) : pid_(pid), channel_(channel), pidfd_(pidfd) {}
  ~StarterProcess();
  StarterProcess(StarterProcess&& other) noexcept;
  StarterProcess& operator=(StarterProcess&& other) noexcept;
  StarterProcess(const StarterProcess&) = delete;
  StarterProcess& operator=(const StarterProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Blocks until the program has ended and returns how it ended, as the
  // starter saw it when reaping it. Should the starter end first, the wait
  // goes on through a descriptor of the process itself (pidfd_open(2)) and
  // the status is Unknown. Any one thread may call it, once.
  ExitStatus Wait();

 private:
  pid_t pid_ = 0;
  int channel_ = -1;  // our end of this start's socket pair with the starter
  int pidfd_ = -1;    // the program's process descriptor, -1 if none
};

// The answer to one start request.
struct StarterResult {
  std::optional<StarterProcess> process;
  // The error number of the failed start, as StartProgram reports it.
  int error = 0;
  // The starter could not be reached (it has ended): nothing was started
  // and the caller may start the program some other way.
  bool starter_gone = false;
};

// Our end of the starter. Thread-safe: any thread may start programs.
class ProgramStarter {
 public:
  // Forks the starter. Call while no other thread runs (at the top of
  // main). The starter drops its capabilities at once where
  // CapabilitiesCallForDropping says so, keeps only its socket and the
  // standard streams, and ends when this process ends or closes its end:
  // it is killed when the forking thread ends (PR_SET_PDEATHSIG) and
  // leaves on end of file on its socket. Programs it started keep running.
  // Having dropped its capabilities, it takes back the environment this
  // process was started with where the C library removed part of it (see
  // starting_environment.h): its programs see what our user gave.
  // Returns once the starter is set up. Null when no socket or process
  // could be made, or the starter ended before it was ready (ECHILD);
  // errno says why.
  static std::unique_ptr<ProgramStarter> Fork();

  // Reaps the starter as soon as it ends, however it ends (a kill -9
  // included), instead of leaving a zombie until the next start finds it
  // gone; from then on Gone() is true and starts report starter_gone. A
  // thread of its own blocks in waitid(2) on the starter's process
  // descriptor (pidfd_open(2); on its pid where there is none), so it
  // reaps that one process and nothing else: the launch list's waits for
  // programs started from this process, and every other child, are left
  // to their own waitpid. No signal handler is involved, and the thread
  // blocks every signal. Call it once this process holds no capability
  // any more: the thread starts with the calling thread's capabilities.
  // False when the system refuses a thread; the starter is then reaped by
  // the first start after its end, as without this call.
  bool ReapWhenItEnds();

  // Closes our end, which ends the starter, and reaps it.
  ~ProgramStarter();
  ProgramStarter(const ProgramStarter&) = delete;
  ProgramStarter& operator=(const ProgramStarter&) = delete;

  // Starts `start` from the starter exactly as StartProgram would there,
  // with `current_directory` as the directory relative names and an empty
  // working directory stand for (the caller's own, normally). The program
  // keeps the starter's scheduling and nice level (nice 19 with
  // `lowest_priority`). Returns once the program has been loaded, or with
  // the error.
  StarterResult Start(const ProgramStart& start, const std::string& current_directory);

  // The launcher's start, as StartProcess(path, lowest_priority) would make
  // it in this process: `path` as the one argument, the directory its path
  // names (this process's current one for a name without '/'), relative
  // names taken from this process's current directory.
  StarterResult StartProcess(const std::string& path, bool lowest_priority);

  // True once a start found the starter gone; TakeGoneNotice returns true
  // to exactly one caller after that, for a single message.
  bool Gone() const { return gone_.load(); }
  bool TakeGoneNotice() { return Gone() && !gone_noticed_.exchange(true); }

  pid_t helper_pid() const { return helper_; }

 private:
  ProgramStarter(pid_t helper, int socket, int pidfd) : helper_(helper), socket_(socket), pidfd_(pidfd) {}
  // Waits for the starter's end and reaps it (blocking or not); true once
  // it is reaped, or was already.
  bool Reap(bool block);

  pid_t helper_;
  int socket_;
  int pidfd_;  // the starter's process descriptor, -1 if none
  std::thread watcher_;
  std::atomic<bool> watching_{false};
  std::atomic<bool> gone_{false};
  std::atomic<bool> gone_noticed_{false};
};

// The starter main forked for the launch list; null when it could not be
// forked. ForkSharedProgramStarter forks it, once, and returns it; it is
// kept until the process ends (the system closes its socket then).
ProgramStarter* SharedProgramStarter();
ProgramStarter* ForkSharedProgramStarter();

}  // namespace tardix::platform
