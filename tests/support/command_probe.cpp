// A small program the process and tardix-run tests start. What it does is
// chosen by its first argument:
//   exit N                   exits with code N
//   say TEXT                 writes TEXT to standard output and error
//   segfault                 dies of a real SIGSEGV (no core file)
//   record FILE [ARG...]     writes its arguments (hex-encoded, so any byte
//                            survives), working directory, nice value and
//                            scheduling policy to FILE, then exits 0
//   count-signals READY OUT [own-group]
//                            counts SIGINT, SIGTERM, SIGHUP and SIGQUIT: creates
//                            READY, spins until the first, waits 0.5 s more
//                            for repeats, writes the counts to OUT and exits
//                            with the total; with own-group it first leaves
//                            its parent's process group for one of its own
//   await-signal READY       creates READY and waits up to a minute with
//                            default signal handling (exits 99 if none came)
//   stamp FILE               writes the CLOCK_MONOTONIC time at its start,
//                            in nanoseconds, to FILE, then exits 0
//   load-time OUT SECONDS    sums the processor time of its parent's load
//                            threads (named tardix-load/N) over SECONDS and
//                            writes it to OUT
//   work OUT UNITS           computes UNITS units of CPU-bound work (each
//                            10000 steps of a 64-bit generator) and writes
//                            the wall time it took, in seconds, to OUT
// Files are written under a temporary name and renamed into place, so a
// reader never sees half of one.
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

volatile sig_atomic_t interrupts = 0;
volatile sig_atomic_t terminations = 0;
volatile sig_atomic_t hangups = 0;
volatile sig_atomic_t quits = 0;

void Count(int signal) {
  if (signal == SIGINT) interrupts = interrupts + 1;
  if (signal == SIGTERM) terminations = terminations + 1;
  if (signal == SIGHUP) hangups = hangups + 1;
  if (signal == SIGQUIT) quits = quits + 1;
}

bool WriteWhole(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary);
    out << text;
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

int Record(int argc, char** argv) {
  std::ostringstream text;
  for (int i = 3; i < argc; ++i) text << "arg=" << Hex(argv[i]) << '\n';
  char cwd[4096] = "";
  if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  text << "cwd=" << cwd << '\n';
  errno = 0;
  text << "nice=" << getpriority(PRIO_PROCESS, 0) << '\n';
  text << "policy=" << sched_getscheduler(0) << '\n';
  return WriteWhole(argv[2], text.str()) ? 0 : 1;
}

int CountSignals(const char* ready, const char* out, bool own_group) {
  if (own_group && setpgid(0, 0) != 0) return 101;
  struct sigaction action {};
  action.sa_handler = Count;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
  if (!WriteWhole(ready, "ready\n")) return 100;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Spins rather than sleeps: a running process takes a signal at once, so
  // a second one sent a little later is counted apart instead of merging
  // with a first one still pending (signal(7): standard signals do not
  // queue).
  while (interrupts + terminations + hangups + quits == 0 && std::chrono::steady_clock::now() < limit) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::ostringstream text;
  text << "SIGINT=" << interrupts << "\nSIGTERM=" << terminations << "\nSIGHUP=" << hangups << "\nSIGQUIT=" << quits
       << '\n';
  if (!WriteWhole(out, text.str())) return 100;
  return interrupts + terminations + hangups + quits;
}

int AwaitSignal(const char* ready) {
  if (!WriteWhole(ready, "ready\n")) return 100;
  std::this_thread::sleep_for(std::chrono::seconds(60));
  return 99;
}

// Processor time in clock ticks of the parent's load threads (proc(5),
// /proc/PID/task/TID/stat fields 14 and 15), and how many there are.
void LoadThreadTicks(pid_t parent, long& ticks, int& threads) {
  ticks = 0;
  threads = 0;
  const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
  DIR* directory = opendir(tasks.c_str());
  if (directory == nullptr) return;
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (line.compare(open + 1, 12, "tardix-load/") != 0) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    // After the name: state is field 3; utime and stime are 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
      if (number == 14) utime = std::atol(field.c_str());
      if (number == 15) stime = std::atol(field.c_str());
    }
    ticks += utime + stime;
    ++threads;
  }
  closedir(directory);
}

int LoadTime(const char* out, double seconds) {
  const pid_t parent = getppid();
  long before = 0;
  long after = 0;
  int threads = 0;
  LoadThreadTicks(parent, before, threads);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  LoadThreadTicks(parent, after, threads);
  std::ostringstream text;
  text << "threads=" << threads << "\nseconds=" << static_cast<double>(after - before) / sysconf(_SC_CLK_TCK)
       << "\nwall=" << wall << '\n';
  return WriteWhole(out, text.str()) ? 0 : 1;
}

int Work(const char* out, long units) {
  const auto start = std::chrono::steady_clock::now();
  volatile uint64_t sink = 0;
  for (long unit = 0; unit < units; ++unit) {
    for (int i = 0; i < 10000; ++i) sink = sink * 6364136223846793005ull + 1442695040888963407ull;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ostringstream text;
  text << "wall=" << wall << '\n';
  return WriteWhole(out, text.str()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  timespec started{};
  clock_gettime(CLOCK_MONOTONIC, &started);
  if (argc < 2) return 64;
  const std::string mode = argv[1];
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "say" && argc == 3) {
    const bool out = std::fputs(argv[2], stdout) >= 0 && std::fflush(stdout) == 0;
    const bool err = std::fputs(argv[2], stderr) >= 0;
    return out && err ? 0 : 1;
  }
  if (mode == "segfault") {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // A sanitizer's own handler would turn the fault into an exit code.
    signal(SIGSEGV, SIG_DFL);
    // A page that may not be touched: the store is a real fault, yet no
    // null dereference the compiler or a sanitizer would act on.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 97;
    *static_cast<volatile int*>(page) = 1;
    return 98;
  }
  if (mode == "record" && argc >= 3) return Record(argc, argv);
  if (mode == "count-signals" && argc == 4) return CountSignals(argv[2], argv[3], false);
  if (mode == "count-signals" && argc == 5 && std::strcmp(argv[4], "own-group") == 0) {
    return CountSignals(argv[2], argv[3], true);
  }
  if (mode == "await-signal" && argc == 3) return AwaitSignal(argv[2]);
  if (mode == "stamp" && argc == 3) {
    const long long nanoseconds = static_cast<long long>(started.tv_sec) * 1000000000LL + started.tv_nsec;
    return WriteWhole(argv[2], std::to_string(nanoseconds) + "\n") ? 0 : 1;
  }
  if (mode == "load-time" && argc == 4) return LoadTime(argv[2], std::atof(argv[3]));
  if (mode == "work" && argc == 4) return Work(argv[2], std::atol(argv[3]));
  return 64;
}
