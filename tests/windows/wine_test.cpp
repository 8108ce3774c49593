// The Windows builds under Wine: the 64-bit applet and fake client under wine64, the 32-bit
// ones (the applet as players run it, beside a 32-bit client as the game is) under wine32.
#include <signal.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/support/g15daemon_sandbox.hpp"
#include "tests/e2e/support/frame_shown.hpp"
#include "tests/windows/wine_test_fixture.hpp"

namespace qvo::wine {
namespace {

namespace fs = std::filesystem;

constexpr char kBoxLine[] = "box: DirectX-Initialisierung | Kein DirectX7.0 oder höher verfügbar";

std::string Lines(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  std::string line, found;
  while (std::getline(in, line)) {
    if (line.starts_with(prefix)) found += line + "\n";
  }
  return found;
}

bool HasLine(const std::string& text, const std::string& wanted) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line == wanted) return true;
  }
  return false;
}

// Polls FILE until it shows the frame of the PGM file REFERENCE (clock aside).
::testing::AssertionResult ShowsReference(const std::string& file, const std::string& reference,
                                          std::chrono::milliseconds timeout) {
  const auto expected = e2e::ReadPgmFrame(reference);
  if (!expected) return ::testing::AssertionFailure() << "no reference " << reference;
  return e2e::ShowsWithin(file, *expected, timeout);
}

TEST(WineBuild, ProgramsAreOfTheirFormat) {
  const WineFlavour flavour(kFlavour);
  const std::string applet =
      flavour.Is64() ? "PE32+ executable (GUI) x86-64" : "PE32 executable (GUI) Intel 80386";
  const std::string client = flavour.Is64() ? "PE32+ executable (console) x86-64"
                                            : "PE32 executable (console) Intel 80386";
  for (const auto& [file, expected] :
       {std::pair{flavour.Applet(), applet}, {flavour.Client(), client}}) {
    const RunResult seen = RunCommand({"/usr/bin/file", "-b", "--", file}, 30s);
    EXPECT_TRUE(seen.output.starts_with(expected)) << file << ": " << seen.output;
  }
}

// The Windows applet has no console, so it refuses the terminal preview before it starts.
TEST_F(WineTest, TerminalPreviewIsRefusedWithExitCode2) {
  const RunResult run =
      RunCommand(Flavour().Command({}, Flavour().Applet(), {"--lcd", "terminal"}), 60s, true);
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.output.find("--lcd terminal is not available"), std::string::npos) << run.output;
}

// The gauge texts and bars of a table of ties and large values, as the Linux build makes them.
TEST_F(WineTest, GaugeTextsAndBarsEqualTheLinuxBuilds) {
  const RunResult expected = RunCommand({TheBuilds().linuxGaugeTexts}, 60s);
  const RunResult seen =
      Flavour().RunProgram(Flavour().Build() + "/tests/windows/qvo_gauge_texts.exe", {}, 60s);
  ASSERT_FALSE(expected.output.empty());
  EXPECT_EQ(seen.output, expected.output) << "value maximum text bar";
}

TEST_F(WineTest, NoClientTheStatusPageEqualsTheLinuxBuildsByteForByte) {
  Flavour().WindowsFrame(Work("status.pgm"));
  EXPECT_TRUE(SameFrame(Work("status.pgm"), Refs().Path("status")));
}

// Starting the game through the applet is for Linux only: refused like a bad option, no LCD.
TEST_F(WineTest, CommandIsRefusedWithExitCode2) {
  EXPECT_EQ(Flavour().WindowsFrame(Work("launch.pgm"), {"--", "notepad.exe"}), 2);
  EXPECT_FALSE(Exists(Work("launch.pgm")));
}

class OneWineClientTest : public WineTest {
 protected:
  void SetUp() override {
    WineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    alpha_ = StartWineClient(AlphaOptions());
    ASSERT_TRUE(alpha_->Started());
    Flavour().WindowsFrame(Work("alpha-1.pgm"));
  }
  std::unique_ptr<FakeClient> alpha_;
};

TEST_F(OneWineClientTest, ItsStatsPageEqualsTheLinuxBuilds) {
  EXPECT_TRUE(SameButClock(Work("alpha-1.pgm"), Refs().Path("alpha-1")));
}

// The Linux applet sees the Wine client as a process named qvo_client.exe and reads it.
TEST_F(OneWineClientTest, TheLinuxAppletReadsTheWineClient) {
  const std::string comm = ReadFile("/proc/" + std::to_string(alpha_->Pid()) + "/comm");
  EXPECT_EQ(comm, "qvo_client.exe\n");
  ASSERT_FALSE(LinuxFrame(Work("cross.pgm")));
  EXPECT_TRUE(SameButClock(Work("cross.pgm"), Refs().Path("alpha-1")));
}

// With a client showing: the vendor DLL gets the same frames as the file backend.
TEST_F(OneWineClientTest, TheVendorDllGetsTheFileBackendsFrames) {
  for (const std::string choice : {"logitech", "auto"}) {
    SCOPED_TRACE("--lcd " + choice);
    const std::string dir = Work("vendor-" + choice);
    RunWithStandin(dir, {}, {"--lcd", choice});
    EXPECT_TRUE(LogIs(dir + "/calls.log", ExpectedConnectedLog()));
    for (int entry = 1; entry <= 3; ++entry) {
      EXPECT_TRUE(
          SameButClock(dir + "/frame-" + std::to_string(entry) + ".pgm", Work("alpha-1.pgm")));
    }
  }
}

// Without an LCD: every pass tries again; auto falls back to g15daemon (absent here) and then
// to the LCD window, which serves from then on.
TEST_F(OneWineClientTest, WithoutAnLcdTheVendorDllIsAskedAgainOrOnce) {
  RunWithStandin(Work("vendor-unplugged"), {"LOGITECH_STANDIN_CONNECTED=0"}, {"--lcd", "logitech"});
  EXPECT_TRUE(LogIs(Work("vendor-unplugged/calls.log"), ExpectedUnconnectedLog(3)))
      << "--lcd logitech: init and shut down in every pass, no frame";
  RunWithStandin(Work("auto-unplugged"), {"LOGITECH_STANDIN_CONNECTED=0"}, {});
  EXPECT_TRUE(LogIs(Work("auto-unplugged/calls.log"), ExpectedUnconnectedLog(1)))
      << "auto: the vendor DLL is asked once (the window then serves)";
}

// DLLs the applet cannot use: it must not crash, and must not call what it cannot call. A DLL
// with an entry point missing, one exported as data, or one for the other processor is passed
// over (no call at all).
TEST_F(OneWineClientTest, UnusableDllsArePassedOverWithoutACall) {
  for (const std::string variant : {"without-shutdown", "update-as-data", "other-processor"}) {
    SCOPED_TRACE("DLL " + variant);
    const std::string dir = Work("faulty-" + variant);
    EXPECT_EQ(RunWithDll(Flavour().Bin() + "/" + variant + "/LogitechLcd.dll", dir, {},
                         {"--lcd", "logitech"}),
              0);
    EXPECT_FALSE(Exists(dir + "/calls.log")) << ReadFile(dir + "/calls.log");
    EXPECT_FALSE(Exists(dir + "/frame-1.pgm"));
  }
}

// Stdcall entry points pop their own arguments at 32 bits: the applet puts its stack back,
// sees it after the first call and drops the DLL; at 64 bits there is one convention and the
// DLL works.
TEST_F(OneWineClientTest, AStdcallDllIsDroppedAt32BitsAndWorksAt64) {
  const std::string dir = Work("faulty-stdcall");
  EXPECT_EQ(
      RunWithDll(Flavour().Bin() + "/stdcall/LogitechLcd.dll", dir, {}, {"--lcd", "logitech"}), 0);
  if (Flavour().Is64()) {
    EXPECT_TRUE(SameButClock(dir + "/frame-3.pgm", Work("alpha-1.pgm")));
  } else {
    EXPECT_TRUE(LogIs(dir + "/calls.log", {std::string("LogiLcdInit 1 ") + kAppName}));
  }
}

// A line on the client's input changes its character while it runs.
TEST_F(OneWineClientTest, ALiveChangeShowsOnTheNextPage) {
  alpha_->Send("hp 500");
  Flavour().WindowsFrame(Work("alpha-hp500.pgm"));
  EXPECT_TRUE(SameButClock(Work("alpha-hp500.pgm"), Refs().Path("alpha-hp500")));
}

// The log files of the folder.
std::vector<fs::path> LogFiles(const std::string& folder) {
  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("qvo-lcd-") && name.ends_with(".csv")) logs.push_back(entry.path());
  }
  return logs;
}

// The log's names of the seconds around now, local time, with room for a slow start.
std::vector<std::string> ComingLogNames() {
  std::vector<std::string> names;
  const std::time_t now = std::time(nullptr);
  for (std::time_t second = now - 1; second <= now + 20; ++second) {
    std::tm local{};
    localtime_r(&second, &local);
    char name[64];
    std::strftime(name, sizeof name, "qvo-lcd-%Y%m%d-%H%M%S.csv", &local);
    names.push_back(name);
  }
  return names;
}

// --log: the client's row in a new CSV file; a name already taken by a file or a link ends the
// applet with 1, nothing written over or through it. Wine turns the file's access list (the
// user alone) into Unix rights: the user's for the owner and the group (as far as the umask
// leaves them), nothing for others.
TEST_F(OneWineClientTest, TheLogHoldsTheClientsRowAndNeverTakesANameThatIsTaken) {
  const std::string folder = Work("log");
  fs::remove_all(folder);
  fs::create_directory(folder);
  ASSERT_EQ(Flavour().WindowsFrame(Work("log.pgm"), {"--log", WinPath(folder)}), 0);
  const std::vector<fs::path> logs = LogFiles(folder);
  ASSERT_EQ(logs.size(), 1u);
  const std::string text = ReadFile(logs[0].string());
  EXPECT_TRUE(
      text.starts_with("time_utc,pid,name,level,exp,hp,hp_max,mp,mp_max,skill_points,"
                       "strength,intelligence\r\n"))
      << text;
  EXPECT_NE(text.find(",Alpha,12,5000,300,1200,77,90,4,31,27\r\n"), std::string::npos) << text;
  const auto mode = fs::status(logs[0]).permissions();
  EXPECT_EQ(mode & fs::perms::others_all, fs::perms::none);
  EXPECT_EQ(mode & (fs::perms::owner_read | fs::perms::owner_write),
            fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(logs[0]);

  std::ofstream(folder + "/victim") << "not the log's";
  for (const std::string plant : {"file", "link", "dangling link"}) {
    const std::vector<std::string> names = ComingLogNames();
    for (const std::string& name : names) {
      const fs::path path = folder + "/" + name;
      if (plant == "file") {
        std::ofstream(path) << "an earlier run";
      } else {
        fs::create_symlink(plant == "link" ? folder + "/victim" : path.string() + ".target", path);
      }
    }
    EXPECT_EQ(Flavour().WindowsFrame(Work("log.pgm"), {"--log", WinPath(folder)}), 1) << plant;
    for (const std::string& name : names) {
      const fs::path path = folder + "/" + name;
      if (plant == "file") {
        EXPECT_EQ(ReadFile(path.string()), "an earlier run");
      }
      EXPECT_FALSE(Exists(path.string() + ".target")) << "made through a link";
      fs::remove(path);
    }
    EXPECT_EQ(ReadFile(folder + "/victim"), "not the log's") << "written through a link";
  }
  EXPECT_TRUE(LogFiles(folder).empty());
}

// The running Linux applet (as on a Linux desktop where the game runs under Wine): a Wine
// client that starts after it is found, and one that ends gives way to the status page.
TEST_F(WineTest, TheRunningLinuxAppletFollowsAWineClient) {
  const std::string frame = Work("linux-live.pgm");
  fs::remove(frame);
  // Run as root the applet leaves uid 0: the frame's folder is open to the user it becomes.
  fs::permissions(fs::path(frame).parent_path(), fs::perms::all);
  ChildProcess applet({TheBuilds().linuxApplet, "--lcd", "file:" + frame, "--passes", "900"});
  EXPECT_TRUE(ShowsReference(frame, Refs().Path("status"), 10s)) << "the status page";
  auto alpha = StartWineClient(AlphaOptions());
  EXPECT_TRUE(ShowsReference(frame, Refs().Path("alpha-1"), 15s))
      << "a Wine client started late is found";
  alpha->Stop();
  EXPECT_TRUE(ShowsReference(frame, Refs().Path("status"), 15s))
      << "the Wine client ended: the status page";
  applet.Signal(SIGTERM);
  EXPECT_EQ(applet.Wait(10s), 0) << "the Linux applet ends on SIGTERM with exit code 0";
}

// Which of the two is second in the system's list shows in the frame; the index rules then
// show the first one when the second ends. Soft button 1 (the vendor's 0x1) held: the page
// after the first steps back to client 1. taskkill then ends the applet.
TEST_F(WineTest, TwoClientsTheSecondInScanOrderIsClient2) {
  auto alpha = StartWineClient(AlphaOptions());
  auto bravo = StartWineClient(BravoOptions());
  const std::string frame = Work("two.pgm");
  fs::remove(frame);
  auto applet = StartApplet({}, Flavour().Applet(), {"--lcd", "file:" + WinPath(frame)});
  const bool found = WaitUntil([&] { return ShowsSecondOfTwo(frame).has_value(); }, 20s);
  if (!found) {
    ADD_FAILURE() << SameButClock(frame, Refs().Path("bravo-2")).message();
  } else {
    const std::string second = *ShowsSecondOfTwo(frame);
    const std::string first = second == "alpha" ? "bravo" : "alpha";
    const std::string dir = Work("vendor-button");
    RunWithStandin(dir, {"LOGITECH_STANDIN_PRESSED=0x1"}, {"--lcd", "logitech"});
    EXPECT_TRUE(SameButClock(dir + "/frame-1.pgm", Refs().Path(second + "-2")))
        << "button 1 held: the first page";
    EXPECT_TRUE(SameButClock(dir + "/frame-2.pgm", Refs().Path(first + "-1")))
        << "button 1 held: the next page";
    (second == "alpha" ? alpha : bravo)->Stop();
    EXPECT_TRUE(ShowsReference(frame, Refs().Path(first + "-1"), 10s))
        << "the second client ends: the first is shown as client 1";
  }
  EXPECT_EQ(StopApplet(*applet), 0) << "taskkill ends the applet with exit code 0";
}

// Copies of the client under other names are no clients, beside a real one or alone: one
// differs only in case (so it is opened and named from its modules), one by an added
// extension (ruled out by its image name alone).
TEST_F(WineTest, RenamedCopiesOfTheClientAreNoClients) {
  const std::string dir = Work("renamed");
  fs::create_directories(dir);
  std::vector<std::unique_ptr<FakeClient>> copies;
  for (const char* name : {"QVO_CLIENT.EXE", "qvo_client.exe.bak"}) {
    fs::copy_file(Flavour().Client(), dir + "/" + name, fs::copy_options::overwrite_existing);
    copies.push_back(StartWineClient(AlphaOptions(), dir + "/" + name));
  }
  auto bravo = StartWineClient(BravoOptions());
  Flavour().WindowsFrame(Work("renamed-beside.pgm"));
  EXPECT_TRUE(SameButClock(Work("renamed-beside.pgm"), Refs().Path("bravo-1")))
      << "beside a client";
  bravo->Stop();
  Flavour().WindowsFrame(Work("renamed-alone.pgm"));
  EXPECT_TRUE(SameFrame(Work("renamed-alone.pgm"), Refs().Path("status"))) << "alone";
}

// Without DirectDraw or DirectInput: one box with the exact title and text, then exit 0, and
// the LCD untouched. With both: no box, and the loop draws.
TEST_F(WineTest, WithoutDirectXOneBoxThenExit0) {
  struct Case {
    std::string override, boxes;
  };
  for (const Case& entry : {Case{"ddraw=d", std::string(kBoxLine) + "\n"},
                            Case{"dinput=d", std::string(kBoxLine) + "\n"}, Case{"", ""}}) {
    SCOPED_TRACE("WINEDLLOVERRIDES=" + entry.override);
    const std::string frame =
        Work("box-" + (entry.override.empty() ? "none" : entry.override) + ".pgm");
    fs::remove(frame);
    const RunResult run = Flavour().RunProgram(
        Flavour().Bin() + "/box_watcher.exe",
        {WinPath(Flavour().Applet()), "--lcd", "file:" + WinPath(frame), "--passes", "3"}, 60s,
        {"WINEDLLOVERRIDES=" + entry.override});
    EXPECT_EQ(Lines(run.output, "box:"), entry.boxes) << run.output;
    EXPECT_TRUE(HasLine(run.output, "exit: 0")) << run.output;
    EXPECT_EQ(Exists(frame), entry.override.empty()) << "a frame drawn only with DirectX present";
  }
}

// The real daemon (its keyboard a stand-in) on 127.0.0.1:15550, reached through Winsock.
class WineG15DaemonTest : public WineTest {
 protected:
  void SetUp() override {
    WineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    dir_ = Work("g15daemon");
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/auto");
    sandbox_.emplace(TheBuilds().source + "/tests/support/g15daemon-sandbox.sh",
                     TheBuilds().virtualG15Dir, dir_);
    ASSERT_TRUE(sandbox_->Start()) << "the sandboxed daemon starts";
  }
  void TearDown() override {
    if (sandbox_) {
      EXPECT_TRUE(sandbox_->Stop()) << "the sandboxed daemon stops";
    }
  }

  ::testing::AssertionResult DaemonShows(const std::string& reference,
                                         std::chrono::milliseconds timeout = 15s) {
    const auto expected = e2e::ReadPgmFrame(reference);
    if (!expected) return ::testing::AssertionFailure() << "no reference " << reference;
    const LcdFrame lit = e2e::AsLit(*expected);
    return e2e::Seen(
        sandbox_->WaitForLcd([&](const LcdFrame& shown) { return e2e::SameButClock(shown, lit); },
                             timeout),
        lit);
  }

  std::optional<std::string> DaemonShowsSecond() {
    for (const char* name : {"alpha", "bravo"}) {
      if (DaemonShows(Refs().Path(std::string(name) + "-2"), 0ms)) return name;
    }
    return {};
  }

  std::string dir_;
  std::optional<e2e::G15DaemonSandbox> sandbox_;
};

// L2 pressed on the keyboard reaches the applet as the daemon's native key word (8 bytes on
// amd64, whatever the applet's own word size), and steps back to client 1. The applet gone,
// the daemon shows its own screen again.
TEST_F(WineG15DaemonTest, TheDaemonsLcdShowsThePagesAndL2StepsBack) {
  auto alpha = StartWineClient(AlphaOptions());
  auto applet = StartApplet({}, Flavour().Applet(), {"--lcd", "g15daemon"});
  EXPECT_TRUE(DaemonShows(Refs().Path("alpha-1"))) << "the stats page";
  auto bravo = StartWineClient(BravoOptions());
  ASSERT_TRUE(WaitUntil([&] { return DaemonShowsSecond().has_value(); }, 15s))
      << "a second client is shown as client 2";
  const std::string first = *DaemonShowsSecond() == "alpha" ? "bravo" : "alpha";
  sandbox_->HoldKeys(0x800000);
  std::this_thread::sleep_for(500ms);
  sandbox_->HoldKeys(0);
  EXPECT_TRUE(DaemonShows(Refs().Path(first + "-1"))) << "L2 steps back to client 1";
  bravo->Stop();
  StopApplet(*applet);
  EXPECT_TRUE(WaitUntil([&] { return !DaemonShows(Refs().Path("alpha-1"), 0ms); }, 10s))
      << "the applet gone, the daemon shows its own screen again";
}

// The vendor DLL is there but without an LCD: auto gives the page to the daemon.
TEST_F(WineG15DaemonTest, AutoGivesWayToTheDaemonWhenTheVendorDllHasNoLcd) {
  auto alpha = StartWineClient(AlphaOptions());
  fs::copy_file(Flavour().Applet(), dir_ + "/auto/qvo-lcd.exe");
  fs::copy_file(Flavour().Bin() + "/LogitechLcd.dll", dir_ + "/auto/LogitechLcd.dll");
  auto applet = StartApplet({"LOGITECH_STANDIN_CONNECTED=0"}, dir_ + "/auto/qvo-lcd.exe", {});
  EXPECT_TRUE(DaemonShows(Refs().Path("alpha-1")));
  StopApplet(*applet);
  EXPECT_TRUE(LogIs(dir_ + "/auto/calls.log", ExpectedUnconnectedLog(1)))
      << "the vendor DLL was asked once";
}

}  // namespace
}  // namespace qvo::wine
