// Finding other processes' running loads: every case on a scripted process
// table, then the real /proc with real named threads of this process; and
// how a found process's name is shown.
#include "throttle/other_loads.h"
#include "throttle/printable_name.h"

#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>

namespace tardix {
namespace {

// A process table whose threads' times move on by a set step at each look.
class ScriptedTable : public platform::ProcessTable {
 public:
  // Rows fill this by position, so the field order matters: {"tardix-load/1", 3, 4} is a thread
  // whose time reads 3 at the first look and 7 at the second.
  struct Thread {
    std::string name;
    uint64_t time = 0;
    uint64_t step = 0;        // added after the first look
    bool ends_after_first = false;
  };
  // Being ordered maps, both levels hand out ids ascending, whatever order a row writes them in.
  std::map<pid_t, std::map<pid_t, Thread>> processes;  // thread id == process id: the process's own name
  // Set by the wait callback of the test and never reset, so a table serves a single pair of
  // looks.
  bool first_look_done = false;

  std::vector<pid_t> Processes() override {
    std::vector<pid_t> ids;
    for (const auto& [id, threads] : processes) ids.push_back(id);
    return ids;
  }
  // An unknown process yields an empty list, because operator[] adds an empty entry for it. Once
  // the first look is done, a thread marked as ending is left out here and nowhere else: Name and
  // RunTime still answer for it.
  std::vector<pid_t> Threads(pid_t process) override {
    std::vector<pid_t> ids;
    for (const auto& [id, thread] : processes[process]) {
      if (!(first_look_done && thread.ends_after_first)) ids.push_back(id);
    }
    return ids;
  }
  std::optional<std::string> Name(pid_t process, pid_t thread) override {
    const auto found = processes[process].find(thread);
    if (found == processes[process].end()) return std::nullopt;
    return found->second.name;
  }
  // Never returns nullopt: an unknown thread is created with time 0. For the thread that ends, 7
  // would become 16 here, so its row passes only if the finder goes by the second thread list and
  // not by the time alone.
  std::optional<uint64_t> RunTime(pid_t process, pid_t thread) override {
    const Thread& t = processes[process][thread];
    return first_look_done ? t.time + t.step : t.time;
  }
};

// One scripted table and what the finder must make of it. The expected pairs are process id and
// the name of the process's main thread, compared in order.
struct LoadsRow {
  const char* what;
  std::map<pid_t, std::map<pid_t, ScriptedTable::Thread>> processes;
  std::vector<std::pair<pid_t, std::string>> expected;
  // Whether the finder must call its wait callback; with no foreign load thread at the first look
  // there is nothing to compare, and the wait is saved.
  bool looks_twice;
};

// Passed as the caller's own id. Its row has a load thread 501 that goes from 7 to 16 and would
// count in any other process.
constexpr pid_t kSelf = 500;

TEST(OtherLoadsTest, EveryKindOfProcess) {
  // A process is expected when at least one of its load threads gains time: process 20 is listed
  // because thread 22 goes from 3 to 7, though thread 21 stays at 7. The near misses
  // "tardix-loader" and "load/0" gain 50 and still must not count, which pins down how names are
  // matched.
  const LoadsRow rows[] = {
      {"no load threads anywhere: one look, no wait",
       {{10, {{10, {"bash", 5, 5}}}}}, {}, false},
      {"a stopped window: load threads that use no time",
       {{20, {{20, {"tardix", 9, 1}}, {21, {"tardix-load/0", 7, 0}}, {22, {"tardix-load/1", 3, 0}}}}}, {}, true},
      {"a running window",
       {{20, {{20, {"tardix", 9, 0}}, {21, {"tardix-load/0", 7, 0}}, {22, {"tardix-load/1", 3, 4}}}}},
       {{20, "tardix"}}, true},
      {"this process's own load is not another's (nothing else to look at twice)",
       {{kSelf, {{kSelf, {"tardix-run", 1, 0}}, {kSelf + 1, {"tardix-load/0", 7, 9}}}}}, {}, false},
      {"a thread that ended between the looks counts for nothing",
       {{30, {{30, {"tardix-run", 1, 0}}, {31, {"tardix-load/0", 7, 9, true}}}}}, {}, true},
      {"a busy thread of another name is no load (nothing to look at twice)",
       {{40, {{40, {"stress", 1, 50}}, {41, {"tardix-loader", 1, 50}}, {42, {"load/0", 1, 50}}}}}, {}, false},
      {"two running processes, each named once, in order of id",
       {{60, {{60, {"tardix-run", 0, 0}}, {61, {"tardix-load/0", 1, 3}}, {62, {"tardix-load/1", 1, 3}}}},
        {50, {{50, {"tardix", 0, 0}}, {51, {"tardix-load/0", 1, 1}}}}},
       {{50, "tardix"}, {60, "tardix-run"}}, true},
  };
  for (const LoadsRow& row : rows) {
    // A fresh table for each row, since first_look_done stays set after a wait.
    ScriptedTable table;
    table.processes = row.processes;
    int waits = 0;
    // The callback stands in for the pause between the looks: it moves the scripted times on at
    // once, so no real time passes, and it counts how often it was asked.
    const std::vector<RunningLoad> loads = FindRunningLoads(table, kSelf, [&] {
      ++waits;
      table.first_look_done = true;
    });
    // Must stop the test on a mismatch, as the loop below indexes both lists by the same i.
    ASSERT_EQ(loads.size(), row.expected.size()) << row.what;
    for (std::size_t i = 0; i < loads.size(); ++i) {
      EXPECT_EQ(loads[i].process, row.expected[i].first) << row.what;
      EXPECT_EQ(loads[i].program, row.expected[i].second) << row.what;
    }
    EXPECT_EQ(waits, row.looks_twice ? 1 : 0) << row.what;
  }
}

TEST(OtherLoadsTest, NoticeSaysTheLoadsAddUp) {
  // No loads give an empty text, not a notice with an empty list.
  EXPECT_EQ(LoadsAddUpNotice({}), "");
  EXPECT_EQ(LoadsAddUpNotice({{1234, "tardix"}}),
            "tardix-run: another load is running (tardix, process 1234); the loads add up, so the machine is "
            "slowed down more than -f alone says");
  EXPECT_EQ(LoadsAddUpNotice({{12, "tardix"}, {34, "tardix-run"}}),
            "tardix-run: other loads are running (tardix, process 12, tardix-run, process 34); the loads add "
            "up, so the machine is slowed down more than -f alone says");
  EXPECT_EQ(LoadsAddUpNotice({{1234, "tardix"}}, "--slower"),
            "tardix-run: another load is running (tardix, process 1234); the loads add up, so the machine is "
            "slowed down more than --slower alone says")
      << "the option the user gave is the one named";
}

// What a calibration asks: which loads ran between two looks, a load that
// started meanwhile included once it has done more than start.
TEST(OtherLoadsTest, LoadsThatRanBetweenTwoLooks) {
  // The table only supplies the program names here; the run times come from the two maps below.
  ScriptedTable table;
  table.processes = {{20, {{20, {"tardix", 0, 0}}}}, {30, {{30, {"tardix-run", 0, 0}}}}, {40, {{40, {"tardix", 0, 0}}}}};
  // Keys are process id and thread id, values the run time at that look.
  const LoadThreadTimes before = {{{20, 21}, 500}, {{40, 41}, 900}};
  // A thread known before counts on any gain, as 41 does with 900 to 901. Threads 31 and 32 are
  // new, so they are measured against kStartedThreadNanoseconds: 31 is one above it, 32 with 10 is
  // not.
  const LoadThreadTimes after = {{{20, 21}, 500},                            // stopped all along
                                 {{30, 31}, kStartedThreadNanoseconds + 1},  // started and ran
                                 {{30, 32}, 10},                             // started only
                                 {{40, 41}, 901}};                           // ran
  const std::vector<RunningLoad> ran = LoadsThatRan(before, after, table);
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0].process, 30);
  EXPECT_EQ(ran[0].program, "tardix-run");
  EXPECT_EQ(ran[1].process, 40);
  EXPECT_EQ(LoadsText(ran), "tardix-run, process 30, tardix, process 40");
  // Thread 41 is missing from the second look and so counts for nothing, and the barely started
  // thread 32 does not make process 30 a load by itself.
  EXPECT_TRUE(LoadsThatRan(before, {{{20, 21}, 500}, {{30, 32}, 10}}, table).empty());
}

// A name another process chose reaches the terminal with nothing it
// could act on.
TEST(OtherLoadsTest, NoticeShowsAnEscapingNameEscaped) {
  const std::string notice = LoadsAddUpNotice({{66, "\x1b]0;owned\x07\x1b[2J"}});
  EXPECT_EQ(notice,
            "tardix-run: another load is running (\\e]0;owned\\x07\\e[2J, process 66); the loads add up, so the "
            "machine is slowed down more than -f alone says");
  // The cast matters where char is signed: a byte from 0x80 up would be negative and wrongly pass
  // as below 0x20.
  for (const char c : notice) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << notice;
}

struct NameRow {
  const char* what;
  std::string name;
  std::string shown;
};

TEST(PrintableNameTest, EscapesWhatATerminalCouldActOn) {
  // Some literals are split because \x takes every hex digit that follows: "\x01b" would be one
  // escape. The name with a zero byte needs its length, 5, or it would end there. A backslash is
  // doubled so that a typed \e differs from a real escape character, and bytes that form no valid
  // UTF-8 are shown one by one.
  const NameRow rows[] = {
      {"plain name", "tardix-run", "tardix-run"},
      {"empty", "", ""},
      {"spaces and punctuation", "a b/c:d(e)", "a b/c:d(e)"},
      {"escape sequence", "\x1b[31mred", "\\e[31mred"},
      {"title change ending in BEL", "\x1b]0;x\x07", "\\e]0;x\\x07"},
      {"tab newline return", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"other C0 control", std::string("a\x01" "b\x00" "c", 5), "a\\x01b\\x00c"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"backslash cannot fake an escape", "\\e[31m", "\\\\e[31m"},
      {"valid UTF-8 stays", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xa2", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xa2"},
      {"no-break space stays", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
      {"C1 CSI as UTF-8", "\xc2\x9b" "31m", "\\xc2\\x9b" "31m"},
      {"raw C1 CSI byte", "\x9b" "31m", "\\x9b" "31m"},
      {"lone continuation byte", "a\x80", "a\\x80"},
      {"sequence cut short at the end (comm is cut at 15 bytes)", "ab\xe2\x82", "ab\\xe2\\x82"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
  };
  for (const NameRow& row : rows) EXPECT_EQ(PrintableName(row.name), row.shown) << row.what;
}

// Real threads of this process, named as load threads, seen through /proc:
// the spinning one is a running load, the waiting one is not. This process
// is looked at as if it were another (self = 0).
TEST(OtherLoadsTest, RealThreadsThroughProc) {
  // The thread names itself before running its body, so the name may not be there yet when the
  // constructor returns; callers sleep before they look.
  const auto named_thread = [](const char* name, auto body) {
    return std::thread([name, body] {
      pthread_setname_np(pthread_self(), name);
      body();
    });
  };
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Blocks on the future and so uses no processor time while keeping a load thread's name.
  std::thread waiting = named_thread("tardix-load/0", [released] { released.wait(); });
  // Serves both as time for a new thread to get going and as the wait between two looks.
  const auto sleep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
  sleep();
  // Other processes on the machine may run loads of their own: only this
  // process's entry is looked at.
  const auto this_process = [](const std::vector<RunningLoad>& loads) {
    std::vector<RunningLoad> mine;
    for (const RunningLoad& load : loads) {
      if (load.process == getpid()) mine.push_back(load);
    }
    return mine;
  };
  EXPECT_TRUE(this_process(FindRunningLoads(platform::SystemProcessTable(), 0, sleep)).empty())
      << "a waiting load thread was taken for a running load";

  std::atomic<bool> stop{false};
  // The waiting thread is still alive, so this process now has two load threads, one of them busy,
  // and must still be listed once.
  std::thread spinning = named_thread("tardix-load/1", [&stop] {
    // Reading the atomic each round is what keeps the loop ending on request; relaxed order is
    // enough, as no other data is handed over with the flag.
    while (!stop.load(std::memory_order_relaxed)) {
    }
  });
  sleep();
  const std::vector<RunningLoad> loads = this_process(FindRunningLoads(platform::SystemProcessTable(), 0, sleep));
  // Both threads are ended and joined before the ASSERT below, which returns on failure:
  // destroying a joinable std::thread would terminate the whole test program.
  stop = true;
  spinning.join();
  // Must come before the join, or the waiting thread would never return.
  release.set_value();
  waiting.join();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].process, getpid());
  // The name is that of whatever program runs the tests, so only its presence is checked.
  EXPECT_FALSE(loads[0].program.empty());
}

}  // namespace
}  // namespace tardix
