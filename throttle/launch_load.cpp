// KillThreadLoad: a launch's load on the program's load generator.
#include "throttle/launch_load.h"

#include "throttle/kill_thread.h"

namespace tardix {

void KillThreadLoad::Start() { generator_.Start(); }

bool KillThreadLoad::Stop() { return generator_.Stop(); }

void KillThreadLoad::SetFactor(int32_t factor) { generator_.SetFactor(factor); }

}  // namespace tardix
