// The launch gate under every order of the user's pauses, resumes and
// factor changes around the waiter's Start, Stop and restoring of the saved
// factor: the load's starts and stops alternate, nothing reaches the load
// after the waiter's Stop, and the launch ends stopped at the saved factor.
// Then the gate with its real threads: a waiter thread against a pressing
// GUI thread.
#include "desktop_control/launch_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop_control/fake_load.h"

namespace tardix {
namespace {

using desktop_test::FakeLoad;

constexpr int32_t kSavedFactor = 10;
constexpr int32_t kLaunchFactor = 40;
constexpr int32_t kPressedFactor = 77;

enum class Step { Pause, Resume, Factor, WaiterStart, WaiterStop, WaiterRestore };

const char* Name(Step step) {
  switch (step) {
    case Step::Pause: return "Pause";
    case Step::Resume: return "Resume";
    case Step::Factor: return "Factor";
    case Step::WaiterStart: return "WaiterStart";
    case Step::WaiterStop: return "WaiterStop";
    case Step::WaiterRestore: return "WaiterRestore";
  }
  return "?";
}

// Every sequence of up to `length` user steps, with the waiter's three steps
// placed in order at every possible point among them.
std::vector<std::vector<Step>> AllOrders(int length) {
  std::vector<std::vector<Step>> user_sequences = {{}};
  std::vector<std::vector<Step>> frontier = {{}};
  for (int i = 0; i < length; ++i) {
    std::vector<std::vector<Step>> next;
    for (const auto& sequence : frontier) {
      for (Step step : {Step::Pause, Step::Resume, Step::Factor}) {
        auto longer = sequence;
        longer.push_back(step);
        next.push_back(longer);
      }
    }
    user_sequences.insert(user_sequences.end(), next.begin(), next.end());
    frontier = next;
  }
  std::vector<std::vector<Step>> orders;
  for (const auto& user : user_sequences) {
    const int n = static_cast<int>(user.size());
    for (int a = 0; a <= n; ++a) {
      for (int b = a; b <= n; ++b) {
        for (int c = b; c <= n; ++c) {
          std::vector<Step> order;
          for (int i = 0; i <= n; ++i) {
            if (i == a) order.push_back(Step::WaiterStart);
            if (i == b) order.push_back(Step::WaiterStop);
            if (i == c) order.push_back(Step::WaiterRestore);
            if (i < n) order.push_back(user[static_cast<std::size_t>(i)]);
          }
          orders.push_back(order);
        }
      }
    }
  }
  return orders;
}

std::string Describe(const std::vector<Step>& order) {
  std::string text;
  for (Step step : order) text += std::string(text.empty() ? "" : " ") + Name(step);
  return text;
}

TEST(LaunchGate, InEveryOrderStartsAndStopsAlternateAndTheLaunchEndsStoppedAtTheSavedFactor) {
  const auto orders = AllOrders(4);
  ASSERT_GT(orders.size(), 1000u);
  for (bool refuse_stop : {false, true}) {
    for (const auto& order : orders) {
      SCOPED_TRACE(Describe(order) + (refuse_stop ? " (pauses refused)" : ""));
      FakeLoad load;
      load.factor = kLaunchFactor;
      LaunchGate gate(load);
      gate.BeginLaunch();
      bool waiter_stopped = false;
      for (Step step : order) {
        const auto switches = load.switches.size();
        const int32_t factor = load.factor;
        // Only the waiter's own Stop may be refused here: the user's pauses.
        load.refuse_stop = refuse_stop && step == Step::Pause;
        bool accepted = true;
        switch (step) {
          case Step::Pause: accepted = gate.Pause(); break;
          case Step::Resume: accepted = gate.Resume(); break;
          case Step::Factor: accepted = gate.SetRunningFactor(kPressedFactor); break;
          case Step::WaiterStart: gate.Start(); break;
          case Step::WaiterStop:
            EXPECT_TRUE(gate.Stop()) << "the waiter's Stop is never refused here";
            waiter_stopped = true;
            break;
          case Step::WaiterRestore: gate.SetFactor(kSavedFactor); break;
        }
        load.refuse_stop = false;
        if (waiter_stopped && step != Step::WaiterStop && step != Step::WaiterRestore) {
          EXPECT_FALSE(accepted) << Name(step) << " accepted after the waiter's Stop";
          EXPECT_EQ(load.switches.size(), switches);
          EXPECT_EQ(load.factor, factor);
        }
        if (!accepted) {
          EXPECT_EQ(load.switches.size(), switches) << Name(step) << " refused yet switched";
        }
      }
      gate.EndLaunch();

      EXPECT_FALSE(load.running);
      EXPECT_EQ(load.factor, kSavedFactor);
      for (std::size_t i = 0; i < load.switches.size(); ++i) {
        ASSERT_EQ(load.switches[i], i % 2 == 0 ? "start" : "stop") << "switch " << i;
      }
      EXPECT_EQ(gate.Phase(), LaunchPhase::None);
      EXPECT_FALSE(gate.Paused());
    }
  }
}

TEST(LaunchGate, OutsideALaunchNothingPasses) {
  FakeLoad load;
  load.factor = 5;
  LaunchGate gate(load);
  EXPECT_EQ(ControlStateOf(&gate, false), ControlState::Idle);
  EXPECT_EQ(ControlStateOf(&gate, true), ControlState::Running);
  EXPECT_EQ(ControlStateOf(nullptr, true), ControlState::Running);
  EXPECT_FALSE(gate.Pause());
  EXPECT_FALSE(gate.Resume());
  EXPECT_FALSE(gate.SetRunningFactor(50));
  EXPECT_EQ(load.factor, 5);
  EXPECT_TRUE(load.switches.empty());
}

TEST(LaunchGate, PhasesGiveTheControllersStates) {
  FakeLoad load;
  LaunchGate gate(load);
  gate.BeginLaunch();
  EXPECT_EQ(ControlStateOf(&gate, true), ControlState::LaunchRunning);
  gate.Start();
  EXPECT_EQ(ControlStateOf(&gate, true), ControlState::LaunchRunning);
  ASSERT_TRUE(gate.Pause());
  EXPECT_EQ(ControlStateOf(&gate, false), ControlState::LaunchPaused);
  ASSERT_TRUE(gate.Resume());
  EXPECT_EQ(ControlStateOf(&gate, true), ControlState::LaunchRunning);
  gate.Stop();
  EXPECT_EQ(ControlStateOf(&gate, true), ControlState::LaunchClosing);
  gate.EndLaunch();
  EXPECT_EQ(ControlStateOf(&gate, false), ControlState::Idle);
}

// What the waiter's Stop reports, by where the launch stands when it comes.
struct StopRow {
  const char* name;
  bool started;      // the waiter's Start came first
  bool paused;       // the user paused the load before the Stop
  bool refuse_stop;  // the load cannot be halted
  bool halted;       // what the Stop reports
  bool running;      // whether the load runs after it
};

class WaiterStop : public testing::TestWithParam<StopRow> {};

TEST_P(WaiterStop, ReportsWhetherTheLoadIsHalted) {
  const StopRow& row = GetParam();
  FakeLoad load;
  LaunchGate gate(load);
  gate.BeginLaunch();
  if (row.started) gate.Start();
  if (row.paused) ASSERT_TRUE(gate.Pause());
  load.refuse_stop = row.refuse_stop;
  EXPECT_EQ(gate.Stop(), row.halted);
  EXPECT_EQ(load.running, row.running);
  EXPECT_EQ(gate.Phase(), LaunchPhase::Closed) << "closed to the user even when the load runs on";
}

const StopRow kStopRows[] = {
    {"RunningLoadHalts", true, false, false, true, false},
    {"RunningLoadThatCannotBeHaltedRunsOn", true, false, true, false, true},
    {"PausedLoadIsAlreadyHalted", true, true, true, true, false},
    {"LoadNeverStarted", false, false, true, true, false},
};
INSTANTIATE_TEST_SUITE_P(Launch, WaiterStop, testing::ValuesIn(kStopRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchGate, TheStartIsAwaitedFromTheLaunchsBeginningUntilTheWaitersStartUnlessPaused) {
  FakeLoad load;
  LaunchGate gate(load);
  struct Moment {
    const char* what;
    void (*step)(LaunchGate&);
    bool awaited;
  };
  const Moment moments[] = {
      {"no launch", [](LaunchGate&) {}, false},
      {"launch begun", [](LaunchGate& g) { g.BeginLaunch(); }, true},
      {"paused before the waiter's Start", [](LaunchGate& g) { ASSERT_TRUE(g.Pause()); }, false},
      {"resumed", [](LaunchGate& g) { ASSERT_TRUE(g.Resume()); }, true},
      {"the waiter started the load", [](LaunchGate& g) { g.Start(); }, false},
      {"the waiter stopped it", [](LaunchGate& g) { g.Stop(); }, false},
      {"closing step", [](LaunchGate& g) { g.EndLaunch(); }, false},
  };
  for (const Moment& moment : moments) {
    moment.step(gate);
    EXPECT_EQ(gate.StartAwaited(), moment.awaited) << moment.what;
  }
}

// A waiter thread starting and stopping the load while the test's thread
// pauses, resumes and tunes it as fast as it can: the same promises hold
// with the real lock between real threads.
TEST(LaunchGate, AWaiterThreadAgainstPressesKeepsTheAlternation) {
  for (int round = 0; round < 200; ++round) {
    FakeLoad load;
    LaunchGate gate(load);
    gate.BeginLaunch();
    std::atomic<bool> waiter_done{false};
    std::thread waiter([&] {
      gate.Start();
      std::this_thread::yield();
      gate.Stop();
      gate.SetFactor(kSavedFactor);
      waiter_done = true;
    });
    int presses = 0;
    while (!waiter_done || presses < 3) {
      switch (presses++ % 3) {
        case 0: gate.Pause(); break;
        case 1: gate.SetRunningFactor(kPressedFactor); break;
        default: gate.Resume(); break;
      }
    }
    waiter.join();
    gate.EndLaunch();
    ASSERT_FALSE(load.running) << "round " << round;
    ASSERT_EQ(load.factor, kSavedFactor) << "round " << round;
    for (std::size_t i = 0; i < load.switches.size(); ++i) {
      ASSERT_EQ(load.switches[i], i % 2 == 0 ? "start" : "stop") << "round " << round << ", switch " << i;
    }
  }
}

}  // namespace
}  // namespace tardix
