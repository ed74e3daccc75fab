// Looking for other running loads on a thread of its own: see
// other_loads_report.h.
#include "run/other_loads_report.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "platform/scheduling.h"
#include "throttle/other_loads.h"

namespace tardix::run {
namespace {

constexpr int kLookNice = 19;

}  // namespace

bool ReportOtherLoadsMeanwhile() {
  try {
    std::thread look([] {
      // At the lowest priority of normal scheduling: the look yields to
      // this program's start and to the command's (at nice 0 a reader of
      // thousands of /proc files takes half a processor from them). Started
      // at a realtime level (tardix-run run under chrt, say), it would
      // compete with the command itself. Either change may be refused; the
      // look goes on at what it has.
      const int self = platform::CurrentThreadId();
      if (platform::IsRealtimePolicy(platform::SchedulingOf(self).policy)) platform::SetThreadNormal(self);
      platform::SetThreadNice(self, kLookNice);
      const std::string notice = NoticeOfOtherRunningLoads();
      if (notice.empty()) return;
      std::fprintf(stderr, "%s\n", notice.c_str());
      std::fflush(stderr);
    });
    look.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace tardix::run
