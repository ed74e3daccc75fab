// POSIX implementation of platform/process_environment.h.
#include "platform/process_environment.h"

#include <cstdlib>

namespace tardix::platform {

// Reads and sets environment variables: a read gives null under secure execution, a write replaces
// existing values.
const char* VariableUnlessPrivileged(const char* name) { return secure_getenv(name); }

void SetVariable(const char* name, const char* value) { setenv(name, value, 1); }

}  // namespace tardix::platform
