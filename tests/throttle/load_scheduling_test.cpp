// The choice of scheduling fed by a scripted system and RealtimeKit: the
// order of the steps, what each request asks for, the fallbacks after every
// kind of refusal, and the upkeep before each Start.
#include "throttle/load_scheduling.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <set>

namespace tardix {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kControl = 100;
const std::vector<int> kLoad = {201, 202};
constexpr const char* kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
constexpr const char* kServiceUnknown = "org.freedesktop.DBus.Error.ServiceUnknown";
constexpr const char* kTimedOut = "Connection timed out";

// What the scripted service answers, and the log of what it was asked.
struct Script {
  std::string limits_error;                  // empty: the limits are read
  platform::RealtimeKitLimits limits{20, -15, 200000};
  std::string realtime_error;                // for every thread, or
  std::set<int> realtime_refused_threads;    // for these threads only
  std::string high_priority_error;
  std::vector<std::string> calls;            // "rt 201 14", "nice 100 -15", in order
};

struct FakeThreads {
  std::map<int, platform::CurrentScheduling> scheduling;
  std::map<int, int> nice;
};

class ScriptedRealtimeKit final : public platform::RealtimeKit {
 public:
  ScriptedRealtimeKit(Script& script, FakeThreads& threads) : script_(script), threads_(threads) {}

  platform::ServiceAnswer ReadLimits(platform::RealtimeKitLimits& limits) override {
    script_.calls.push_back("limits");
    if (!script_.limits_error.empty()) return {false, script_.limits_error};
    limits = script_.limits;
    return {true, {}};
  }
  platform::ServiceAnswer MakeThreadRealtime(pid_t thread, int priority) override {
    script_.calls.push_back("rt " + std::to_string(thread) + " " + std::to_string(priority));
    if (!script_.realtime_error.empty()) return {false, script_.realtime_error};
    if (script_.realtime_refused_threads.count(thread) != 0) return {false, kAccessDenied};
    threads_.scheduling[thread] = {SCHED_RR, priority};
    return {true, {}};
  }
  platform::ServiceAnswer MakeThreadHighPriority(pid_t thread, int nice) override {
    script_.calls.push_back("nice " + std::to_string(thread) + " " + std::to_string(nice));
    if (!script_.high_priority_error.empty()) return {false, script_.high_priority_error};
    threads_.nice[thread] = nice;
    return {true, {}};
  }

 private:
  Script& script_;
  FakeThreads& threads_;
};

class ScriptedSystem final : public SchedulingSystem {
 public:
  explicit ScriptedSystem(Script& script) : script_(script) {}

  platform::RealtimeGrant direct;  // refused unless a test sets levels
  bool runtime_limit_allowed = true;
  std::vector<std::string> steps;  // the system's own steps, in order with the service's calls
  FakeThreads threads;
  platform::RealtimeLevels levels_granted_elsewhere;
  bool granted_elsewhere = false;

  platform::RealtimeGrant EnterRealtimeClass() override {
    script_.calls.push_back("direct");
    return direct;
  }
  std::unique_ptr<platform::RealtimeKit> ConnectRealtimeKit() override {
    script_.calls.push_back("connect");
    return std::make_unique<ScriptedRealtimeKit>(script_, threads);
  }
  bool LimitRealtimeRuntime(int64_t soft_us, int64_t hard_us) override {
    script_.calls.push_back("rttime " + std::to_string(soft_us) + " " + std::to_string(hard_us));
    return runtime_limit_allowed;
  }
  void FallBackToNormalOnRealtimeOverrun() override { script_.calls.push_back("overrun handler"); }
  void UseLevelsGrantedElsewhere(platform::RealtimeLevels levels) override {
    granted_elsewhere = true;
    levels_granted_elsewhere = levels;
  }
  platform::CurrentScheduling SchedulingOf(int thread) override {
    const auto found = threads.scheduling.find(thread);
    return found == threads.scheduling.end() ? platform::CurrentScheduling{SCHED_OTHER, 0} : found->second;
  }
  bool SetThreadNormal(int thread) override {
    script_.calls.push_back("normal " + std::to_string(thread));
    threads.scheduling[thread] = {SCHED_OTHER, 0};
    return true;
  }
  int CurrentThreadId() override { return kControl; }

 private:
  Script& script_;
};

using Kind = LoadSchedulingChoice::Kind;
using Calls = std::vector<std::string>;

const Calls kRealtimeGrantCalls = {"direct", "connect", "limits", "overrun handler", "rttime 100000 200000",
                                   "rt 100 20", "rt 201 14", "rt 202 14"};

TEST(LoadSchedulingTest, DirectRealtimeNeedsNoService) {
  Script script;
  ScriptedSystem system(script);
  system.direct.levels = platform::kFullRealtime;
  system.direct.full = true;
  LoadSchedulingChoice choice(system);
  const LoadScheduling result = choice.Obtain(kLoad);
  EXPECT_EQ(choice.Granted(), Kind::DirectRealtime);
  EXPECT_EQ(result.notice, "");
  EXPECT_FALSE(result.launch_at_lowest_priority);
  EXPECT_EQ(script.calls, Calls{"direct"});
  EXPECT_FALSE(system.granted_elsewhere);
  EXPECT_EQ(choice.Keep(kLoad), "");
  EXPECT_EQ(script.calls, Calls{"direct"}) << "direct levels are never taken back";
}

TEST(LoadSchedulingTest, PartialDirectRealtimeKeepsItsNotice) {
  Script script;
  ScriptedSystem system(script);
  system.direct.levels = {10, 4};
  system.direct.notice = "tardix: realtime scheduling granted only up to priority 10";
  LoadSchedulingChoice choice(system);
  const LoadScheduling result = choice.Obtain(kLoad);
  EXPECT_EQ(choice.Granted(), Kind::DirectRealtime);
  EXPECT_EQ(result.notice, system.direct.notice);
  EXPECT_EQ(script.calls, Calls{"direct"});
}

TEST(LoadSchedulingTest, RealtimeKitGrantPutsTheControlThreadAboveTheLoad) {
  Script script;
  ScriptedSystem system(script);
  LoadSchedulingChoice choice(system);
  const LoadScheduling result = choice.Obtain(kLoad);
  EXPECT_EQ(choice.Granted(), Kind::ServiceRealtime);
  // The handler and the runtime limit come before the first grant; the
  // control thread is asked for before any load thread.
  EXPECT_EQ(script.calls, kRealtimeGrantCalls);
  EXPECT_EQ(choice.Levels().time_critical, 20);
  EXPECT_EQ(choice.Levels().above_normal, 14);
  EXPECT_TRUE(system.granted_elsewhere);
  EXPECT_EQ(system.levels_granted_elsewhere.above_normal, 14);
  EXPECT_FALSE(result.launch_at_lowest_priority);
  EXPECT_THAT(result.notice, HasSubstr("realtime scheduling granted by RealtimeKit up to priority 20"));
  EXPECT_THAT(result.notice, HasSubstr("realtime priority 14"));
  EXPECT_THAT(result.notice, HasSubstr("setcap cap_sys_nice"));
  EXPECT_EQ(result.notice.find('\n'), std::string::npos);
}

TEST(LoadSchedulingTest, LevelsFollowTheServiceCeiling) {
  struct Case {
    int max_priority;
    int gui;
    int load;
  };
  for (const Case& c : {Case{20, 20, 14}, Case{99, 31, 25}, Case{5, 5, 1}, Case{2, 2, 1}}) {
    Script script;
    script.limits.max_realtime_priority = c.max_priority;
    ScriptedSystem system(script);
    LoadSchedulingChoice choice(system);
    choice.Obtain(kLoad);
    EXPECT_EQ(choice.Granted(), Kind::ServiceRealtime) << c.max_priority;
    EXPECT_EQ(system.threads.scheduling[kControl].priority, c.gui) << c.max_priority;
    for (const int thread : kLoad) EXPECT_EQ(system.threads.scheduling[thread].priority, c.load) << c.max_priority;
  }
}

// Every answer but a grant leads to the next step.
TEST(LoadSchedulingTest, RefusalsFallBackStepByStep) {
  struct Case {
    const char* name;
    std::string limits_error;
    int max_priority;
    int64_t rttime_max;
    bool runtime_limit_allowed;
    std::string realtime_error;
    std::set<int> refused_threads;
    std::string high_priority_error;
    Kind expected;
    std::vector<std::string> notice_parts;
    Calls calls;
  };
  const std::vector<Case> cases = {
      {"no service", kServiceUnknown, 20, 200000, true, "", {}, "", Kind::Normal,
       {"RealtimeKit is not available: org.freedesktop.DBus.Error.ServiceUnknown", "normal priority", "nice 19"},
       {"direct", "connect", "limits"}},
      {"no system bus", "No such file or directory", 20, 200000, true, "", {}, "", Kind::Normal,
       {"RealtimeKit is not available: No such file or directory", "nice 19"}, {"direct", "connect", "limits"}},
      {"time-out reading the limits", kTimedOut, 20, 200000, true, "", {}, "", Kind::Normal,
       {"Connection timed out", "nice 19"}, {"direct", "connect", "limits"}},
      {"realtime refused", "", 20, 200000, true, kAccessDenied, {}, "", Kind::HighPriority,
       {"RealtimeKit: org.freedesktop.DBus.Error.AccessDenied", "high priority (nice -15)"},
       {"direct", "connect", "limits", "overrun handler", "rttime 100000 200000", "rt 100 20", "nice 100 -15",
        "nice 201 -15", "nice 202 -15"}},
      {"realtime time-out", "", 20, 200000, true, kTimedOut, {}, "", Kind::HighPriority,
       {"RealtimeKit: Connection timed out", "nice -15"},
       {"direct", "connect", "limits", "overrun handler", "rttime 100000 200000", "rt 100 20", "nice 100 -15",
        "nice 201 -15", "nice 202 -15"}},
      {"one load thread refused", "", 20, 200000, true, "", {202}, "", Kind::HighPriority,
       {"AccessDenied", "nice -15"},
       {"direct", "connect", "limits", "overrun handler", "rttime 100000 200000", "rt 100 20", "rt 201 14",
        "rt 202 14", "normal 201", "nice 100 -15", "nice 201 -15", "nice 202 -15"}},
      {"ceiling too low", "", 1, 200000, true, "", {}, "", Kind::HighPriority,
       {"only up to priority 1", "nice -15"}, {"direct", "connect", "limits", "nice 100 -15", "nice 201 -15",
                                               "nice 202 -15"}},
      {"no runtime allowed", "", 20, 0, true, "", {}, "", Kind::HighPriority, {"no realtime runtime", "nice -15"},
       {"direct", "connect", "limits", "nice 100 -15", "nice 201 -15", "nice 202 -15"}},
      {"runtime limit refused", "", 20, 200000, false, "", {}, "", Kind::HighPriority,
       {"runtime limit could not be set", "nice -15"},
       {"direct", "connect", "limits", "overrun handler", "rttime 100000 200000", "nice 100 -15", "nice 201 -15",
        "nice 202 -15"}},
      {"both refused", "", 20, 200000, true, kAccessDenied, {}, kAccessDenied, Kind::Normal,
       {"RealtimeKit: org.freedesktop.DBus.Error.AccessDenied; high priority: "
        "org.freedesktop.DBus.Error.AccessDenied",
        "normal priority", "nice 19"},
       {"direct", "connect", "limits", "overrun handler", "rttime 100000 200000", "rt 100 20", "nice 100 -15"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.limits_error = c.limits_error;
    script.limits.max_realtime_priority = c.max_priority;
    script.limits.rttime_usec_max = c.rttime_max;
    script.realtime_error = c.realtime_error;
    script.realtime_refused_threads = c.refused_threads;
    script.high_priority_error = c.high_priority_error;
    ScriptedSystem system(script);
    system.runtime_limit_allowed = c.runtime_limit_allowed;
    LoadSchedulingChoice choice(system);
    const LoadScheduling result = choice.Obtain(kLoad);
    EXPECT_EQ(choice.Granted(), c.expected);
    EXPECT_EQ(script.calls, c.calls);
    EXPECT_EQ(result.launch_at_lowest_priority, c.expected == Kind::Normal);
    EXPECT_THAT(result.notice, HasSubstr("tardix: realtime scheduling refused ("));
    EXPECT_THAT(result.notice, HasSubstr("setcap cap_sys_nice"));
    for (const std::string& part : c.notice_parts) EXPECT_THAT(result.notice, HasSubstr(part));
    if (c.expected != Kind::Normal) {
      EXPECT_THAT(result.notice, Not(HasSubstr("nice 19")));
    }
    // No load thread is left realtime without the others.
    for (const int thread : kLoad) EXPECT_EQ(system.SchedulingOf(thread).policy, SCHED_OTHER) << thread;
    // The load threads' own first act must not undo a nice level.
    EXPECT_EQ(system.granted_elsewhere, c.expected == Kind::HighPriority);
  }
}

TEST(LoadSchedulingTest, KeepAsksNothingWhileTheLevelsHold) {
  Script script;
  ScriptedSystem system(script);
  LoadSchedulingChoice choice(system);
  choice.Obtain(kLoad);
  EXPECT_EQ(choice.Keep(kLoad), "");
  EXPECT_EQ(choice.Keep(kLoad), "");
  EXPECT_EQ(script.calls, kRealtimeGrantCalls);
}

TEST(LoadSchedulingTest, KeepAsksAgainAfterADemotion) {
  Script script;
  ScriptedSystem system(script);
  LoadSchedulingChoice choice(system);
  choice.Obtain(kLoad);
  script.calls.clear();
  // The service's watchdog demotes every realtime thread.
  for (auto& [thread, scheduling] : system.threads.scheduling) scheduling = {SCHED_OTHER, 0};
  EXPECT_EQ(choice.Keep(kLoad), "");
  EXPECT_EQ(script.calls, (Calls{"connect", "rt 100 20", "rt 201 14", "rt 202 14"}));
  EXPECT_EQ(system.SchedulingOf(201).policy, SCHED_RR);
  EXPECT_EQ(choice.Granted(), Kind::ServiceRealtime);
}

TEST(LoadSchedulingTest, KeepAsksAgainWhenOnlyTheControlThreadFellBack) {
  Script script;
  ScriptedSystem system(script);
  LoadSchedulingChoice choice(system);
  choice.Obtain(kLoad);
  script.calls.clear();
  // Past its runtime limit the control thread dropped to normal scheduling
  // and now runs below the load.
  system.threads.scheduling[kControl] = {SCHED_OTHER, 0};
  EXPECT_EQ(choice.Keep(kLoad), "");
  EXPECT_EQ(script.calls, (Calls{"connect", "rt 100 20", "rt 201 14", "rt 202 14"}));
  EXPECT_EQ(system.SchedulingOf(kControl).policy, SCHED_RR);
}

TEST(LoadSchedulingTest, KeepReportsARefusalAndAsksAgainAtTheNextStart) {
  Script script;
  ScriptedSystem system(script);
  LoadSchedulingChoice choice(system);
  choice.Obtain(kLoad);
  script.calls.clear();
  system.threads.scheduling[202] = {SCHED_OTHER, 0};
  script.realtime_error = kAccessDenied;  // refused for 300 s after a demotion
  const std::string notice = choice.Keep(kLoad);
  EXPECT_THAT(notice, HasSubstr("RealtimeKit took realtime scheduling back and refused it again"));
  EXPECT_THAT(notice, HasSubstr(kAccessDenied));
  EXPECT_THAT(notice, HasSubstr("high priority (nice -15)"));
  EXPECT_EQ(notice.find('\n'), std::string::npos);
  EXPECT_EQ(script.calls, (Calls{"connect", "rt 100 20", "limits", "nice 100 -15", "nice 201 -15", "nice 202 -15"}));

  // Later the service grants again: the next Start gets realtime back.
  script.realtime_error.clear();
  script.calls.clear();
  EXPECT_EQ(choice.Keep(kLoad), "");
  EXPECT_EQ(script.calls, (Calls{"connect", "rt 100 20", "rt 201 14", "rt 202 14"}));
}

TEST(LoadSchedulingTest, KeepWithTheServiceGoneSaysNormalPriority) {
  Script script;
  ScriptedSystem system(script);
  LoadSchedulingChoice choice(system);
  choice.Obtain(kLoad);
  for (auto& [thread, scheduling] : system.threads.scheduling) scheduling = {SCHED_OTHER, 0};
  script.realtime_error = kServiceUnknown;
  script.limits_error = kServiceUnknown;
  const std::string notice = choice.Keep(kLoad);
  EXPECT_THAT(notice, HasSubstr(kServiceUnknown));
  EXPECT_THAT(notice, HasSubstr("the load runs at normal priority"));
}

TEST(LoadSchedulingTest, KeepLeavesOtherGrantsAlone) {
  for (const bool high_priority : {false, true}) {
    Script script;
    script.limits_error = high_priority ? "" : kServiceUnknown;
    script.realtime_error = kAccessDenied;
    ScriptedSystem system(script);
    LoadSchedulingChoice choice(system);
    choice.Obtain(kLoad);
    const std::size_t calls = script.calls.size();
    EXPECT_EQ(choice.Keep(kLoad), "");
    EXPECT_EQ(script.calls.size(), calls) << "high priority: " << high_priority;
  }
}

TEST(LoadSchedulingTest, RuntimeLimitKeepsTheSoftLimitWellBelowTheHardOne) {
  struct Case {
    int64_t max;
    int64_t soft;
    int64_t hard;
  };
  for (const Case& c : {Case{200000, 100000, 200000}, Case{50000, 25000, 50000}, Case{1, 0, 0}, Case{0, 0, 0},
                        Case{-5, 0, 0}}) {
    const RealtimeRuntimeLimit limit = RuntimeLimitWithin(c.max);
    EXPECT_EQ(limit.soft_us, c.soft) << c.max;
    EXPECT_EQ(limit.hard_us, c.hard) << c.max;
  }
}

}  // namespace
}  // namespace tardix
