// The shortcuts' state table, row by row, on a stand-in of the main window
// that keeps the window's rules (Start!!!/Stop!!!, the track bar's range)
// and runs launches through the real launch gate over a recording load.
#include "desktop_control/shortcut_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop_control/launch_gate.h"
#include "tests/desktop_control/fake_load.h"

namespace tardix {
namespace {

using desktop_test::FakeLoad;
using Switches = std::vector<std::string>;

// The window as the controller sees it: KillerRunning, the track bar, and
// a launch run through a LaunchGate, whose waiter steps the test plays.
class FakeWindow final : public ControlledThrottle {
 public:
  ControlState State() const override { return ControlStateOf(&gate, killer_running); }
  int32_t Factor() const override { return track_bar; }
  void PressStartStop() override {
    if (!killer_running) {
      killer_running = true;
      load.Start();
    } else if (load.Stop()) {
      killer_running = false;
    }
  }
  bool PauseLaunch() override { return gate.Pause(); }
  bool ResumeLaunch() override { return gate.Resume(); }
  bool ApplyFactor(int32_t factor) override {
    if (gate.Phase() != LaunchPhase::None) {
      if (!gate.SetRunningFactor(factor)) return false;
    } else {
      load.SetFactor(factor);
    }
    track_bar = factor;
    return true;
  }

  // A launch from LaunchClick to where `state` says.
  void EnterLaunch(ControlState state, int32_t launch_factor) {
    saved_factor = track_bar;
    track_bar = launch_factor;
    load.SetFactor(launch_factor);
    killer_running = true;
    gate.BeginLaunch();
    if (state == ControlState::LaunchRunning || state == ControlState::LaunchPaused ||
        state == ControlState::LaunchClosing) {
      gate.Start();  // the waiter: the program is ready
    }
    if (state == ControlState::LaunchPaused) {
      EXPECT_TRUE(gate.Pause());
    }
    if (state == ControlState::LaunchClosing) WaiterEnds();
  }
  // The waiter's last steps: the program has ended.
  void WaiterEnds() {
    gate.Stop();
    gate.SetFactor(saved_factor);
  }
  // The closing step on the GUI thread.
  void ClosingStep() {
    gate.EndLaunch();
    track_bar = saved_factor;
    killer_running = !load.running ? false : true;
  }

  FakeLoad load;
  LaunchGate gate{load};
  bool killer_running = false;
  int32_t track_bar = 0;
  int32_t saved_factor = 0;
};

// Where a row starts from. "LaunchStarting" is a launch whose program is
// not yet ready (the waiter has not started the load): LaunchRunning to
// the controller.
enum class From { Idle, Running, LaunchStarting, LaunchRunning, LaunchPaused, LaunchClosing };

struct Row {
  const char* name;
  From from;
  int32_t factor;  // the track bar (or the launch's factor) before the press
  bool stop_refused;
  ShortcutAction action;
  bool acted;
  ControlState state_after;
  int32_t factor_after;
  Switches switches_by_press;  // what the press did to the load
  bool load_running_after;
};

void Enter(FakeWindow& window, From from, int32_t factor) {
  switch (from) {
    case From::Idle:
      window.track_bar = factor;
      window.load.SetFactor(factor);
      break;
    case From::Running:
      window.track_bar = factor;
      window.PressStartStop();
      break;
    case From::LaunchStarting:
      window.EnterLaunch(ControlState::Idle, factor);
      break;
    case From::LaunchRunning:
      window.EnterLaunch(ControlState::LaunchRunning, factor);
      break;
    case From::LaunchPaused:
      window.EnterLaunch(ControlState::LaunchPaused, factor);
      break;
    case From::LaunchClosing:
      window.EnterLaunch(ControlState::LaunchClosing, factor);
      break;
  }
}

using S = ControlState;
using A = ShortcutAction;

const Row kRows[] = {
    {"IdleStartStopStartsTheLoad", From::Idle, 10, false, A::StartStop, true, S::Running, 10, {"start"}, true},
    {"IdleFactorUpMovesByTwo", From::Idle, 10, false, A::FactorUp, true, S::Idle, 12, {}, false},
    {"IdleFactorDownMovesByTwo", From::Idle, 10, false, A::FactorDown, true, S::Idle, 8, {}, false},
    {"IdleFactorUpStopsAt98", From::Idle, 97, false, A::FactorUp, true, S::Idle, 98, {}, false},
    {"IdleFactorUpAt98StaysAt98", From::Idle, 98, false, A::FactorUp, true, S::Idle, 98, {}, false},
    {"IdleFactorDownStopsAt0", From::Idle, 1, false, A::FactorDown, true, S::Idle, 0, {}, false},
    {"IdleFactorDownAt0StaysAt0", From::Idle, 0, false, A::FactorDown, true, S::Idle, 0, {}, false},
    {"RunningStartStopStopsTheLoad", From::Running, 10, false, A::StartStop, true, S::Idle, 10, {"stop"}, false},
    {"RunningStopRefusedStaysRunning", From::Running, 10, true, A::StartStop, true, S::Running, 10, {}, true},
    {"RunningFactorUpTunesTheRunningLoad", From::Running, 10, false, A::FactorUp, true, S::Running, 12, {}, true},
    {"RunningFactorDownTunesTheRunningLoad", From::Running, 10, false, A::FactorDown, true, S::Running, 8, {}, true},
    {"LaunchRunningStartStopPauses", From::LaunchRunning, 40, false, A::StartStop, true, S::LaunchPaused, 40,
     {"stop"}, false},
    {"LaunchRunningPauseRefusedStaysRunning", From::LaunchRunning, 40, true, A::StartStop, false,
     S::LaunchRunning, 40, {}, true},
    {"LaunchRunningFactorUpTunesTheLaunch", From::LaunchRunning, 40, false, A::FactorUp, true, S::LaunchRunning,
     42, {}, true},
    {"LaunchRunningFactorDownTunesTheLaunch", From::LaunchRunning, 40, false, A::FactorDown, true,
     S::LaunchRunning, 38, {}, true},
    {"LaunchPausedStartStopResumes", From::LaunchPaused, 40, false, A::StartStop, true, S::LaunchRunning, 40,
     {"start"}, true},
    {"LaunchPausedFactorUpStaysPaused", From::LaunchPaused, 40, false, A::FactorUp, true, S::LaunchPaused, 42, {},
     false},
    {"LaunchPausedFactorDownStaysPaused", From::LaunchPaused, 40, false, A::FactorDown, true, S::LaunchPaused, 38,
     {}, false},
    {"LaunchStartingStartStopPausesBeforeTheLoadStarts", From::LaunchStarting, 40, false, A::StartStop, true,
     S::LaunchPaused, 40, {}, false},
    {"LaunchStartingFactorUpTunesTheComingLoad", From::LaunchStarting, 40, false, A::FactorUp, true,
     S::LaunchRunning, 42, {}, false},
    {"LaunchClosingStartStopDoesNothing", From::LaunchClosing, 40, false, A::StartStop, false, S::LaunchClosing, 40,
     {}, false},
    {"LaunchClosingFactorUpDoesNothing", From::LaunchClosing, 40, false, A::FactorUp, false, S::LaunchClosing, 40,
     {}, false},
    {"LaunchClosingFactorDownDoesNothing", From::LaunchClosing, 40, false, A::FactorDown, false, S::LaunchClosing,
     40, {}, false},
};

class ShortcutTable : public testing::TestWithParam<Row> {};

TEST_P(ShortcutTable, PressMovesTheStateAsTheTableSays) {
  const Row& row = GetParam();
  FakeWindow window;
  Enter(window, row.from, row.factor);
  window.load.refuse_stop = row.stop_refused;
  const std::size_t switches_before = window.load.switches.size();
  const int32_t load_factor_before = window.load.factor;
  ShortcutController controller(window);

  const ShortcutOutcome outcome = controller.Press(row.action);

  EXPECT_EQ(outcome.acted, row.acted);
  EXPECT_EQ(outcome.state, row.state_after);
  EXPECT_EQ(window.State(), row.state_after);
  EXPECT_EQ(outcome.factor, row.factor_after);
  EXPECT_EQ(window.track_bar, row.factor_after);
  const Switches by_press(window.load.switches.begin() + static_cast<std::ptrdiff_t>(switches_before),
                          window.load.switches.end());
  EXPECT_EQ(by_press, row.switches_by_press);
  EXPECT_EQ(window.load.running, row.load_running_after);
  // Before the waiter starts it, a launch's load is about to run.
  if (row.from != From::LaunchStarting) {
    EXPECT_EQ(LoadRunsIn(outcome.state), row.load_running_after);
  }
  // The load's factor follows every change a press made, and only those.
  if (row.acted && row.factor_after != row.factor) {
    EXPECT_EQ(window.load.factor, row.factor_after);
  } else {
    EXPECT_EQ(window.load.factor, load_factor_before);
  }
}

INSTANTIATE_TEST_SUITE_P(States, ShortcutTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Every state's every press, repeated, never breaks the alternation of
// starts and stops, and a launch ends stopped at the saved factor whatever
// was pressed during it.
TEST(ShortcutController, ALaunchEndsStoppedAtTheSavedFactorWhateverWasPressed) {
  const std::vector<std::vector<ShortcutAction>> presses = {
      {},
      {A::StartStop},
      {A::StartStop, A::StartStop},
      {A::FactorUp, A::FactorUp, A::StartStop},
      {A::StartStop, A::FactorDown, A::FactorDown, A::FactorDown},
      {A::FactorUp, A::StartStop, A::FactorUp, A::StartStop, A::FactorDown},
  };
  for (const auto& during : presses) {
    for (bool pressed_before_start : {false, true}) {
      SCOPED_TRACE(testing::Message() << during.size() << " presses, before the load started: "
                                      << pressed_before_start);
      FakeWindow window;
      window.track_bar = 10;
      window.load.SetFactor(10);
      ShortcutController controller(window);
      window.EnterLaunch(ControlState::Idle, 40);
      if (!pressed_before_start) window.gate.Start();
      for (ShortcutAction action : during) EXPECT_TRUE(controller.Press(action).acted);
      if (pressed_before_start) window.gate.Start();
      window.WaiterEnds();
      for (ShortcutAction action : {A::StartStop, A::FactorUp, A::FactorDown}) {
        EXPECT_FALSE(controller.Press(action).acted);
      }
      window.ClosingStep();

      EXPECT_EQ(window.State(), ControlState::Idle);
      EXPECT_FALSE(window.load.running);
      EXPECT_EQ(window.load.factor, 10);
      EXPECT_EQ(window.track_bar, 10);
      for (std::size_t i = 0; i < window.load.switches.size(); ++i) {
        EXPECT_EQ(window.load.switches[i], i % 2 == 0 ? "start" : "stop") << "switch " << i;
      }
    }
  }
}

}  // namespace
}  // namespace tardix
