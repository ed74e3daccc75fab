// The line --verbose prints: what the run got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tardix::run {

// "tardix-run: SCHEDULING, factor F, N processors loaded".
std::string VerboseLine(const std::string& scheduling, int32_t factor, std::size_t processors);

// The scheduling obtained, in words: the request's own summary where its
// result carries one, else what its notice and fallback say.
template <typename Scheduling>
std::string SchedulingInWords(const Scheduling& scheduling) {
  if constexpr (requires { scheduling.summary; }) {
    return scheduling.summary;
  } else {
    if (scheduling.launch_at_lowest_priority) return "normal scheduling (the command at nice 19)";
    if (scheduling.notice.empty()) return "the full scheduling levels";
    return "raised scheduling below the full levels";
  }
}

}  // namespace tardix::run
