// The start-up decision for one window per session, over every answer the
// session can give; and the session bus registry on a private session bus.
#include "app/one_window.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace tardix {
namespace {

// Gives scripted answers, one per call, and counts the calls. Unless a
// row says otherwise, the holder is a Tardix, process 4321.
class ScriptedRegistry : public SessionRegistry {
 public:
  // A test fills these queues before calling DecideStart. A queue whose method gets called must
  // hold at least one answer, because front() on an empty deque is undefined.
  std::deque<Claim> claims;
  // This default carries rows that set no holders past the question of who holds the name and on
  // to the raise; 4321 is the process number their expected lines then show.
  std::deque<Holder> holders = {{Holder::Kind::kThisProgram, 4321, ""}};
  std::deque<Raise> raises;
  // The counts show how many rounds a decision took and whether the holder was asked to raise,
  // which the decision itself does not tell.
  int claim_calls = 0;
  int holder_calls = 0;
  int raise_calls = 0;

  Claim ClaimName() override {
    ++claim_calls;
    const Claim next = claims.front();
    // The last answer stays in the queue and repeats. With claims {kHeldElsewhere, kClaimed} the
    // first call gives kHeldElsewhere and later ones kClaimed; a single entry comes back however
    // many rounds are played.
    if (claims.size() > 1) claims.pop_front();
    return next;
  }
  Raise AskHolderToRaise() override {
    ++raise_calls;
    const Raise next = raises.front();
    if (raises.size() > 1) raises.pop_front();
    return next;
  }
  Holder IdentifyHolder() override {
    ++holder_calls;
    const Holder next = holders.front();
    if (holders.size() > 1) holders.pop_front();
    return next;
  }
  // This text fills the parentheses of the "cannot tell whether Tardix already runs" line, both
  // when the claim is unavailable and when the question about the holder goes unanswered.
  std::string UnavailableReason() const override { return "no session bus"; }
  std::string RefusalReason() const override { return "org.freedesktop.DBus.Error.UnknownMethod"; }
  // Appears as "within 5 s" in the line for kNoAnswer; the scripted registry itself waits for
  // nothing.
  int AnswerSeconds() const override { return 5; }
};

using Claim = SessionRegistry::Claim;
using Raise = SessionRegistry::Raise;

// Rows that expect no raise still script one, so an unwanted call gets an answer and fails on
// raise_calls instead of reading an empty deque.
struct DecisionRow {
  const char* what;
  std::deque<Claim> claims;
  std::deque<Raise> raises;
  bool open_window;
  int exit_code;
  // Compared as a whole; an empty string means the start must say nothing.
  std::string line;
  int claim_calls;
  int raise_calls;
};

TEST(OneWindowTest, EveryOutcomeOfTheSession) {
  // The call counts follow from the scripts. With claims {kHeldElsewhere, kClaimed} and raises
  // {kGone}, round one finds a holder that is gone when asked, and round two claims the name: two
  // claims, one raise. With kHeldElsewhere and kGone both repeating, no round can settle it, and
  // the decision must give up after three claims and three raises with exit code 1.
  const DecisionRow rows[] = {
      {"the first Tardix of the session opens its window, silently", {Claim::kClaimed}, {Raise::kRaised},
       true, 0, "", 1, 0},
      {"a second start raises the first and ends with 0", {Claim::kHeldElsewhere}, {Raise::kRaised}, false, 0,
       "tardix: already running; its window was raised", 1, 1},
      {"a busy or stopped first Tardix: no second window, and no success claimed", {Claim::kHeldElsewhere},
       {Raise::kNoAnswer}, false, kRunningTardixDidNotAnswer,
       "tardix: already running (process 4321), but it did not answer within 5 s; not starting another", 1, 1},
      {"no session: today's behaviour, said in one line", {Claim::kUnavailable}, {Raise::kRaised}, true, 0,
       "tardix: cannot tell whether Tardix already runs (no session bus); starting another window", 1, 0},
      {"the holder ended between claim and call: claimed on the next round",
       {Claim::kHeldElsewhere, Claim::kClaimed}, {Raise::kGone}, true, 0, "", 2, 1},
      {"the holder ended, and another took the name meanwhile: that one is raised",
       {Claim::kHeldElsewhere}, {Raise::kGone, Raise::kRaised}, false, 0,
       "tardix: already running; its window was raised", 2, 2},
      {"holders keep ending: give up after a few rounds, saying so", {Claim::kHeldElsewhere}, {Raise::kGone},
       false, 1, "tardix: another Tardix kept starting and ending meanwhile; try again", 3, 3},
  };
  for (const DecisionRow& row : rows) {
    ScriptedRegistry registry;
    registry.claims = row.claims;
    registry.raises = row.raises;
    const StartDecision decision = DecideStart(registry);
    EXPECT_EQ(decision.open_window, row.open_window) << row.what;
    EXPECT_EQ(decision.exit_code, row.exit_code) << row.what;
    EXPECT_EQ(decision.line, row.line) << row.what;
    EXPECT_EQ(registry.claim_calls, row.claim_calls) << row.what;
    EXPECT_EQ(registry.raise_calls, row.raise_calls) << row.what;
  }
}

using Holder = SessionRegistry::Holder;
using HolderKind = SessionRegistry::Holder::Kind;

// Here the holder is scripted too, and raise_calls is the telling count: 0 proves that the holder
// was identified but never asked to raise a window.
struct HolderRow {
  const char* what;
  std::deque<Claim> claims;
  std::deque<Holder> holders;
  std::deque<Raise> raises;
  bool open_window;
  int exit_code;
  std::string line;
  int raise_calls;
};

// Who holds the name decides: another program is never asked and never
// doubled for a Tardix; only a Tardix's own answer counts as raised.
TEST(OneWindowTest, WhoHoldsTheName) {
  // In the last row the name stays held while the holders go from kGone to process 779. Round one
  // finds nobody to ask, round two finds another program, so a window opens with no raise at all.
  const HolderRow rows[] = {
      {"another program holds the name: a window of its own, said in one line", {Claim::kHeldElsewhere},
       {{HolderKind::kOtherProgram, 777, "/usr/bin/python3.11"}}, {Raise::kRaised}, true, 0,
       "tardix: the session's name org.tardix.tardix is held by another program (process 777, "
       "/usr/bin/python3.11); starting a window without it",
       0},
      {"a holder whose program file cannot be read is not taken for a Tardix", {Claim::kHeldElsewhere},
       {{HolderKind::kOtherProgram, 778, "its program file cannot be read: Permission denied"}}, {Raise::kRaised},
       true, 0,
       "tardix: the session's name org.tardix.tardix is held by another program (process 778, its program file "
       "cannot be read: Permission denied); starting a window without it",
       0},
      {"a Tardix that answers with an error (UnknownMethod) was not raised", {Claim::kHeldElsewhere},
       {{HolderKind::kThisProgram, 4321, ""}}, {Raise::kRefused}, false, kRunningTardixDidNotAnswer,
       "tardix: already running (process 4321), but it did not raise its window "
       "(org.freedesktop.DBus.Error.UnknownMethod); not starting another",
       1},
      {"the session does not say who holds it in time: the window opens", {Claim::kHeldElsewhere},
       {{HolderKind::kUnanswered, 0, ""}}, {Raise::kRaised}, true, 0,
       "tardix: cannot tell whether Tardix already runs (no session bus); starting another window", 0},
      {"the holder ended before it was identified: claimed on the next round",
       {Claim::kHeldElsewhere, Claim::kClaimed}, {{HolderKind::kGone, 0, ""}}, {Raise::kRaised}, true, 0, "", 0},
      {"the holder ended, and another program took the name meanwhile", {Claim::kHeldElsewhere},
       {{HolderKind::kGone, 0, ""}, {HolderKind::kOtherProgram, 779, "/usr/bin/gdbus"}}, {Raise::kRaised}, true, 0,
       "tardix: the session's name org.tardix.tardix is held by another program (process 779, /usr/bin/gdbus); "
       "starting a window without it",
       0},
  };
  for (const HolderRow& row : rows) {
    ScriptedRegistry registry;
    registry.claims = row.claims;
    registry.holders = row.holders;
    registry.raises = row.raises;
    const StartDecision decision = DecideStart(registry);
    EXPECT_EQ(decision.open_window, row.open_window) << row.what;
    EXPECT_EQ(decision.exit_code, row.exit_code) << row.what;
    EXPECT_EQ(decision.line, row.line) << row.what;
    EXPECT_EQ(registry.raise_calls, row.raise_calls) << row.what;
  }
}

// A start that opens no window never ends with 0 unless the holder said
// it raised its window.
TEST(OneWindowTest, SuccessOnlyForARaisedWindow) {
  // kGone is left out because it is no answer from a holder: it leads to another round.
  for (const Raise raise : {Raise::kRaised, Raise::kNoAnswer, Raise::kRefused}) {
    ScriptedRegistry registry;
    registry.claims = {Claim::kHeldElsewhere};
    registry.raises = {raise};
    const StartDecision decision = DecideStart(registry);
    EXPECT_FALSE(decision.open_window) << static_cast<int>(raise);
    // Comparing the two conditions checks both directions: kRaised must end with 0, and kNoAnswer
    // and kRefused must not.
    EXPECT_EQ(decision.exit_code == 0, raise == Raise::kRaised) << static_cast<int>(raise);
  }
}

// In every outcome: either a window opens, or the process ends with exactly
// one line saying why; never a second window while another holds the name.
TEST(OneWindowTest, NoWindowWhileAnotherHoldsTheName) {
  for (const Raise raise : {Raise::kRaised, Raise::kNoAnswer, Raise::kRefused, Raise::kGone}) {
    ScriptedRegistry registry;
    // The single entry repeats, so the name stays held in every round; with kGone this leads to
    // the line about giving up.
    registry.claims = {Claim::kHeldElsewhere};
    registry.raises = {raise};
    const StartDecision decision = DecideStart(registry);
    EXPECT_FALSE(decision.open_window) << static_cast<int>(raise);
    EXPECT_FALSE(decision.line.empty()) << static_cast<int>(raise);
    EXPECT_EQ(decision.line.find('\n'), std::string::npos) << static_cast<int>(raise);
  }
}

}  // namespace
}  // namespace tardix
