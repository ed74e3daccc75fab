// The calibrated bench's measured program: one or several unpinned
// CPU-bound child processes (cpu_bound_work) at normal scheduling, each
// optionally under a wrapper (cpulimit) or in a cgroup, and the work they
// get done together.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tardix::bench {

struct WorkerSetup {
  int count = 1;                    // child processes, each one thread
  std::vector<std::string> prefix;  // run each under this command, or directly
  std::string cgroup_procs;         // a cgroup.procs file each child joins, or none
};

// Work units per second of all the children together over `seconds`; 0
// when one did not run or report. The measured program is the one built
// beside the bench, or $TARDIX_BENCH_CPU_BOUND_WORK (a copy a user without
// access to the build tree can run).
inline double WorkersThroughput(double seconds, const WorkerSetup& setup) {
  char folder[] = "/tmp/tardix-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  std::vector<pid_t> children;
  std::vector<std::string> outputs;
  for (int i = 0; i < setup.count; ++i) {
    const std::string output = std::string(folder) + "/rate" + std::to_string(i);
    std::vector<std::string> words = setup.prefix;
    const char* program = std::getenv("TARDIX_BENCH_CPU_BOUND_WORK");
    words.insert(words.end(), {program != nullptr ? program : TARDIX_BENCH_CPU_BOUND_WORK, std::to_string(seconds), output});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
      sched_param normal{};
      if (sched_setscheduler(0, SCHED_OTHER, &normal) != 0) _exit(120);
      if (setpriority(PRIO_PROCESS, 0, 0) != 0) {
        // Kept at the nice level inherited: an unprivileged user may not
        // lower it, and the alone runs share it.
      }
      if (!setup.cgroup_procs.empty()) {
        const int procs = open(setup.cgroup_procs.c_str(), O_WRONLY);
        if (procs < 0 || write(procs, "0\n", 2) != 2) _exit(121);
        close(procs);
      }
      execvp(argv[0], argv.data());
      _exit(127);
    }
    children.push_back(child);
    outputs.push_back(output);
  }
  double total = 0;
  bool all = true;
  for (std::size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    while (waitpid(children[i], &status, 0) < 0) {
    }
    double rate = 0;
    if (std::FILE* file = std::fopen(outputs[i].c_str(), "r")) {
      if (std::fscanf(file, "%lf", &rate) != 1) rate = 0;
      std::fclose(file);
    }
    if (!(rate > 0)) all = false;
    total += rate;
    unlink(outputs[i].c_str());
  }
  rmdir(folder);
  return all ? total : 0;
}

}  // namespace tardix::bench
