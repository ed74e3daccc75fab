// The start-up decision for one window per session.
#include "app/one_window.h"

namespace tardix {
namespace {

// Bounds the retries in DecideStart: a round is repeated only when the name's holder vanished
// between two steps, so three such losses in a row end the attempt instead of looping on.
constexpr int kClaimRounds = 3;

std::string Process(int pid) { return "process " + std::to_string(pid); }

}  // namespace

// Not knowing leads to a window rather than to none: the decision is to start, with the reason
// carried in the message. DecideStart uses it both when the claim cannot be made and when the
// holder cannot be identified.
StartDecision UnansweredSessionStart(const std::string& reason) {
  return {true, 0, "tardix: cannot tell whether Tardix already runs (" + reason + "); starting another window"};
}

StartDecision DecideStart(SessionRegistry& registry) {
  using Kind = SessionRegistry::Holder::Kind;
  for (int round = 0; round < kClaimRounds; ++round) {
    switch (registry.ClaimName()) {
      case SessionRegistry::Claim::kClaimed:
        return {true, 0, ""};
      case SessionRegistry::Claim::kUnavailable:
        return UnansweredSessionStart(registry.UnavailableReason());
      case SessionRegistry::Claim::kHeldElsewhere:
        break;
    }
    const SessionRegistry::Holder holder = registry.IdentifyHolder();
    // The holder left after the claim failed, so the name may be free now and the next round
    // claims it afresh.
    if (holder.kind == Kind::kGone) continue;
    if (holder.kind == Kind::kUnanswered) return UnansweredSessionStart(registry.UnavailableReason());
    if (holder.kind == Kind::kOtherProgram) {
      // Not a Tardix: nothing to raise, and no Tardix window to double.
      return {true, 0,
              "tardix: the session's name " + std::string(kSessionBusName) + " is held by another program (" +
                  Process(holder.pid) + ", " + holder.program + "); starting a window without it"};
    }
    switch (registry.AskHolderToRaise()) {
      case SessionRegistry::Raise::kRaised:
        return {false, 0, "tardix: already running; its window was raised"};
      case SessionRegistry::Raise::kNoAnswer:
        // A second window is what this start must not make; the running one
        // is stopped or busy, not gone.
        return {false, kRunningTardixDidNotAnswer,
                "tardix: already running (" + Process(holder.pid) + "), but it did not answer within " +
                    std::to_string(registry.AnswerSeconds()) + " s; not starting another"};
      case SessionRegistry::Raise::kRefused:
        return {false, kRunningTardixDidNotAnswer,
                "tardix: already running (" + Process(holder.pid) + "), but it did not raise its window (" +
                    registry.RefusalReason() + "); not starting another"};
      // This break leaves only the switch; the loop then claims again, as for a holder gone before
      // it was identified.
      case SessionRegistry::Raise::kGone:
        break;
    }
  }
  // Reached only when all three rounds found the holder gone; no window starts, since this process
  // never got the name.
  return {false, 1, "tardix: another Tardix kept starting and ending meanwhile; try again"};
}

}  // namespace tardix
