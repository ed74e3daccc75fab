// This process's own environment variables, where more than the standard
// library's getenv is wanted.
#pragma once

namespace tardix::platform {

// The variable `name`, or null when it is unset or this process was started
// with raised privileges (a file capability, set-user-ID): what such a
// process is given may come from a user it does not trust (secure_getenv(3)).
const char* VariableUnlessPrivileged(const char* name);

// Sets the variable `name` for this process and what it loads or starts
// from now on. Before any other thread reads the environment.
void SetVariable(const char* name, const char* value);

}  // namespace tardix::platform
