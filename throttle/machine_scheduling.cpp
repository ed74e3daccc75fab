// The scheduling choice on this machine: MachineScheduling, the real
// system behind it, and the one choice each program keeps from its start.
#include "throttle/load_scheduling.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "platform/user_home.h"
#include "throttle/kill_thread.h"

namespace tardix {

std::chrono::steady_clock::time_point MachineScheduling::Now() { return std::chrono::steady_clock::now(); }

platform::RealtimeGrant MachineScheduling::EnterRealtimeClass() { return platform::EnterRealtimeClass(); }

std::unique_ptr<platform::RealtimeKit> MachineScheduling::ConnectRealtimeKit(
    std::chrono::steady_clock::time_point deadline) {
  return platform::ConnectRealtimeKit(deadline);
}

platform::RealtimeRuntime MachineScheduling::CurrentRealtimeRuntime() { return platform::CurrentRealtimeRuntime(); }

bool MachineScheduling::LimitRealtimeRuntime(int64_t soft_us, int64_t hard_us) {
  return platform::LimitRealtimeRuntime(soft_us, hard_us);
}

void MachineScheduling::FallBackToNormalOnRealtimeOverrun(const char* program) {
  platform::FallBackToNormalOnRealtimeOverrun(program);
}

void MachineScheduling::UseLevelsGrantedElsewhere(platform::RealtimeLevels levels) {
  platform::UseLevelsGrantedElsewhere(levels);
}

platform::CurrentScheduling MachineScheduling::SchedulingOf(int kernel_thread_id) {
  return platform::SchedulingOf(kernel_thread_id);
}

int MachineScheduling::NiceOf(int kernel_thread_id) { return platform::NiceOf(kernel_thread_id); }

bool MachineScheduling::SetThreadNormal(int kernel_thread_id) { return platform::SetThreadNormal(kernel_thread_id); }

bool MachineScheduling::SetThreadRealtime(int kernel_thread_id, int priority) {
  return platform::SetThreadRealtime(kernel_thread_id, priority);
}

bool MachineScheduling::SetThreadNice(int kernel_thread_id, int nice) {
  return platform::SetThreadNice(kernel_thread_id, nice);
}

int MachineScheduling::CurrentThreadId() { return platform::CurrentThreadId(); }

std::string MachineScheduling::ProgramPath() { return platform::ProgramPath(); }

std::string MachineScheduling::UserName() {
  if (const std::optional<std::string> name = platform::UserNameFromUserDatabase()) return *name;
  return ":" + std::to_string(getuid());
}

namespace {

struct ProgramChoice {
  MachineScheduling system;
  std::unique_ptr<LoadSchedulingChoice> choice;
};

ProgramChoice& TheProgramChoice() {
  static ProgramChoice program;
  return program;
}

// The generator's load threads, once each has recorded its kernel id (they
// do so at once when created, before their first Start). Waits up to 200 ms
// in 1 ms steps; a thread still without an id then is left out of this
// request rather than hold start-up, and the next Keep, finding it below
// its fellows, arranges it too.
std::vector<int> LoadThreadIds(const TKillThread& generator) {
  std::vector<int> ids = generator.KernelThreadIds();
  for (int wait = 0; wait < 200 && std::find(ids.begin(), ids.end(), 0) != ids.end(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ids = generator.KernelThreadIds();
  }
  ids.erase(std::remove(ids.begin(), ids.end(), 0), ids.end());
  return ids;
}

}  // namespace

LoadScheduling ObtainLoadScheduling(TKillThread& generator, ControlProgram program) {
  ProgramChoice& program_choice = TheProgramChoice();
  program_choice.choice = std::make_unique<LoadSchedulingChoice>(program_choice.system, program);
  return program_choice.choice->Obtain(LoadThreadIds(generator));
}

LoadScheduling KeepLoadScheduling(TKillThread& generator) {
  ProgramChoice& program_choice = TheProgramChoice();
  if (!program_choice.choice) return {};
  return program_choice.choice->Keep(LoadThreadIds(generator));
}
}  // namespace tardix
