// The --verbose line.
#include "run/run_summary.h"

#include <cstdio>

namespace tardix::run {

std::string VerboseLine(const std::string& scheduling, int32_t factor, std::size_t processors) {
  return "tardix-run: " + scheduling + ", factor " + std::to_string(factor) + ", " + std::to_string(processors) +
         (processors == 1 ? " processor" : " processors") + " loaded";
}

namespace {

// `share` is a fraction, not a percentage: 0.619 becomes "61.9 %". The text is cut to fit the
// buffer, never written past it.
std::string Percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", 100 * share);
  return text;
}

}  // namespace

std::string CalibratedVerboseLine(const std::string& scheduling, const CalibratedTarget& target,
                                  const DutyChoice& choice, std::size_t processors) {
  const std::string head = "tardix-run: " + scheduling + ", target " + TargetText(target);
  // A duty of zero or less ends the line here, before choice.nearest is read, so the calibration
  // figures and the processor count appear only when there is a load to describe.
  if (choice.duty <= 0) return head + ": no load";
  return head + ", duty " + Percent(choice.duty) + ", calibration measured " + Figure(choice.nearest.slowdown) +
         "x slower at duty " + Percent(choice.nearest.duty) + ", " + std::to_string(processors) +
         (processors == 1 ? " processor" : " processors") + " loaded";
}

}  // namespace tardix::run
