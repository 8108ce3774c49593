#include "tests/windows/wine_test_fixture.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace qvo::wine {
namespace {

namespace fs = std::filesystem;

// Failure and skipped are never both set: the probe runs only while failure is empty, and sets at
// most one of them.
struct SuiteState {
  std::optional<WineFlavour> flavour;
  References refs;
  std::optional<std::string> failure;  // set-up that failed: every case fails with it
  std::optional<std::string> skipped;  // a kernel that runs no 32-bit code
  bool done = false;
};

// A function-local static, so the suites derived from WineTest share one preparation instead of
// repeating it.
SuiteState& State() {
  static SuiteState state;
  return state;
}

// Names the first thing missing, or nothing. Both Windows builds are looked for whatever the
// flavour: 7 fixed files and 3 from each build make 13.
std::optional<std::string> MissingFile() {
  const Builds& builds = TheBuilds();
  std::vector<std::string> files{builds.linuxApplet,        builds.linuxClient,
                                 builds.linuxGaugeTexts,    builds.virtualG15Dir + "/libg15.so.1",
                                 "/usr/lib/wine/wine64",    "/usr/lib/wine/wine",
                                 "/usr/lib/wine/wineserver"};
  for (const std::string& build : {builds.x86_64, builds.i686}) {
    for (const char* file :
         {"/qvo-lcd.exe", "/fake-client/qvo_client.exe", "/tests/windows/qvo_gauge_texts.exe"}) {
      files.push_back(build + file);
    }
  }
  for (const std::string& file : files) {
    if (!Exists(file)) return "missing: " + file;
  }
  for (const char* tool : {"Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtoplainpnm", "file"}) {
    // "command -v" is built into the shell, so the lookup has to go through sh.
    if (RunCommand({"/bin/sh", "-c", std::string("command -v ") + tool}, 10s).code != 0) {
      return std::string("missing: ") + tool + " (tools/install-deps.sh test)";
    }
  }
  return {};
}

// The 32-bit cases need a kernel that runs 32-bit programs; without one they are skipped,
// and say so where nobody can miss it. Where such a kernel is promised, a skip is a failure.
void Probe32Bit(SuiteState& state) {
  const RunResult probe = state.flavour->ProbeLoader();
  if (probe.code == 0) return;
  // 77 is the one exit code taken as "no 32-bit support"; another nonzero code fails the suite
  // with the probe's output.
  if (probe.code != 77) {
    state.failure = probe.output;
    return;
  }
  const std::string why =
      "SKIPPED: the win32 cases (the i686 applet and fake client under wine32): " + probe.output +
      "Nothing of the 32-bit build was run; it was only built and its format checked.";
  // Being set is enough, even to an empty value.
  if (getenv("QVO_WINE32_REQUIRED") != nullptr) {
    state.failure = "QVO_WINE32_REQUIRED is set, but " + why;
  } else {
    state.skipped = why;
  }
}

// The helpers and the references need no 32-bit code: they are made before the probe, so that
// a run where the wine32 cases are skipped leaves them ready for the VM that runs them.
std::optional<std::string> PrepareFiles(const WineFlavour& flavour, const References& refs) {
  if (auto error = flavour.BuildHelpers()) return error;
  return MakeLinuxReferences(refs.dir);
}

// The warm-up starts the applet in the prefix, so it must come after Prepare and is left out when
// that fails.
std::optional<std::string> PreparePrefix(const WineFlavour& flavour) {
  if (auto error = flavour.Prepare()) return error;
  return flavour.WarmUp();
}

}  // namespace

void WineTest::SetUpTestSuite() {
  SuiteState& state = State();
  if (state.done) return;
  // Set before the work, so a set-up that failed is not tried again: later suites meet the stored
  // failure.
  state.done = true;
  if (geteuid() != 0) {
    state.failure = "needs root (run through tests/support/isolated.sh)";
    return;
  }
  if ((state.failure = MissingFile())) return;
  state.flavour.emplace(kFlavour);
  state.refs.dir = state.flavour->Work() + "/linux";
  if ((state.failure = PrepareFiles(*state.flavour, state.refs))) return;
  if (kFlavour == Flavour::kWin32) Probe32Bit(state);
  if (state.failure || state.skipped) return;
  state.failure = PreparePrefix(*state.flavour);
}

void WineTest::TearDownTestSuite() {
  // No flavour exists when the root or file check failed, and a skipped run never prepared its
  // prefix.
  if (State().flavour && !State().skipped) State().flavour->KillServer();
}

void WineTest::SetUp() {
  const SuiteState& state = State();
  if (state.skipped) {
    std::cerr << "\n"
              << std::string(84, '*') << "\n"
              << *state.skipped << "\n"
              << std::string(84, '*') << "\n";
    // Leaves only this function; a derived SetUp must check IsSkipped() itself before it goes on.
    GTEST_SKIP() << *state.skipped;
  }
  ASSERT_FALSE(state.failure) << *state.failure;
}

// Valid only once the root and file checks have passed; SetUp stops a case before it could
// dereference an empty flavour.
const WineFlavour& WineTest::Flavour() { return *State().flavour; }
const References& WineTest::Refs() { return State().refs; }
std::string WineTest::Work(const std::string& name) { return Flavour().Work() + "/" + name; }

// An empty program means the flavour's own client. A client that did not start is recorded as a
// failure but still returned, so callers that depend on it check Started().
std::unique_ptr<FakeClient> WineTest::StartWineClient(const std::vector<std::string>& options,
                                                      const std::string& program) {
  auto client = std::make_unique<FakeClient>(
      Flavour().Command({}, program.empty() ? Flavour().Client() : program, options));
  EXPECT_TRUE(client->Started()) << client->Failure();
  return client;
}

std::unique_ptr<ChildProcess> WineTest::StartApplet(const std::vector<std::string>& environment,
                                                    const std::string& exe,
                                                    const std::vector<std::string>& options) {
  // The pass limit lets an applet that is never stopped end by itself.
  std::vector<std::string> arguments{"--passes", "900"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  auto applet = std::make_unique<ChildProcess>(Flavour().Command(environment, exe, arguments));
  applet->CloseInput();
  return applet;
}

int WineTest::StopApplet(ChildProcess& applet) {
  // taskkill picks by image name, not by the process passed in, so a copied applet must keep the
  // name qvo-lcd.exe to be ended here.
  Flavour().RunProgram("taskkill", {"/IM", "qvo-lcd.exe"}, 30s);
  const auto code = applet.Wait(10s);
  if (!code) {
    applet.Signal(SIGKILL);
    applet.Wait(5s);
    // Stands for "did not end in time", after the kill, so a comparison with 0 fails.
    return 124;
  }
  return *code;
}

int WineTest::RunWithDll(const std::string& dll, const std::string& dir,
                         const std::vector<std::string>& environment,
                         const std::vector<std::string>& options) {
  // Emptied first so that a log or frame of an earlier run cannot pass for this one's, and because
  // copy_file fails on an existing target.
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(Flavour().Applet(), dir + "/qvo-lcd.exe");
  // Windows looks for a DLL in the program's own folder, hence a copy of the applet beside each
  // DLL under test.
  fs::copy_file(dll, dir + "/LogitechLcd.dll");
  std::vector<std::string> arguments{"--passes", "3"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return Flavour().RunProgram(dir + "/qvo-lcd.exe", arguments, 60s, environment).code;
}

::testing::AssertionResult LogIs(const std::string& log, const std::vector<std::string>& expected) {
  std::string wanted;
  for (const std::string& line : expected) wanted += line + "\n";
  const std::string seen = ReadFile(log);
  if (seen == wanted) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << log << ":\n" << seen << "expected:\n" << wanted;
}

// Matches the 3 passes of RunWithDll: 2 opening lines, 3 times 6 for the frames and 1 shutdown, 21
// lines in all.
std::vector<std::string> ExpectedConnectedLog() {
  std::vector<std::string> log{std::string("LogiLcdInit 1 ") + kAppName, "LogiLcdIsConnected 1"};
  for (int frame = 1; frame <= 3; ++frame) {
    log.push_back("LogiLcdMonoSetBackground frame-" + std::to_string(frame) + ".pgm");
    log.push_back("LogiLcdUpdate");
    for (int button : {1, 2, 4, 8})
      log.push_back("LogiLcdIsButtonPressed " + std::to_string(button));
  }
  log.push_back("LogiLcdShutdown");
  return log;
}

// Each attempt is a full init, query and shutdown: 3 attempts give 9 lines, 1 gives 3.
std::vector<std::string> ExpectedUnconnectedLog(int attempts) {
  std::vector<std::string> log;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    log.insert(log.end(), {std::string("LogiLcdInit 1 ") + kAppName, "LogiLcdIsConnected 1",
                           "LogiLcdShutdown"});
  }
  return log;
}

// Gives the name of the client drawn as number 2, or nothing while neither page shows, so it can
// be polled.
std::optional<std::string> ShowsSecondOfTwo(const std::string& frame) {
  for (const char* name : {"alpha", "bravo"}) {
    if (SameButClock(frame, WineTest::Refs().Path(std::string(name) + "-2"))) return name;
  }
  return {};
}

}  // namespace qvo::wine
