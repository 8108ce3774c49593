#include "tests/windows/wine_flavour.hpp"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace qvo::wine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ModifiedTime(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
}

}  // namespace

const Builds& TheBuilds() {
  static const Builds builds{QVO_SOURCE_DIR,
                             QVO_LINUX_APPLET_PATH,
                             QVO_LINUX_CLIENT_PATH,
                             QVO_LINUX_GAUGE_TEXTS_PATH,
                             QVO_VIRTUAL_G15_DIR,
                             fs::weakly_canonical(QVO_MINGW_X86_64_DIR).string(),
                             fs::weakly_canonical(QVO_MINGW_I686_DIR).string()};
  return builds;
}

namespace {

std::string BuildOf(Flavour flavour) {
  return flavour == Flavour::kWin64 ? TheBuilds().x86_64 : TheBuilds().i686;
}

// QVO_WINE32_PREFIX: the 32-bit suites' prefix, shared with the zip test's 32-bit runs where
// each new prefix costs minutes (the VM's software emulation). They take turns on it.
std::string PrefixOf(Flavour flavour) {
  const char* shared = flavour == Flavour::kWin32 ? getenv("QVO_WINE32_PREFIX") : nullptr;
  return shared != nullptr && *shared != '\0' ? shared : BuildOf(flavour) + "/wine-tests/prefix";
}

}  // namespace

WineFlavour::WineFlavour(Flavour flavour)
    : WineSession(flavour == Flavour::kWin64 ? kWine64 : kWine32, flavour == Flavour::kWin32,
                  PrefixOf(flavour)) {
  const Builds& builds = TheBuilds();
  build_ = BuildOf(flavour);
  if (flavour == Flavour::kWin64) {
    name_ = "win64", otherBuild_ = builds.i686;
    compiler_ = "x86_64-w64-mingw32-gcc-posix", otherCompiler_ = "i686-w64-mingw32-gcc-posix";
  } else {
    name_ = "win32", otherBuild_ = builds.x86_64;
    compiler_ = "i686-w64-mingw32-gcc-posix", otherCompiler_ = "x86_64-w64-mingw32-gcc-posix";
  }
  work_ = build_ + "/wine-tests";
  bin_ = work_ + "/bin";
}

int WineFlavour::WindowsFrame(const std::string& out,
                              const std::vector<std::string>& options) const {
  fs::remove(out);
  std::vector<std::string> arguments{"--lcd", "file:" + WinPath(out), "--passes", "3"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return RunProgram(Applet(), arguments, 60s).code;
}

// Each case is a process of its own, with a Wine server of its own, and the first Wine program
// of a server is slow to start (under emulation the applet's first run under a new server did
// not end within 60 s): started here, with a guard against a hang only, the cases' deadlines
// measure the applet rather than Wine's start.
std::optional<std::string> WineFlavour::WarmUp() const {
  RunCommand({kWineServer, "-p"}, 20s);
  const RunResult version = RunProgram(Applet(), {"--version"}, 600s);
  if (version.code != 0) {
    return "the applet did not start (" + std::to_string(version.code) + "): " + version.output;
  }
  return {};
}

std::optional<std::string> WineFlavour::Compile(const std::string& compiler,
                                                const std::string& source, const std::string& out,
                                                const std::vector<std::string>& flags) const {
  if (ModifiedTime(out) >= ModifiedTime(source)) return {};
  fs::create_directories(fs::path(out).parent_path());
  std::vector<std::string> line{"/usr/bin/env", compiler,  "-std=c11",   "-O2",
                                "-Wall",        "-Wextra", "-Wpedantic", "-Werror"};
  line.insert(line.end(), flags.begin(), flags.end());
  line.insert(line.end(), {"-o", out + ".new", source});
  const RunResult built = RunCommand(line, 120s, true);
  if (built.code != 0) return "cannot build " + out + ":\n" + built.output;
  fs::rename(out + ".new", out);
  return {};
}

std::optional<std::string> WineFlavour::BuildHelpers() const {
  const std::string windows = TheBuilds().source + "/tests/windows/";
  const std::string standin = windows + "logitech_lcd_standin.c";
  const std::vector<std::string> dll{"-shared", "-static-libgcc"};
  auto with = [&](std::vector<std::string> flags) {
    flags.insert(flags.begin(), dll.begin(), dll.end());
    return flags;
  };
  struct Helper {
    std::string compiler, source, out;
    std::vector<std::string> flags;
  };
  const std::vector<Helper> helpers{
      {compiler_, windows + "box_watcher.c", bin_ + "/box_watcher.exe", {}},
      {compiler_, standin, bin_ + "/LogitechLcd.dll", with({})},
      {compiler_, standin, bin_ + "/stdcall/LogitechLcd.dll",
       with({"-DSTANDIN_STDCALL", "-Wl,--kill-at"})},
      {compiler_, standin, bin_ + "/without-shutdown/LogitechLcd.dll",
       with({"-DSTANDIN_WITHOUT_SHUTDOWN"})},
      {compiler_, standin, bin_ + "/update-as-data/LogitechLcd.dll",
       with({"-DSTANDIN_UPDATE_AS_DATA"})},
      // The stand-in for the other processor, which the applet must pass over.
      {otherCompiler_, standin, bin_ + "/other-processor/LogitechLcd.dll", with({})},
  };
  for (const Helper& helper : helpers) {
    if (auto error = Compile(helper.compiler, helper.source, helper.out, helper.flags))
      return error;
  }
  return {};
}

FakeClient::FakeClient(std::vector<std::string> command)
    : process_(std::make_unique<ChildProcess>(command)) {
  // A guard against a hang, not a limit: under emulation on a busy machine a wine32 client
  // was seen to need more than 30 s to start.
  const auto deadline = Clock::now() + 120s;
  while (Clock::now() < deadline) {
    auto line = process_->ReadLine(1s);
    if (line && line->starts_with("ready")) {
      started_ = true;
      return;
    }
    if (line) failure_ += *line + "\n";
    if (!line && process_->Wait(0ms)) break;
  }
  failure_ = "the fake client did not start: " + failure_;
}

FakeClient::~FakeClient() { Stop(); }

std::optional<int> FakeClient::Stop() {
  if (stopped_) return process_->Wait(0ms);
  stopped_ = true;
  process_->CloseInput();
  return process_->Wait(20s);
}

const std::vector<std::string>& AlphaOptions() {
  static const std::vector<std::string> options{
      "--name",   "Alpha", "--level", "12",   "--hp",    "300", "--hp-max", "1200", "--mp",  "77",
      "--mp-max", "90",    "--exp",   "5000", "--skill", "4",   "--str",    "31",   "--int", "27"};
  return options;
}

const std::vector<std::string>& BravoOptions() {
  static const std::vector<std::string> options{"--name", "Bravo", "--level", "60", "--hp",  "999",
                                                "--mp",   "10",    "--str",   "7",  "--int", "250"};
  return options;
}

const std::vector<std::string>& DecoyOptions() {
  static const std::vector<std::string> options{"--name", "Decoy"};
  return options;
}

std::optional<std::string> LinuxFrame(const std::string& out) {
  fs::remove(out);
  // Run as root the applet leaves uid 0: the frame's folder is open to the user it becomes.
  fs::permissions(fs::path(out).parent_path(), fs::perms::all);
  const RunResult run =
      RunCommand({TheBuilds().linuxApplet, "--lcd", "file:" + out, "--passes", "3"}, 20s, true);
  if (run.code != 0)
    return "the Linux applet failed (" + std::to_string(run.code) + "): " + run.output;
  if (!Exists(out)) return "the Linux applet wrote no frame";
  return {};
}

namespace {

std::unique_ptr<FakeClient> LinuxClient(const std::vector<std::string>& options,
                                        const std::vector<std::string>& more = {}) {
  std::vector<std::string> command{TheBuilds().linuxClient};
  command.insert(command.end(), options.begin(), options.end());
  command.insert(command.end(), more.begin(), more.end());
  return std::make_unique<FakeClient>(command);
}

}  // namespace

namespace {

// Every reference there, and drawn by the Linux build as it is now.
bool ReferencesAreCurrent(const References& refs) {
  const double built =
      std::max(ModifiedTime(TheBuilds().linuxApplet), ModifiedTime(TheBuilds().linuxClient));
  for (const char* name : {"status", "alpha-1", "alpha-hp500", "bravo-1", "alpha-2", "bravo-2"}) {
    if (ModifiedTime(refs.Path(name)) < built) return false;
  }
  return true;
}

}  // namespace

// The Linux applet lists processes by PID, so the last one started is the second client.
// Made once for all cases: each case is a process of its own, and under emulation every
// program started costs.
std::optional<std::string> MakeLinuxReferences(const std::string& dir) {
  fs::create_directories(dir);
  const References refs{dir};
  if (ReferencesAreCurrent(refs)) return {};
  for (const auto& old : fs::directory_iterator(dir)) fs::remove(old.path());
  std::optional<std::string> error = LinuxFrame(refs.Path("status"));
  auto one = [&](const std::string& name, const std::vector<std::string>& options,
                 const std::vector<std::string>& more = {}) {
    if (error) return;
    auto client = LinuxClient(options, more);
    error = client->Started() ? LinuxFrame(refs.Path(name)) : client->Failure();
  };
  one("alpha-1", AlphaOptions());
  one("alpha-hp500", AlphaOptions(), {"--hp", "500"});
  one("bravo-1", BravoOptions());
  auto decoy = LinuxClient(DecoyOptions());
  if (!decoy->Started()) return decoy->Failure();
  one("alpha-2", AlphaOptions());
  one("bravo-2", BravoOptions());
  return error;
}

std::string FileArt(const std::string& path) {
  const auto frame = e2e::ReadPgmFrame(path);
  return frame ? e2e::FrameArt(*frame) : "(no frame: " + path + ")\n";
}

std::string WithoutClock(const std::string& art) {
  std::istringstream lines(art);
  std::string line, out;
  for (int row = 0; std::getline(lines, line); ++row) {
    if (row >= 1 && row <= 8 && line.size() >= 159) line.replace(124, 35, 35, ' ');
    out += line + "\n";
  }
  return out;
}

namespace {

::testing::AssertionResult FramesDiffer(const std::string& seen, const std::string& expected) {
  return ::testing::AssertionFailure() << "seen (" << seen << "):\n"
                                       << FileArt(seen) << "expected (" << expected << "):\n"
                                       << FileArt(expected);
}

}  // namespace

::testing::AssertionResult SameFrame(const std::string& seen, const std::string& expected) {
  const std::string bytes = ReadFile(seen);
  if (Exists(seen) && Exists(expected) && bytes == ReadFile(expected)) {
    return ::testing::AssertionSuccess();
  }
  return FramesDiffer(seen, expected);
}

::testing::AssertionResult SameButClock(const std::string& seen, const std::string& expected) {
  const auto a = e2e::ReadPgmFrame(seen);
  const auto b = e2e::ReadPgmFrame(expected);
  if (a && b && e2e::SameButClock(*a, *b)) return ::testing::AssertionSuccess();
  return FramesDiffer(seen, expected);
}

}  // namespace qvo::wine
