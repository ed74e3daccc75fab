// TEMPORARY: stand-ins for the calibrated load and the calibration, so the
// window links before their real definitions arrive in throttle/ and
// speed_calibration/. Delete this file when they do.
#include "speed_calibration/curve_source.h"
#include "throttle/kill_thread.h"

namespace tardix {

void TKillThread::UseCalibratedDuties(std::optional<DutyTable>) {}
bool TKillThread::CalibratedMode() const { return false; }

CurveOutcome ObtainSlowdownCurves(TKillThread&, const CurveRequest&, CalibrationProgress&) {
  return {CurveOutcome::Kind::kFailed, std::nullopt, "calibration is not built into this version yet"};
}

}  // namespace tardix
