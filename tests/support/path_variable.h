// Sets PATH for one test and puts the old value back afterwards.
#pragma once

#include <stdlib.h>

#include <string>

namespace tardix::testing_support {

class PathVariable {
 public:
  explicit PathVariable(const std::string& value) {
    if (const char* old = getenv("PATH")) saved_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~PathVariable() { setenv("PATH", saved_.c_str(), 1); }
  PathVariable(const PathVariable&) = delete;
  PathVariable& operator=(const PathVariable&) = delete;

 private:
  std::string saved_;
};

}  // namespace tardix::testing_support
