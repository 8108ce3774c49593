// One whole pass of the applet against a plain scan of the same /proc that only reads each
// process's name, with two fake clients running and optionally 250 extra idle processes.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_pages.hpp"
#include "app/main_loop.hpp"
#include "lcd/backends/file_backend.hpp"
#include "lcd/lcd_connection.hpp"
#include "lcd/lcd_sdk_front.hpp"
#include "platform/linux/open_file_limit_linux.hpp"
#include "platform/linux/process_list_linux.hpp"
#include "platform/linux/process_memory_linux.hpp"

namespace {

using namespace qvo;

// Children that live until the benchmark ends: fake clients (kept alive by an open pipe to
// their input) and idle processes.
class Crowd {
 public:
  Crowd(int clients, int idle) {
    for (int i = 0; i < clients; ++i) StartClient("Bench" + std::to_string(i));
    for (int i = 0; i < idle; ++i) StartIdle();
    usleep(300 * 1000);
  }
  ~Crowd() {
    for (const pid_t pid : children_) kill(pid, SIGKILL);
    for (const pid_t pid : children_) waitpid(pid, nullptr, 0);
    for (const int fd : inputs_) close(fd);
  }

 private:
  void StartClient(const std::string& name) {
    int input[2];
    if (pipe(input) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(input[0], STDIN_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      execl(QVO_FAKE_CLIENT_PATH, QVO_FAKE_CLIENT_PATH, "--name", name.c_str(), nullptr);
      _exit(127);
    }
    close(input[0]);
    inputs_.push_back(input[1]);
    children_.push_back(pid);
  }
  void StartIdle() {
    const pid_t pid = fork();
    if (pid == 0) {
      pause();
      _exit(0);
    }
    children_.push_back(pid);
  }
  std::vector<pid_t> children_;
  std::vector<int> inputs_;
};

// The reference: list /proc and read every comm, nothing else.
int PlainScan() {
  int named = 0;
  DIR* proc = opendir("/proc");
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    char path[300];
    std::snprintf(path, sizeof path, "/proc/%s/comm", entry->d_name);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char name[64];
    named += read(fd, name, sizeof name) > 0;
    close(fd);
  }
  closedir(proc);
  return named;
}

void BM_PlainScan(benchmark::State& state) {
  const Crowd crowd(2, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(PlainScan());
}

class NoKeys final : public Keyboard {
 public:
  bool PollKeyboard() override { return false; }
  bool IsKeyDown(int) const override { return false; }
};

class NoWaits final : public LoopHost {
 public:
  void Sleep(int) override {}
  bool StopRequested() override { return false; }
  void ReportAccessDenied(int32_t) override {}
};

void BM_WholePass(benchmark::State& state) {
  const Crowd crowd(2, static_cast<int>(state.range(0)));
  AppState appState;
  Graphics graphics;
  const SystemClock clock;
  AppPages pages(graphics);
  FileBackend backend("/tmp/qvo-bench-frame.pgm");
  LcdSdkFront sdk(backend);
  LcdConnection lcd(sdk, LcdAppName(appState.appVersion));
  LinuxProcessList processes(RaiseOpenFileLimit(0));
  LinuxProcessMemory memory;
  ClientScanner scanner(processes, memory);
  NoKeys keyboard;
  NoWaits host;
  Display* const displays[] = {&lcd};
  MainLoop loop(appState,
                {scanner, memory, graphics.Canvases(), pages, clock, displays, keyboard, host});
  for (auto _ : state) loop.RunPass();
  if (appState.clients.clientCount < 2) state.SkipWithError("the fake clients were not found");
}

// The awake clock of a pass every 100 ms, so that the clients not shown are read once every
// ten passes, as in a running applet.
class PassPacedClock final : public AwakeClock {
 public:
  int64_t Milliseconds() const override { return now_ += 100; }

 private:
  mutable int64_t now_ = 0;
};

// A web view that shows nothing: the sessions are still gathered for it.
class IdleView final : public Display {
 public:
  uint32_t Show(const LcdBitmap&, const SessionView* sessions) override {
    benchmark::DoNotOptimize(sessions);
    return 0;
  }
};

// One applet's loop over the crowd, with or without the session numbers.
struct PassUnderTest {
  explicit PassUnderTest(bool sessions, const std::string& frame)
      : backend(frame),
        sdk(backend),
        lcd(sdk, LcdAppName(appState.appVersion)),
        processes(RaiseOpenFileLimit(0)),
        scanner(processes, memory),
        loop(appState, {scanner, memory, graphics.Canvases(), pages, clock, displays, keyboard,
                        host, nullptr, &awake, sessions}) {}

  AppState appState;
  Graphics graphics;
  const SystemClock clock;
  PassPacedClock awake;
  AppPages pages{graphics};
  FileBackend backend;
  LcdSdkFront sdk;
  LcdConnection lcd;
  LinuxProcessList processes;
  LinuxProcessMemory memory;
  ClientScanner scanner;
  NoKeys keyboard;
  NoWaits host;
  IdleView view;
  std::array<Display*, 2> displays{&lcd, &view};
  MainLoop loop;
};

double MicrosecondsOf(MainLoop& loop) {
  const auto start = std::chrono::steady_clock::now();
  loop.RunPass();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// The pass with the session numbers against the same pass without them, with N clients, in
// one run: the two loops take turns, so that a drift of the machine falls on both alike. The
// ratio is a counter of the run.
void BM_SessionNumbersCost(benchmark::State& state) {
  const Crowd crowd(static_cast<int>(state.range(0)), 0);
  PassUnderTest with(true, "/tmp/qvo-bench-with.pgm");
  PassUnderTest without(false, "/tmp/qvo-bench-without.pgm");
  // On a busy machine the clients take a while to start.
  for (int wait = 0; wait < 100 && with.appState.clients.clientCount < state.range(0); ++wait) {
    with.loop.RunPass();
    without.loop.RunPass();
    usleep(50 * 1000);
  }
  double withUs = 0;
  double withoutUs = 0;
  for (auto _ : state) {
    withoutUs += MicrosecondsOf(without.loop);
    withUs += MicrosecondsOf(with.loop);
  }
  if (with.appState.clients.clientCount != state.range(0)) {
    state.SkipWithError("the fake clients were not found");
  }
  const auto passes = static_cast<double>(state.iterations());
  state.counters["with_us"] = withUs / passes;
  state.counters["without_us"] = withoutUs / passes;
  state.counters["ratio"] = withUs / withoutUs;
}

BENCHMARK(BM_PlainScan)->Arg(0)->Arg(250)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholePass)->Arg(0)->Arg(250)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SessionNumbersCost)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
