// The --verbose line.
#include "run/run_summary.h"

namespace tardix::run {

std::string VerboseLine(const std::string& scheduling, int32_t factor, std::size_t processors) {
  return "tardix-run: " + scheduling + ", factor " + std::to_string(factor) + ", " + std::to_string(processors) +
         (processors == 1 ? " processor" : " processors") + " loaded";
}

}  // namespace tardix::run
