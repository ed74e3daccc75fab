// The priority the scheduler gives a thread of this process now.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tardix::testing_support {

// The 18th field of /proc/self/task/<id>/stat (proc(5)): 20 + nice for
// normal scheduling, -1 - rt_priority for realtime. Unlike sched_getparam(2)
// it shows a priority lent through a mutex. 1000 when it cannot be read.
inline int EffectivePriority(pid_t kernel_id) {
  std::ifstream stat("/proc/self/task/" + std::to_string(kernel_id) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return 1000;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  // Fields from the 3rd (state) on; the priority is the 18th.
  for (int index = 3; index <= 18; ++index) fields >> field;
  return std::stoi(field);
}

}  // namespace tardix::testing_support
