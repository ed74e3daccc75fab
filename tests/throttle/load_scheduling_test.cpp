// The choice of scheduling fed by a scripted system and a scripted
// RealtimeKit that keeps the service's own rules (its thread and burst
// limits, SCHED_RR for realtime, SCHED_OTHER at a nice level for high
// priority) and a clock of its own: the order of the steps, what each
// request asks for, the fallbacks after every kind of refusal, the upkeep
// before each Start, and in every outcome the rule that the load never
// ends up level with or above its control thread.
#include "throttle/load_scheduling.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <deque>
#include <functional>
#include <map>
#include <set>

namespace tardix {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

// The id that CurrentThreadId reports, so the thread that calls Obtain and Keep is the control
// thread.
constexpr int kControl = 100;
const std::vector<int> kLoad = {201, 202};
constexpr const char* kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
constexpr const char* kServiceUnknown = "org.freedesktop.DBus.Error.ServiceUnknown";
// Serves two purposes: the scripted service returns it when a deadline passes, and some cases set
// it as an error to get a time-out without moving the clock that far.
constexpr const char* kTimedOut = "Connection timed out";

// Ids run upward from 201, so LoadThreads(2) equals kLoad and expected call lists can name the
// threads directly.
std::vector<int> LoadThreads(int count) {
  std::vector<int> threads;
  for (int i = 0; i < count; ++i) threads.push_back(201 + i);
  return threads;
}

// The defaults describe a thread nobody has raised. Resetting a thread to FakeThread{} is
// therefore the same as taking back whatever it was granted.
struct FakeThread {
  int policy = SCHED_OTHER;
  int priority = 0;
  int nice = 0;
};

// The scripted machine: threads, a clock, the service's answers, and the log
// of what was asked, in order.
struct World {
  // Looking up an id with operator[] creates it at the defaults, so no test has to register its
  // threads before using them.
  std::map<int, FakeThread> threads;
  // Time moves only when a scripted request takes its round trip or a row adds to it. Time-outs
  // and the 20 s burst window are therefore tested without waiting.
  Clock::time_point now = Clock::time_point(std::chrono::seconds(1000));
  std::vector<std::string> calls;  // "rt 201 14", "nice 100 -15", ...

  // The service.
  std::string limits_error;  // empty: the limits are read
  platform::RealtimeKitLimits limits{20, -15, 200000};
  // A blanket error is returned before the service's caps are looked at, so such a request is not
  // entered in the burst count. A refusal through realtime_refused comes after the caps and does
  // use up a request.
  std::string realtime_error;            // for every thread, or
  std::set<int> realtime_refused;        // for these threads only
  std::string high_priority_error;
  std::set<int> high_priority_refused;
  std::chrono::milliseconds answer_after{3};  // each request's round trip
  int threads_per_user = 25;
  int requests_per_burst = 25;
  // Times of the requests that got past the burst check, oldest first. Because the deque lives in
  // World and not in the connection, it carries over from Obtain to Keep, as the service's own
  // count would.
  std::deque<Clock::time_point> requests;     // the service's own count
  // Takes up places under threads_per_user. With 23 here the control thread is the 24th raised
  // thread and 201 the 25th, so 202 is refused.
  int other_clients_threads = 0;              // raised for the user's other programs
  // Stays at zero as long as the choice works out beforehand that a request would break the thread
  // or burst limit and does not send it. EveryOutcome checks this at the end of each row.
  int refused_for_a_limit = 0;                // requests refused by caps the choice knows of

  // The system.
  platform::RealtimeGrant direct;  // refused unless a row sets levels
  std::set<int> direct_refused;    // threads the system will not raise
  bool runtime_limit_allowed = true;
  platform::RealtimeRuntime runtime;  // as found: none
  // Tells whether the load threads were told that their scheduling was settled for them. It is set
  // without an entry in calls, so tests read this field instead of looking for a logged step.
  bool granted_elsewhere = false;
  platform::RealtimeLevels levels_granted_elsewhere;

  // Realtime under either policy or a nice level below 0 counts as raised. A thread at nice 0 or
  // above under SCHED_OTHER takes no place under the service's cap.
  bool Raised(int thread) {
    const FakeThread& t = threads[thread];
    return t.policy != SCHED_OTHER || t.nice < 0;
  }
  // The control thread counts along with the load threads. That is why 24 load threads are the
  // most that fit under a cap of 25.
  int RaisedCount() {
    int count = other_clients_threads;
    for (auto& [id, t] : threads) count += (t.policy != SCHED_OTHER || t.nice < 0) ? 1 : 0;
    return count;
  }
  // A round trip that ends by the deadline, and the service's caps:
  // empty when they let the request through.
  std::string Pass(int thread, Clock::time_point deadline) {
    // An answer that would come too late moves the clock only as far as the deadline. With 100 ms
    // left and a 900 ms answer, 100 ms pass and the request is neither counted nor granted. The
    // max keeps the clock from running backwards when the deadline has already gone by.
    if (now + answer_after > deadline) {
      now = std::max(now, deadline);
      return kTimedOut;
    }
    // The clock moves before the burst window is trimmed, so a request is judged at the time its
    // round trip ends. Entries exactly 20 s old are dropped.
    now += answer_after;
    while (!requests.empty() && now - requests.front() >= std::chrono::seconds(20)) requests.pop_front();
    if (static_cast<int>(requests.size()) >= requests_per_burst) {
      ++refused_for_a_limit;
      return kAccessDenied;
    }
    // The request is recorded before the thread cap is checked, so one that the cap refuses still
    // uses up part of the burst.
    requests.push_back(now);
    // A thread that is already raised takes no new place, so it can be asked for again even at the
    // cap. With 24 load threads the last one sees 24 raised and passes, while a 26th thread would
    // see 25 and be refused.
    if (!Raised(thread) && RaisedCount() >= threads_per_user) {
      // The choice cannot know how many threads the user's other programs have raised. A refusal
      // caused by them is therefore not held against it.
      if (other_clients_threads == 0) ++refused_for_a_limit;
      return kAccessDenied;
    }
    return {};
  }
};

// Each connection has its own deadline, but all lasting state sits in World. A new connection made
// by Keep therefore finds the same threads, clock and request history.
class ScriptedRealtimeKit final : public platform::RealtimeKit {
 public:
  ScriptedRealtimeKit(World& world, Clock::time_point deadline) : world_(world), deadline_(deadline) {}

  // Reading the limits costs a round trip but takes no place in the burst count. On an error or a
  // time-out the caller's limits are left unwritten.
  platform::ServiceAnswer ReadLimits(platform::RealtimeKitLimits& limits) override {
    world_.calls.push_back("limits");
    if (world_.now + world_.answer_after > deadline_) {
      world_.now = std::max(world_.now, deadline_);
      return {false, kTimedOut};
    }
    world_.now += world_.answer_after;
    if (!world_.limits_error.empty()) return {false, world_.limits_error};
    limits = world_.limits;
    return {true, {}};
  }
  // The request is logged first, so refused requests show up in calls too. A blanket error comes
  // next, then the caps, then the refusal for single threads, and the thread changes only after
  // all of them have let it through. Its nice level is kept.
  platform::ServiceAnswer MakeThreadRealtime(pid_t thread, int priority) override {
    world_.calls.push_back("rt " + std::to_string(thread) + " " + std::to_string(priority));
    if (!world_.realtime_error.empty()) return Refuse(world_.realtime_error);
    const std::string error = world_.Pass(thread, deadline_);
    if (!error.empty()) return {false, error};
    if (world_.realtime_refused.count(thread) != 0) return {false, kAccessDenied};
    FakeThread& t = world_.threads[thread];
    t.policy = SCHED_RR;
    t.priority = priority;
    return {true, {}};
  }
  // Follows the same order of checks as MakeThreadRealtime. A grant also takes the thread out of
  // realtime, because a nice level has effect only under SCHED_OTHER.
  platform::ServiceAnswer MakeThreadHighPriority(pid_t thread, int nice) override {
    world_.calls.push_back("nice " + std::to_string(thread) + " " + std::to_string(nice));
    if (!world_.high_priority_error.empty()) return Refuse(world_.high_priority_error);
    const std::string error = world_.Pass(thread, deadline_);
    if (!error.empty()) return {false, error};
    if (world_.high_priority_refused.count(thread) != 0) return {false, kAccessDenied};
    FakeThread& t = world_.threads[thread];
    t.policy = SCHED_OTHER;
    t.priority = 0;
    t.nice = nice;
    return {true, {}};
  }

 private:
  // A refusal still costs the round trip.
  platform::ServiceAnswer Refuse(const std::string& error) {
    // Uses the same deadline rule as Pass but leaves the request history alone. A blanket refusal
    // that comes too late is reported as a time-out and not as the scripted error.
    if (world_.now + world_.answer_after > deadline_) {
      world_.now = std::max(world_.now, deadline_);
      return {false, kTimedOut};
    }
    world_.now += world_.answer_after;
    return {false, error};
  }

  World& world_;
  Clock::time_point deadline_;
};

// Plays the operating system's part on the same World as the service. Calls that change something
// are logged, apart from UseLevelsGrantedElsewhere, while plain reads are not. A Keep that only
// looks at the threads therefore leaves calls as it was.
class ScriptedSystem final : public SchedulingSystem {
 public:
  explicit ScriptedSystem(World& world) : world_(world) {}

  Clock::time_point Now() override { return world_.now; }
  platform::RealtimeGrant EnterRealtimeClass() override {
    world_.calls.push_back("direct");
    return world_.direct;
  }
  // Connecting succeeds in each script. A missing service or bus shows up as an error on the first
  // request, and the deadline given here then bounds each request on this connection.
  std::unique_ptr<platform::RealtimeKit> ConnectRealtimeKit(Clock::time_point deadline) override {
    world_.calls.push_back("connect");
    return std::make_unique<ScriptedRealtimeKit>(world_, deadline);
  }
  platform::RealtimeRuntime CurrentRealtimeRuntime() override { return world_.runtime; }
  // Logs the limit asked for and returns the scripted answer. It does not alter world.runtime, so
  // CurrentRealtimeRuntime goes on reporting the limit as found.
  bool LimitRealtimeRuntime(int64_t soft_us, int64_t hard_us) override {
    world_.calls.push_back("rttime " + std::to_string(soft_us) + " " + std::to_string(hard_us));
    return world_.runtime_limit_allowed;
  }
  void FallBackToNormalOnRealtimeOverrun(const char* program) override {
    world_.calls.push_back(std::string("overrun handler ") + program);
  }
  void UseLevelsGrantedElsewhere(platform::RealtimeLevels levels) override {
    world_.granted_elsewhere = true;
    world_.levels_granted_elsewhere = levels;
  }
  platform::CurrentScheduling SchedulingOf(int thread) override {
    const FakeThread& t = world_.threads[thread];
    return {t.policy, t.priority};
  }
  int NiceOf(int thread) override { return world_.threads[thread].nice; }
  // Only policy and priority are reset and the nice level stays. A thread that must end at normal
  // priority also needs its nice level brought back to 0 if it had been lowered.
  bool SetThreadNormal(int thread) override {
    world_.calls.push_back("normal " + std::to_string(thread));
    world_.threads[thread].policy = SCHED_OTHER;
    world_.threads[thread].priority = 0;
    return true;
  }
  // Direct grants use SCHED_FIFO and the service uses SCHED_RR, so a thread's policy shows which
  // way it was raised. A refused thread keeps its earlier state, but the attempt is logged.
  bool SetThreadRealtime(int thread, int priority) override {
    world_.calls.push_back("fifo " + std::to_string(thread) + " " + std::to_string(priority));
    if (world_.direct_refused.count(thread) != 0) return false;
    world_.threads[thread].policy = SCHED_FIFO;
    world_.threads[thread].priority = priority;
    return true;
  }
  // Going from -12 back to 0 is allowed and going from 0 to -15 is not. Lower nice levels can
  // therefore come only from the service, and the choice can still undo them by itself.
  bool SetThreadNice(int thread, int nice) override {
    world_.calls.push_back("renice " + std::to_string(thread) + " " + std::to_string(nice));
    // Without privilege a nice level may only go up.
    if (nice < world_.threads[thread].nice) return false;
    world_.threads[thread].nice = nice;
    return true;
  }
  int CurrentThreadId() override { return kControl; }
  // The path appears in the setcap advice that tardix-run prints, and the user name below appears
  // in the advised limits.conf line. Both are fixed so that whole notices can be compared.
  std::string ProgramPath() override { return "/opt/tardix/bin/tardix-run"; }
  std::string UserName() override { return "newbie"; }

 private:
  World& world_;
};

using Kind = LoadSchedulingChoice::Kind;
using Calls = std::vector<std::string>;

// How a thread's level reads in a notice.
std::string LevelText(const FakeThread& t) {
  if (t.policy == SCHED_RR || t.policy == SCHED_FIFO) return "realtime priority " + std::to_string(t.priority);
  if (t.nice < 0) return "high priority (nice " + std::to_string(t.nice) + ")";
  return "normal priority";
}

// Puts both kinds of scheduling on one scale. Nice -15 ranks 15, nice -12 ranks 12 and realtime
// priority 14 ranks 1014. The 1000 places the lowest realtime priority above the best nice level.
int Rank(const FakeThread& t) { return t.policy == SCHED_OTHER ? -t.nice : 1000 + t.priority; }

// The rule every outcome keeps, read from the threads themselves: (a) the
// load threads alike, (b) the control thread strictly above them, or all
// at normal scheduling with started programs at nice 19, (c) the notice
// and the summary say which.
void ExpectTheLoadBelowItsControl(World& world, const std::vector<int>& load, const LoadScheduling& result) {
  const FakeThread control = world.threads[kControl];
  const FakeThread first = world.threads[load.front()];
  for (const int thread : load) {
    const FakeThread& t = world.threads[thread];
    EXPECT_EQ(t.policy, first.policy) << "load thread " << thread;
    EXPECT_EQ(t.priority, first.priority) << "load thread " << thread;
    EXPECT_EQ(t.nice, first.nice) << "load thread " << thread;
  }
  const bool load_normal = first.policy == SCHED_OTHER && first.nice == 0;
  const bool control_normal = control.policy == SCHED_OTHER && control.nice == 0;
  // With both at normal the ranks are equal and the strict comparison below could not hold. What
  // keeps the load from crowding out its control here is that started programs run at nice 19.
  if (control_normal && load_normal) {
    EXPECT_TRUE(result.launch_at_lowest_priority) << "all normal: started programs must start at nice 19";
  } else {
    EXPECT_GT(Rank(control), Rank(first)) << "control " << LevelText(control) << ", load " << LevelText(first);
  }
  // The flag follows the load alone. A control thread at realtime priority 20 over a load at
  // normal priority still means that started programs go to nice 19.
  EXPECT_EQ(result.launch_at_lowest_priority, load_normal);
  EXPECT_THAT(result.summary, HasSubstr("the control thread at " + LevelText(control)));
  EXPECT_THAT(result.summary, HasSubstr(std::to_string(load.size()) + " load threads at " + LevelText(first)));
  EXPECT_EQ(result.summary.find('\n'), std::string::npos);
  EXPECT_EQ(result.notice.find('\n'), std::string::npos);
  // An empty notice is allowed, for example after a full direct grant or a Keep that lost nothing.
  // When there is one, it must name the level the load threads really hold.
  if (!result.notice.empty()) {
    EXPECT_THAT(result.notice, HasSubstr("the load runs at " + LevelText(first)));
    if (load_normal) {
      EXPECT_THAT(result.notice, HasSubstr("nice 19"));
    } else {
      EXPECT_THAT(result.notice, Not(HasSubstr("nice 19")));
    }
  }
}

// Rows: what the machine does before Obtain, and before a Keep (none: no
// Keep), and what the load threads hold at the end.
struct Row {
  const char* name;
  int load_threads;
  std::function<void(World&)> before_obtain;
  std::function<void(World&)> before_keep;
  Kind expected;
  std::vector<std::string> notice_parts;  // in the last notice
};

// Grants the full levels, which the direct test below shows as 31 for the control thread and 25
// for the load.
void FullDirectRealtime(World& world) {
  world.direct.levels = platform::kFullRealtime;
  world.direct.ceiling = 31;
}

// The service's watchdog: every thread it raised goes back to SCHED_OTHER
// at nice 0, without notice.
void Watchdog(World& world) {
  // Resets the control thread as well as the load, nice levels included. Afterwards the whole
  // machine looks as it did before Obtain, except for the clock and the request history.
  for (auto& [id, t] : world.threads) t = FakeThread{};
}

// Drops a single thread out of realtime and keeps its nice level, as happens when one thread runs
// past its runtime limit. The other threads keep their grants, which can leave the control thread
// below the load.
void Demote(World& world, int thread) {
  world.threads[thread].policy = SCHED_OTHER;
  world.threads[thread].priority = 0;
}

// The limits can still be read here. The choice therefore gets as far as asking for each kind of
// grant and has to handle both refusals.
void EveryRequestRefused(World& world) {
  world.realtime_error = kAccessDenied;
  world.high_priority_error = kAccessDenied;
}

// Some numbers recur in the rows. Under a window at nice -15 the load gets -12, but under a
// realtime window it may have -15 itself. With 32 load threads the control thread makes 33, more
// than the 25 the service raises, so the load ends at normal priority even where the window is
// granted a level.
const Row kRows[] = {
    // Obtain.
    {"direct realtime", 2, FullDirectRealtime, nullptr, Kind::DirectRealtime, {}},
    {"direct realtime, 32 processors", 32, FullDirectRealtime, nullptr, Kind::DirectRealtime, {}},
    {"direct realtime inside an rtprio limit", 2,
     [](World& w) {
       w.direct.levels = {10, 4};
       w.direct.ceiling = 10;
     },
     nullptr, Kind::DirectRealtime, {"granted only up to priority 10", "realtime priority 4"}},
    {"direct realtime refused for a load thread", 2,
     [](World& w) {
       FullDirectRealtime(w);
       // The request for 201 comes before the one for 202, so 201 is already realtime when 202 is
       // refused. It must be taken back to normal, or the load threads would not be alike.
       w.direct_refused = {202};
     },
     nullptr, Kind::Normal, {"refused a load thread's level", "normal priority"}},
    {"service grants every thread", 2, nullptr, nullptr, Kind::ServiceRealtime,
     {"granted by RealtimeKit up to priority 20", "realtime priority 14 below the window's 20"}},
    {"service grants, 24 processors: 25 threads fit", 24, nullptr, nullptr, Kind::ServiceRealtime,
     {"realtime priority 14"}},
    {"service grants, 32 processors: more threads than it raises", 32, nullptr, nullptr, Kind::Normal,
     {"at most 25 threads per user", "the window at realtime priority 20"}},
    {"no service", 2, [](World& w) { w.limits_error = kServiceUnknown; }, nullptr, Kind::Normal,
     {"(RealtimeKit not installed)"}},
    {"no system bus", 32, [](World& w) { w.limits_error = "No such file or directory"; }, nullptr, Kind::Normal,
     {"(no system bus)"}},
    {"time-out reading the limits", 2, [](World& w) { w.answer_after = std::chrono::milliseconds(2000); }, nullptr,
     Kind::Normal, {"(RealtimeKit did not answer in time)"}},
    {"every request answered after 0.9 s", 2, [](World& w) { w.answer_after = std::chrono::milliseconds(900); },
     nullptr, Kind::Normal, {"(RealtimeKit did not answer in time; high priority: RealtimeKit did not answer in time)"}},
    {"every request answered after 0.4 s", 2, [](World& w) { w.answer_after = std::chrono::milliseconds(400); },
     nullptr, Kind::Normal, {"(RealtimeKit did not answer in time; high priority: RealtimeKit did not answer in time)"}},
    {"realtime refused", 2, [](World& w) { w.realtime_error = kAccessDenied; }, nullptr, Kind::HighPriority,
     {"high priority (nice -12) below the window at high priority (nice -15)"}},
    {"realtime refused, 32 processors", 32, [](World& w) { w.realtime_error = kAccessDenied; }, nullptr,
     Kind::Normal, {"the window at high priority (nice -15)"}},
    {"one load thread refused realtime", 2, [](World& w) { w.realtime_refused = {202}; }, nullptr,
     Kind::HighPriority, {"high priority (nice -15) below the window at realtime priority 20"}},
    {"one load thread refused everything", 2,
     [](World& w) {
       // With 202 refused both ways no raised level is open to the whole load. It ends at normal
       // priority while the window keeps its realtime 20.
       w.realtime_refused = {202};
       w.high_priority_refused = {202};
     },
     nullptr, Kind::Normal, {"the window at realtime priority 20"}},
    {"partial high priority undone", 2,
     [](World& w) {
       w.realtime_error = kAccessDenied;
       // Thread 201 is granted nice -12 before 202 is refused. For the load to end alike, 201 has
       // to come back up to 0, a step SetThreadNice allows because it goes upward.
       w.high_priority_refused = {202};
     },
     nullptr, Kind::Normal, {"the window at high priority (nice -15)"}},
    {"everything refused", 2, EveryRequestRefused, nullptr, Kind::Normal, {"normal priority"}},
    {"everything refused, 32 processors", 32, EveryRequestRefused, nullptr, Kind::Normal, {"normal priority"}},
    {"the user's other programs hold 23 raised threads", 2, [](World& w) { w.other_clients_threads = 23; },
     nullptr, Kind::Normal, {"the window at realtime priority 20", "nice 19"}},

    // Keep, after a full grant unless the row says otherwise.
    {"keep: nothing lost", 2, nullptr, [](World&) {}, Kind::ServiceRealtime, {}},
    {"keep: the watchdog demoted everything, granted again", 2, nullptr, Watchdog, Kind::ServiceRealtime, {}},
    {"keep: the watchdog demoted everything, 32 processors", 32, nullptr, Watchdog, Kind::Normal, {}},
    {"keep: the window overran, the service refuses everything", 2, nullptr,
     [](World& w) {
       // The load threads still hold realtime priority 14 while the window is back at normal, so
       // the load is above its control. Since the window cannot get its level back, the load has
       // to come down.
       Demote(w, kControl);
       EveryRequestRefused(w);
     },
     Kind::Normal, {"took realtime scheduling back", "normal priority"}},
    {"keep: the window overran, 32 processors, refused", 32, nullptr,
     [](World& w) {
       // Here Obtain left the load at normal priority and raised only the window. Once the window
       // has lost its level and is refused again, all threads are normal.
       Demote(w, kControl);
       EveryRequestRefused(w);
     },
     Kind::Normal, {"took realtime scheduling back", "normal priority"}},
    {"keep: a load thread overran, the thread cap refuses it", 2, nullptr,
     [](World& w) {
       // Thread 201 still holds its realtime grant, but 202 can get neither kind back. The load
       // must be alike, so 201 has to give its grant up too.
       Demote(w, 202);
       w.realtime_error = kAccessDenied;
       w.high_priority_refused = {202};
     },
     Kind::Normal, {"took realtime scheduling back", "normal priority"}},
    {"keep: a load thread overran, granted again", 2, nullptr, [](World& w) { Demote(w, 202); },
     Kind::ServiceRealtime, {}},
    {"keep: the watchdog demoted, realtime refused, high priority granted", 2, nullptr,
     [](World& w) {
       // The window is refused realtime too and settles at nice -15. The load therefore goes to
       // -12, not to the -15 it may have under a realtime window.
       Watchdog(w);
       w.realtime_error = kAccessDenied;
     },
     Kind::HighPriority, {"took realtime scheduling back", "high priority (nice -12)"}},
    {"keep: the service is gone", 2, nullptr,
     [](World& w) {
       Watchdog(w);
       // Keep does not read the limits again, so a service that has gone away must show itself in
       // the requests. Both kinds carry the error, and the notice names the cause twice.
       w.realtime_error = kServiceUnknown;
       w.high_priority_error = kServiceUnknown;
     },
     Kind::Normal, {"(RealtimeKit not installed; high priority: RealtimeKit not installed)", "normal priority"}},
    {"keep: every request answered after 0.9 s", 2, nullptr,
     [](World& w) {
       Watchdog(w);
       w.answer_after = std::chrono::milliseconds(900);
     },
     Kind::Normal, {"(RealtimeKit did not answer in time; high priority: RealtimeKit did not answer in time)"}},
    {"keep: the burst limit is used up", 24, nullptr, Watchdog, Kind::Normal,
     {"at most 25 requests in 20 s", "normal priority"}},
    {"keep: the burst limit has passed", 24, nullptr,
     [](World& w) {
       Watchdog(w);
       // Obtain used all 25 requests: one for the window and 24 for the load. After 21 s each of
       // them is older than the 20 s window, which leaves room for the 25 that Keep needs.
       w.now += std::chrono::seconds(21);
     },
     Kind::ServiceRealtime, {}},
    {"keep: high priority lost, granted again", 2, [](World& w) { w.realtime_error = kAccessDenied; }, Watchdog,
     Kind::HighPriority, {}},
    {"keep: direct realtime, a load thread overran", 2, FullDirectRealtime, [](World& w) { Demote(w, 201); },
     Kind::DirectRealtime, {}},
    {"keep: direct realtime, the system refuses it again", 2, FullDirectRealtime,
     [](World& w) {
       Demote(w, 201);
       // Thread 202 still holds its direct level when 201 is refused. It must be lowered to match,
       // and the notice says the level could not be got back.
       w.direct_refused = {201};
     },
     Kind::Normal, {"could not get it back", "normal priority"}},
    {"keep: direct realtime, the window overran", 32, FullDirectRealtime, [](World& w) { Demote(w, kControl); },
     Kind::DirectRealtime, {}},
};

// gtest names a failing row by its name, not its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class EveryOutcome : public ::testing::TestWithParam<Row> {};

TEST_P(EveryOutcome, KeepsTheLoadBelowItsControlAndSaysSo) {
  const Row& row = GetParam();
  World world;
  const std::vector<int> load = LoadThreads(row.load_threads);
  if (row.before_obtain) row.before_obtain(world);
  // The system keeps a reference to world, so world is declared first and outlives it. Changes
  // that before_keep makes to world later are seen through the same system.
  ScriptedSystem system(world);
  LoadSchedulingChoice choice(system);

  // Both times come from the scripted clock. The check is therefore that all round trips together
  // fit the deadline, not that the code runs fast.
  Clock::time_point began = world.now;
  LoadScheduling result = choice.Obtain(load);
  EXPECT_LE(world.now - began, kSchedulingDeadline) << "Obtain";
  {
    SCOPED_TRACE("after Obtain");
    ExpectTheLoadBelowItsControl(world, load, result);
  }
  if (row.before_keep) {
    row.before_keep(world);
    began = world.now;
    // Replaces the result of Obtain, so in rows with a Keep the notice checks at the end apply to
    // the later notice.
    result = choice.Keep(load);
    EXPECT_LE(world.now - began, kSchedulingDeadline) << "Keep";
    SCOPED_TRACE("after Keep");
    ExpectTheLoadBelowItsControl(world, load, result);
  }
  EXPECT_EQ(choice.Granted(), row.expected);
  for (const std::string& part : row.notice_parts) EXPECT_THAT(result.notice, HasSubstr(part));
  // A row that lists no notice parts demands an empty notice; it does not mean the notice goes
  // unchecked.
  if (row.notice_parts.empty()) {
    EXPECT_EQ(result.notice, "");
  }
  EXPECT_EQ(world.refused_for_a_limit, 0) << "a request the service's limits could only refuse was made";
}

INSTANTIATE_TEST_SUITE_P(LoadScheduling, EveryOutcome, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and requires them to be unique, so row names must still
                             // differ after the replacement. "direct realtime, 32 processors"
                             // becomes "direct_realtime__32_processors". The cast is needed
                             // because isalnum is undefined for negative char values.
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return name;
                         });

// The whole conversation for a service grant with two load threads. The soft runtime limit is
// three quarters of the hard one, 150000 of 200000, and the load sits six priorities below the
// window, 14 against 20.
const Calls kRealtimeGrantCalls = {"overrun handler tardix", "direct",    "connect",   "limits",
                                   "rttime 150000 200000",   "rt 100 20", "rt 201 14", "rt 202 14"};

TEST(LoadSchedulingTest, DirectRealtimeNeedsNoService) {
  World world;
  FullDirectRealtime(world);
  ScriptedSystem system(world);
  LoadSchedulingChoice choice(system);
  const LoadScheduling result = choice.Obtain(kLoad);
  EXPECT_EQ(choice.Granted(), Kind::DirectRealtime);
  EXPECT_EQ(result.notice, "");
  EXPECT_FALSE(result.launch_at_lowest_priority);
  // The control thread first, then each load thread, by id.
  EXPECT_EQ(world.calls, (Calls{"overrun handler tardix", "direct", "fifo 100 31", "fifo 201 25", "fifo 202 25"}));
  EXPECT_TRUE(world.granted_elsewhere);
  EXPECT_EQ(world.levels_granted_elsewhere.time_critical, 31);
  EXPECT_EQ(choice.Keep(kLoad).notice, "");
  // Obtain made five calls. Keep compares the threads with the granted levels through unlogged
  // reads and finds nothing to repair, so the count stays at five.
  EXPECT_EQ(world.calls.size(), 5u) << "direct levels that hold are left alone";
}

TEST(LoadSchedulingTest, PartialDirectRealtimeSaysSo) {
  World world;
  world.direct.levels = {10, 4};
  world.direct.ceiling = 10;
  ScriptedSystem system(world);
  LoadSchedulingChoice choice(system);
  const LoadScheduling result = choice.Obtain(kLoad);
  EXPECT_EQ(choice.Granted(), Kind::DirectRealtime);
  EXPECT_EQ(result.notice,
            "tardix: realtime scheduling granted only up to priority 10; the load runs at realtime priority 4 below "
            "the window's 10 (for the full levels, add the line \"newbie - rtprio 31\" to "
            "/etc/security/limits.conf and log in again)");
  // There is no connect entry. A direct grant up to priority 10 is kept as it is, although the
  // scripted service would have offered 20.
  EXPECT_EQ(world.calls, (Calls{"overrun handler tardix", "direct", "fifo 100 10", "fifo 201 4", "fifo 202 4"}));
}

TEST(LoadSchedulingTest, RealtimeKitGrantPutsTheControlThreadAboveTheLoad) {
  World world;
  ScriptedSystem system(world);
  LoadSchedulingChoice choice(system);
  const LoadScheduling result = choice.Obtain(kLoad);
  EXPECT_EQ(choice.Granted(), Kind::ServiceRealtime);
  // The handler and the runtime limit come before the first grant; the
  // control thread is asked for before any load thread.
  EXPECT_EQ(world.calls, kRealtimeGrantCalls);
  EXPECT_EQ(choice.Levels().time_critical, 20);
  EXPECT_EQ(choice.Levels().above_normal, 14);
  EXPECT_TRUE(world.granted_elsewhere);
  EXPECT_EQ(world.levels_granted_elsewhere.above_normal, 14);
  EXPECT_FALSE(result.launch_at_lowest_priority);
  EXPECT_THAT(result.notice, HasSubstr("realtime scheduling granted by RealtimeKit up to priority 20"));
  EXPECT_THAT(result.notice, HasSubstr("realtime priority 14"));
  // The window gives up every capability at start: setcap cannot help it.
  EXPECT_THAT(result.notice, HasSubstr("add the line \"newbie - rtprio 31\" to /etc/security/limits.conf and log "
                                       "in again"));
  EXPECT_THAT(result.notice, Not(HasSubstr("setcap")));
  EXPECT_EQ(result.notice.find('\n'), std::string::npos);
  EXPECT_EQ(result.summary,
            "scheduling: the control thread at realtime priority 20, 2 load threads at realtime priority 14 "
            "(through RealtimeKit)");
}

TEST(LoadSchedulingTest, LevelsFollowTheServiceCeiling) {
  struct Case {
    int max_priority;
    int gui;
    int load;
  };
  // The load gets six less than the window but not less than 1, so 20 gives 14 while 5 and 2 both
  // give 1. A ceiling of 99 is held at 31 for the window, which puts the load at 25. Two is the
  // lowest ceiling that still leaves the window strictly above.
  for (const Case& c : {Case{20, 20, 14}, Case{99, 31, 25}, Case{5, 5, 1}, Case{2, 2, 1}}) {
    World world;
    world.limits.max_realtime_priority = c.max_priority;
    ScriptedSystem system(world);
    LoadSchedulingChoice choice(system);
    choice.Obtain(kLoad);
    EXPECT_EQ(choice.Granted(), Kind::ServiceRealtime) << c.max_priority;
    EXPECT_EQ(world.threads[kControl].priority, c.gui) << c.max_priority;
    for (const int thread : kLoad) EXPECT_EQ(world.threads[thread].priority, c.load) << c.max_priority;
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
    // These threads are refused realtime only; a later request for high priority can still succeed
    // for them.
    std::set<int> refused_threads;
    std::string high_priority_error;
    Kind expected;
    std::vector<std::string> notice_parts;
    Calls calls;
  };
  // Each case begins with these four calls. The ones that fail while reading the limits also end
  // there, because nothing more is asked of a service that did not answer.
  const Calls prefix = {"overrun handler tardix", "direct", "connect", "limits"};
  const auto with = [&](Calls tail) {
    Calls calls = prefix;
    calls.insert(calls.end(), tail.begin(), tail.end());
    return calls;
  };
  // The lists show where each attempt stops. If the window is refused a kind of grant, the load is
  // not asked for that kind. If only 202 is refused realtime, 201 is set back to normal first and
  // both then go to nice -15 under the window's realtime. A ceiling of 1 or a runtime of 0 rules
  // realtime out before the runtime limit is set.
  const std::vector<Case> cases = {
      {"no service", kServiceUnknown, 20, 200000, true, "", {}, "", Kind::Normal,
       {"(RealtimeKit not installed)", "normal priority", "nice 19"},
       prefix},
      {"no system bus", "No such file or directory", 20, 200000, true, "", {}, "", Kind::Normal,
       {"(no system bus)", "nice 19"}, prefix},
      {"time-out reading the limits", kTimedOut, 20, 200000, true, "", {}, "", Kind::Normal,
       {"(RealtimeKit did not answer in time)", "nice 19"}, prefix},
      {"realtime refused", "", 20, 200000, true, kAccessDenied, {}, "", Kind::HighPriority,
       {"(refused by the system's policy)", "high priority (nice -15)"},
       with({"rttime 150000 200000", "rt 100 20", "nice 100 -15", "nice 201 -12", "nice 202 -12"})},
      {"realtime time-out", "", 20, 200000, true, kTimedOut, {}, "", Kind::HighPriority,
       {"(RealtimeKit did not answer in time)", "nice -15"},
       with({"rttime 150000 200000", "rt 100 20", "nice 100 -15", "nice 201 -12", "nice 202 -12"})},
      {"one load thread refused", "", 20, 200000, true, "", {202}, "", Kind::HighPriority,
       {"(refused by the system's policy)", "nice -15"},
       with({"rttime 150000 200000", "rt 100 20", "rt 201 14", "rt 202 14", "normal 201", "nice 201 -15",
             "nice 202 -15"})},
      {"ceiling too low", "", 1, 200000, true, "", {}, "", Kind::HighPriority,
       {"only up to priority 1", "nice -15"}, with({"nice 100 -15", "nice 201 -12", "nice 202 -12"})},
      {"no runtime allowed", "", 20, 0, true, "", {}, "", Kind::HighPriority, {"no realtime runtime", "nice -15"},
       with({"nice 100 -15", "nice 201 -12", "nice 202 -12"})},
      {"runtime limit refused", "", 20, 200000, false, "", {}, "", Kind::HighPriority,
       {"runtime limit could not be set", "nice -15"},
       with({"rttime 150000 200000", "nice 100 -15", "nice 201 -12", "nice 202 -12"})},
      {"both refused", "", 20, 200000, true, kAccessDenied, {}, kAccessDenied, Kind::Normal,
       {"(refused by the system's policy; high priority: refused by the system's policy)",
        "normal priority", "nice 19"},
       with({"rttime 150000 200000", "rt 100 20", "nice 100 -15"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    world.limits_error = c.limits_error;
    world.limits.max_realtime_priority = c.max_priority;
    world.limits.rttime_usec_max = c.rttime_max;
    world.realtime_error = c.realtime_error;
    world.realtime_refused = c.refused_threads;
    world.high_priority_error = c.high_priority_error;
    world.runtime_limit_allowed = c.runtime_limit_allowed;
    ScriptedSystem system(world);
    LoadSchedulingChoice choice(system);
    const LoadScheduling result = choice.Obtain(kLoad);
    EXPECT_EQ(choice.Granted(), c.expected);
    EXPECT_EQ(world.calls, c.calls);
    EXPECT_EQ(result.launch_at_lowest_priority, c.expected == Kind::Normal);
    EXPECT_THAT(result.notice, HasSubstr("tardix: realtime scheduling refused ("));
    EXPECT_THAT(result.notice, HasSubstr("; for realtime priority, add the line \"newbie - rtprio 31\" to "
                                         "/etc/security/limits.conf and log in again"));
    for (const std::string& part : c.notice_parts) EXPECT_THAT(result.notice, HasSubstr(part));
    if (c.expected != Kind::Normal) {
      EXPECT_THAT(result.notice, Not(HasSubstr("nice 19")));
    }
    // No load thread is left realtime without the others.
    for (const int thread : kLoad) EXPECT_EQ(world.threads[thread].policy, SCHED_OTHER) << thread;
    // The load threads' own first act must not undo what was given here.
    EXPECT_TRUE(world.granted_elsewhere);
    // The load got no realtime in any of these cases, so the level passed on for it is 0. It is
    // passed on even where nothing at all was granted.
    EXPECT_EQ(world.levels_granted_elsewhere.above_normal, 0);
  }
}

TEST(LoadSchedulingTest, TardixRunSpeaksPlainlyAndPointsToItsManual) {
  struct Case {
    const char* name;
    std::function<void(World&)> script;
    std::string reason;
  };
  const Case cases[] = {
      {"no system bus", [](World& w) { w.limits_error = "No such file or directory"; }, "(no system bus)"},
      {"not installed", [](World& w) { w.limits_error = kServiceUnknown; }, "(RealtimeKit not installed)"},
      {"policy", EveryRequestRefused,
       "(refused by the system's policy; high priority: refused by the system's policy)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    c.script(world);
    ScriptedSystem system(world);
    LoadSchedulingChoice choice(system, ControlProgram::Run);
    const LoadScheduling result = choice.Obtain(kLoad);
    // The full text is compared because it is what the user reads. Unlike the window, tardix-run
    // is advised to use setcap with its own path, and the notice speaks of the command it starts.
    EXPECT_EQ(result.notice, "tardix-run: realtime scheduling refused " + c.reason +
                                 ", so the load runs at normal priority and slows other programs less, and the "
                                 "command starts at the lowest priority (nice 19); for realtime priority, run sudo "
                                 "setcap cap_sys_nice+ep /opt/tardix/bin/tardix-run, or add the line \"newbie - "
                                 "rtprio 31\" to /etc/security/limits.conf and log in again (see tardix-run(1))");
    EXPECT_THAT(result.notice, Not(HasSubstr("launch list")));
    EXPECT_EQ(result.summary,
              "scheduling: the control thread at normal priority, 2 load threads at normal priority, "
              "the command at nice 19");
    // The overrun handler gets the name of the running program and is the first call of all,
    // installed before any thread can become realtime.
    EXPECT_EQ(world.calls.front(), "overrun handler tardix-run");
  }
}

// Root, or a holder of CAP_SYS_NICE, in a control group the kernel gives
// no realtime runtime: neither setcap nor an rtprio line would help, so
// neither is advised; the control group is named instead.
TEST(LoadSchedulingTest, AControlGroupWithoutRealtimeRuntimeIsNamedNotACapability) {
  for (const ControlProgram program : {ControlProgram::Run, ControlProgram::Window}) {
    World world;
    // The flag comes with the refused direct attempt. The notice then gives two causes, the
    // control group first and the bus second, and its advice depends on the first.
    world.direct.refused_to_control_group = true;
    world.limits_error = "No such file or directory";
    ScriptedSystem system(world);
    LoadSchedulingChoice choice(system, program);
    const LoadScheduling result = choice.Obtain(kLoad);
    EXPECT_THAT(result.notice, HasSubstr("realtime scheduling refused (the kernel gives this process's control "
                                         "group no realtime runtime; no system bus)"));
    EXPECT_THAT(result.notice, HasSubstr("for realtime priority, give its control group realtime runtime "
                                         "(cpu.rt_runtime_us, see "));
    EXPECT_THAT(result.notice, Not(HasSubstr("setcap")));
    EXPECT_THAT(result.notice, Not(HasSubstr("rtprio")));
  }
}

TEST(LoadSchedulingTest, KeepAsksNothingWhileTheLevelsHold) {
  World world;
  ScriptedSystem system(world);
  LoadSchedulingChoice choice(system);
  choice.Obtain(kLoad);
  EXPECT_EQ(choice.Keep(kLoad).notice, "");
  EXPECT_EQ(choice.Keep(kLoad).notice, "");
  // Two calls of Keep add nothing to the log, not even a connect. Pressing Start repeatedly
  // therefore uses up none of the service's burst limit.
  EXPECT_EQ(world.calls, kRealtimeGrantCalls);
}

TEST(LoadSchedulingTest, KeepAsksAgainAfterADemotion) {
  World world;
  ScriptedSystem system(world);
  LoadSchedulingChoice choice(system);
  choice.Obtain(kLoad);
  // Clearing the log leaves only the calls of the Keep that follows.
  world.calls.clear();
  Watchdog(world);
  EXPECT_EQ(choice.Keep(kLoad).notice, "");
  // There is no direct, limits or rttime entry. Keep works with the limits read by Obtain and with
  // the runtime limit already in place, and asks only for the levels, the control thread first.
  EXPECT_EQ(world.calls, (Calls{"connect", "rt 100 20", "rt 201 14", "rt 202 14"}));
  EXPECT_EQ(world.threads[201].policy, SCHED_RR);
  EXPECT_EQ(choice.Granted(), Kind::ServiceRealtime);
}

TEST(LoadSchedulingTest, KeepAsksAgainWhenOnlyTheControlThreadFellBack) {
  World world;
  ScriptedSystem system(world);
  LoadSchedulingChoice choice(system);
  choice.Obtain(kLoad);
  world.calls.clear();
  // Past its runtime limit the control thread dropped to normal scheduling
  // and now runs below the load: only it is asked for again.
  Demote(world, kControl);
  EXPECT_EQ(choice.Keep(kLoad).notice, "");
  EXPECT_EQ(world.calls, (Calls{"connect", "rt 100 20"}));
  EXPECT_EQ(world.threads[kControl].policy, SCHED_RR);
}

TEST(LoadSchedulingTest, KeepReportsARefusalAndAsksAgainAtTheNextStart) {
  World world;
  ScriptedSystem system(world);
  LoadSchedulingChoice choice(system);
  choice.Obtain(kLoad);
  world.calls.clear();
  Demote(world, 202);
  world.realtime_error = kAccessDenied;  // refused for 300 s after a demotion
  // Thread 202 is refused again while 100 and 201 still hold realtime. That makes this the mixed
  // case, in which part of the load has to be lowered.
  const std::string notice = choice.Keep(kLoad).notice;
  EXPECT_THAT(notice, HasSubstr("RealtimeKit took realtime scheduling back and refused it again"));
  EXPECT_THAT(notice, HasSubstr("(refused by the system's policy)"));
  EXPECT_THAT(notice, HasSubstr("high priority (nice -15)"));
  EXPECT_EQ(notice.find('\n'), std::string::npos);
  // The window keeps its grant; the load, refused realtime, goes below it.
  EXPECT_EQ(world.calls, (Calls{"connect", "rt 202 14", "normal 201", "nice 201 -15", "nice 202 -15"}));

  // Later the service grants again: the next Start gets realtime back.
  world.realtime_error.clear();
  world.calls.clear();
  EXPECT_EQ(choice.Keep(kLoad).notice, "");
  // The window never lost its level, so only the two load threads are asked for. Both are, because
  // 201 had given up its grant to stay level with 202.
  EXPECT_EQ(world.calls, (Calls{"connect", "rt 201 14", "rt 202 14"}));
  EXPECT_EQ(choice.Granted(), Kind::ServiceRealtime);
}

TEST(LoadSchedulingTest, KeepWithTheServiceGoneSaysNormalPriority) {
  World world;
  ScriptedSystem system(world);
  LoadSchedulingChoice choice(system);
  choice.Obtain(kLoad);
  Watchdog(world);
  // All three errors are set so that the service is gone whichever request Keep tries first.
  world.realtime_error = kServiceUnknown;
  world.limits_error = kServiceUnknown;
  world.high_priority_error = kServiceUnknown;
  const LoadScheduling result = choice.Keep(kLoad);
  EXPECT_THAT(result.notice, HasSubstr("(RealtimeKit not installed; high priority: RealtimeKit not installed)"));
  EXPECT_THAT(result.notice, HasSubstr("the load runs at normal priority"));
  EXPECT_TRUE(result.launch_at_lowest_priority) << "a Start that ends with nothing granted: launches at nice 19";
}

TEST(LoadSchedulingTest, KeepLeavesOtherGrantsAlone) {
  for (const bool high_priority : {false, true}) {
    World world;
    // The first pass ends at normal priority because the limits cannot be read. In the second they
    // can, but realtime is refused, so Obtain settles for high priority.
    world.limits_error = high_priority ? "" : kServiceUnknown;
    world.realtime_error = kAccessDenied;
    ScriptedSystem system(world);
    LoadSchedulingChoice choice(system);
    choice.Obtain(kLoad);
    const std::size_t calls = world.calls.size();
    EXPECT_EQ(choice.Keep(kLoad).notice, "");
    // High priority that Obtain itself settled for is left alone as long as it holds. This differs
    // from a realtime grant that was lost later, which is asked for again at the next Start.
    EXPECT_EQ(world.calls.size(), calls) << "high priority: " << high_priority;
  }
}

TEST(LoadSchedulingTest, AnInheritedRuntimeLimitBelowTheServicesStays) {
  World world;
  // The hard limit found in place is 50000, below the 200000 the service allows, so 50000 becomes
  // the new hard limit. The soft one is again three quarters of it, 37500, and not the 5000 found.
  // Index 4 is the first call after the four that each Obtain through the service starts with.
  world.runtime = {5000, 50000};
  ScriptedSystem system(world);
  LoadSchedulingChoice choice(system);
  choice.Obtain(kLoad);
  EXPECT_EQ(world.calls[4], "rttime 37500 50000");
  EXPECT_EQ(choice.Granted(), Kind::ServiceRealtime);
}

TEST(LoadSchedulingTest, RuntimeLimitLeavesRoomBetweenTheSoftAndTheHardLimit) {
  struct Case {
    int64_t max;
    int64_t soft;
    int64_t hard;
  };
  // The soft limit is three quarters of the maximum, so 50000 gives 37500 and 4 gives 3. Below 4
  // the answer is 0 and 0, the same as for no runtime at all and for a negative value.
  for (const Case& c : {Case{200000, 150000, 200000}, Case{50000, 37500, 50000}, Case{4, 3, 4}, Case{3, 0, 0},
                        Case{1, 0, 0}, Case{0, 0, 0}, Case{-5, 0, 0}}) {
    const RealtimeRuntimeLimit limit = RuntimeLimitWithin(c.max);
    EXPECT_EQ(limit.soft_us, c.soft) << c.max;
    EXPECT_EQ(limit.hard_us, c.hard) << c.max;
  }
}

// Where the load got less than realtime, Obtain gives the notice's text
// without its prefix for the desktop, with the exact limits.conf line;
// where it got realtime, and from Keep, nothing.
TEST(LoadSchedulingTest, TheShortfallForTheDesktopIsTheNoticeWithoutItsPrefix) {
  struct Row {
    const char* name;
    std::function<void(World&)> script;
    bool shortfall;
  };
  const Row rows[] = {
      {"direct realtime", FullDirectRealtime, false},
      {"direct realtime inside an rtprio limit",
       [](World& w) {
         w.direct.levels = {10, 4};
         w.direct.ceiling = 10;
       },
       false},
      {"RealtimeKit realtime", [](World&) {}, false},
      {"RealtimeKit high priority", [](World& w) { w.realtime_error = kAccessDenied; }, true},
      {"no system bus", [](World& w) { w.limits_error = "No such file or directory"; }, true},
      {"RealtimeKit not installed", [](World& w) { w.limits_error = kServiceUnknown; }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    World world;
    row.script(world);
    ScriptedSystem system(world);
    LoadSchedulingChoice choice(system);
    const LoadScheduling result = choice.Obtain(kLoad);
    if (!row.shortfall) {
      EXPECT_EQ(result.shortfall, "");
      // A direct grant inside an rtprio limit and a grant by the service both produce a notice.
      // The load is realtime all the same, so there is no shortfall and nothing further to
      // compare.
      continue;
    }
    // Putting the prefix back must give exactly the notice, so the two texts cannot drift apart.
    EXPECT_EQ("tardix: " + result.shortfall, result.notice);
    EXPECT_THAT(result.shortfall, HasSubstr("the load runs at "));
    EXPECT_THAT(result.shortfall, HasSubstr("slows other programs less"));
    EXPECT_THAT(result.shortfall, HasSubstr("add the line \"newbie - rtprio 31\" to /etc/security/limits.conf"));
    EXPECT_THAT(result.shortfall, HasSubstr("log in again"));
    // Taking the grants away first gives Keep something to deal with in the high priority row. Its
    // result must still carry no shortfall, so the desktop is told once per start.
    Watchdog(world);
    EXPECT_EQ(choice.Keep(kLoad).shortfall, "") << "once per start";
  }
}

// The same service answer gives the same cause in the window and in
// tardix-run.
TEST(LoadSchedulingTest, BothProgramsNameOneCauseAlike) {
  struct Row {
    const char* name;
    std::function<void(World&)> script;
    std::string cause;
  };
  // A missing bus can be reported as plain system text or as a D-Bus error name, and both must
  // lead to the same cause. The policy row reads the limits without trouble and then has both
  // kinds of grant refused, so its cause names both.
  const Row rows[] = {
      {"no system bus", [](World& w) { w.limits_error = "No such file or directory"; }, "(no system bus)"},
      {"no system bus, through D-Bus", [](World& w) { w.limits_error = "org.freedesktop.DBus.Error.FileNotFound"; },
       "(no system bus)"},
      {"not installed", [](World& w) { w.limits_error = kServiceUnknown; }, "(RealtimeKit not installed)"},
      {"no answer", [](World& w) { w.limits_error = kTimedOut; }, "(RealtimeKit did not answer in time)"},
      {"policy", EveryRequestRefused,
       "(refused by the system's policy; high priority: refused by the system's policy)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const ControlProgram program : {ControlProgram::Window, ControlProgram::Run}) {
      World world;
      row.script(world);
      ScriptedSystem system(world);
      LoadSchedulingChoice choice(system, program);
      const std::string notice = choice.Obtain(kLoad).notice;
      // The cause must be followed at once by what it means for the load. Programs may differ only
      // in what comes after that, such as the advice.
      EXPECT_THAT(notice, HasSubstr("realtime scheduling refused " + row.cause + ", so the load runs at"));
      // Raw D-Bus error names must not reach the user in either program.
      EXPECT_THAT(notice, Not(HasSubstr("org.freedesktop")));
      EXPECT_THAT(notice, Not(HasSubstr("not available")));
    }
  }
}

}  // namespace
}  // namespace tardix
