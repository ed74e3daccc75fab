// The start-up decision for one window per session.
#include "app/one_window.h"

namespace tardix {
namespace {

constexpr int kClaimRounds = 3;

}  // namespace

StartDecision DecideStart(SessionRegistry& registry) {
  for (int round = 0; round < kClaimRounds; ++round) {
    switch (registry.ClaimName()) {
      case SessionRegistry::Claim::kClaimed:
        return {true, 0, ""};
      case SessionRegistry::Claim::kUnavailable:
        return {true, 0,
                "tardix: cannot tell whether Tardix already runs (" + registry.UnavailableReason() +
                    "); starting another window"};
      case SessionRegistry::Claim::kHeldElsewhere:
        break;
    }
    switch (registry.AskHolderToRaise()) {
      case SessionRegistry::Raise::kRaised:
        return {false, 0, "tardix: already running; its window was raised"};
      case SessionRegistry::Raise::kNoAnswer:
        // A second window is what this start must not make; the running one
        // is busy, not gone.
        return {false, 0, "tardix: already running, but its window did not answer; not starting another"};
      case SessionRegistry::Raise::kGone:
        break;
    }
  }
  return {false, 1, "tardix: another Tardix kept starting and ending meanwhile; try again"};
}

}  // namespace tardix
