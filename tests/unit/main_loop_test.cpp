#include "app/main_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "client/client_layout.hpp"
#include "lcd/lcd_connection.hpp"
#include "support/fixed_clock.hpp"
#include "support/probe_memory.hpp"
#include "support/recording_sdk.hpp"

namespace qvo {
namespace {

using test::FixedClock;
using test::RecordingSdk;
using Pids = std::vector<int32_t>;
using Names = std::vector<std::string>;
using Modes = std::vector<PageMode>;
constexpr PageMode kStatsPage = PageMode::kStatsPage;
constexpr PageMode kStatusPage = PageMode::kStatusPage;
constexpr PageMode kSessionPage = PageMode::kSessionPage;

constexpr int32_t kInitPid = 1;

// The machine's processes: an init process and the clients of the current pass. Each scan
// takes the next queued set of clients, or keeps the last one.
class PassListing final : public ProcessList {
 public:
  void EnumerateProcesses(std::vector<int32_t>& ids) override {
    ++scans;
    if (!upcoming.empty()) {
      clients = upcoming.front();
      upcoming.pop_front();
    }
    ids = {kInitPid};
    ids.insert(ids.end(), clients.begin(), clients.end());
  }
  std::string ProcessName(int32_t pid) override {
    if (pid == kInitPid) return "init";
    return IsRunning(pid) ? std::string(kClientExecutable) : std::string();
  }
  bool IsRunning(int32_t pid) const {
    return std::find(clients.begin(), clients.end(), pid) != clients.end();
  }

  std::deque<Pids> upcoming;
  Pids clients;
  int scans = 0;
};

// Each running client's character is named "C<pid>"; ended clients cannot be opened and
// denied ones may not be.
class ClientMemory final : public ProcessMemory {
 public:
  explicit ClientMemory(const PassListing& listing) : listing_(listing) {}

  MemoryError Open(int32_t pid) override {
    opened.push_back(pid);
    if (denied.contains(pid)) return MemoryError::kAccessDenied;
    if (!listing_.IsRunning(pid) && !others.contains(pid)) return MemoryError::kNoProcess;
    const auto renamed = names.find(pid);
    name_ = renamed != names.end() ? renamed->second : "C" + std::to_string(pid);
    pid_ = pid;
    return MemoryError::kNone;
  }
  MemoryError Read(uint64_t address, void* buffer, size_t size) override {
    if (const auto served = ServeProgress(address, buffer, size)) return *served;
    const uint64_t first = layout_v1158::kName;
    if (size != 1 || address < first || address >= first + layout_v1158::kNameBytes) {
      return MemoryError::kUnreadable;
    }
    const size_t at = static_cast<size_t>(address - first);
    *static_cast<char*>(buffer) = at < name_.size() ? name_[at] : '\0';
    return MemoryError::kNone;
  }
  void Close() override {
    name_.clear();
    pid_ = 0;
  }

  struct Progress {
    uint8_t level;
    int32_t exp;
  };
  std::map<int32_t, Progress> progress;  // level and exp of the clients that have them
  std::set<int32_t> denied;
  std::set<int32_t> others;              // running processes that are no client (a PID taken again)
  std::map<int32_t, std::string> names;  // else "C<pid>"
  Pids opened;                           // every PID the loop tried to read

 private:
  // The character pointer cannot be read, so the fields are read at their offsets from 0.
  std::optional<MemoryError> ServeProgress(uint64_t address, void* buffer, size_t size) {
    const auto found = progress.find(pid_);
    if (found == progress.end()) return std::nullopt;
    if (address == layout_v1158::kLevel && size == 1) {
      std::memcpy(buffer, &found->second.level, 1);
      return MemoryError::kNone;
    }
    if (address == layout_v1158::kExp && size == 4) {
      std::memcpy(buffer, &found->second.exp, 4);
      return MemoryError::kNone;
    }
    return std::nullopt;
  }

  const PassListing& listing_;
  std::string name_;
  int32_t pid_ = 0;
};

// Escape is down from a given poll on.
class FakeKeyboard final : public Keyboard {
 public:
  bool PollKeyboard() override {
    ++polls;
    return true;
  }
  bool IsKeyDown(int scanCode) const override {
    return scanCode == kEscapeScanCode && escapeFromPoll > 0 && polls >= escapeFromPoll;
  }

  int polls = 0;
  int escapeFromPoll = 0;  // 0: never
};

class FakeHost final : public LoopHost {
 public:
  void Sleep(int milliseconds) override { sleeps.push_back(milliseconds); }
  bool StopRequested() override {
    return stopAfterSleeps > 0 && static_cast<int>(sleeps.size()) >= stopAfterSleeps;
  }
  void ReportAccessDenied(int32_t pid) override { deniedReports.push_back(pid); }

  std::vector<int> sleeps;
  int stopAfterSleeps = 0;  // 0: never
  Pids deniedReports;
};

// Records which page was drawn on which canvas, at which time and for which client, and marks
// the n-th page drawn by a white pixel (n, 0), so that the frames shown can be traced to it.
class RecordingPageDrawer final : public PageDrawer {
 public:
  struct Drawn {
    PageMode mode;
    CanvasHandle canvas;
    int32_t currentClient;
    int second;  // -1 for the status page, which shows no clock
  };
  RecordingPageDrawer(const ClientTable& clients, CanvasStore& canvases)
      : clients_(clients), canvases_(canvases) {}

  void DrawPage(const PageInputs& inputs, CanvasHandle canvas) override {
    const auto* stats = std::get_if<StatsPageInputs>(&inputs);
    const auto* session = std::get_if<SessionPageInputs>(&inputs);
    if (stats) {
      EXPECT_EQ(stats->currentClient, clients_.currentClient);
    }
    const PageMode mode = stats ? kStatsPage : session ? kSessionPage : kStatusPage;
    const int second = stats ? stats->time.second : session ? session->time.second : -1;
    drawn.push_back({mode, canvas, clients_.currentClient, second});
    if (session) sessions.push_back(*session);
    PageCanvas* page = canvases_.Find(canvas);
    if (page) page->At(static_cast<int>(drawn.size()) - 1, 0) = 255;
  }
  Modes DrawnModes() const {
    Modes modes;
    for (const Drawn& page : drawn) modes.push_back(page.mode);
    return modes;
  }
  std::vector<int32_t> ShownClients() const {
    std::vector<int32_t> shown;
    for (const Drawn& page : drawn) shown.push_back(page.currentClient);
    return shown;
  }

  std::vector<Drawn> drawn;
  std::vector<SessionPageInputs> sessions;  // what each session page drawn showed

 private:
  const ClientTable& clients_;
  CanvasStore& canvases_;
};

// The page a frame came from: the n of the white pixel (n, 0) the drawer marked it with.
int DrawingOf(const LcdBitmap& frame) {
  for (int x = 0; x < kLcdWidth; ++x) {
    if (frame.pixels[static_cast<size_t>(x)] == 0) return x;
  }
  return -1;
}

class MainLoopTest : public ::testing::Test {
 protected:
  // One pass that finds these clients.
  void Pass(const Pids& clients) {
    processes.upcoming.push_back(clients);
    loop.RunPass();
  }
  const ClientTable& Clients() const { return state.clients; }
  // Pages sent: one a pass, whether drawn anew or the one already shown.
  long Updates() const {
    const Names names = sdk.CallNames();
    return std::count(names.begin(), names.end(), "update");
  }

  AppState state;
  PassListing processes;
  test::ProbeMemory probe;  // every listed client may be read when scanned
  ClientScanner scanner{processes, probe};
  ClientMemory memory{processes};
  RecordingSdk sdk;
  CanvasStore canvases;
  RecordingPageDrawer drawer{state.clients, canvases};
  FixedClock clock{{14, 5, 9}};
  test::FixedAwakeClock awake;
  LcdConnection lcd{sdk, LcdAppName(state.appVersion)};
  Display* const lcdOnly[1] = {&lcd};
  FakeKeyboard keyboard;
  FakeHost host;
  MainLoop loop{
      state, {scanner, memory, canvases, drawer, clock, lcdOnly, keyboard, host, nullptr, &awake}};
};

TEST_F(MainLoopTest, WithoutClientsEveryPassShowsTheStatusPageAndWaits) {
  loop.Run(3);

  EXPECT_EQ(drawer.DrawnModes(), (Modes{kStatusPage})) << "drawn once, shown in every pass";
  EXPECT_EQ(Updates(), 3);
  EXPECT_EQ(host.sleeps, (std::vector<int>{100, 100, 100}));
  EXPECT_EQ(Clients().currentClient, 1);
  EXPECT_EQ(Clients().lastClientCount, 0);
  EXPECT_EQ(Clients().clientCount, 0);
  EXPECT_TRUE(memory.opened.empty());
}

TEST_F(MainLoopTest, TheFirstPassWithTwoClientsShowsTheSecond) {
  Pass({11, 22});

  EXPECT_EQ(Clients().currentClient, 2);
  EXPECT_EQ(Clients().lastClientCount, 2);
  EXPECT_EQ(memory.opened, (Pids{22}));
  EXPECT_EQ(state.stats.name, "C22");
  EXPECT_EQ(drawer.DrawnModes(), (Modes{kStatsPage}));
  EXPECT_EQ(drawer.ShownClients(), (std::vector<int32_t>{2}));
}

TEST_F(MainLoopTest, WhenTheFirstOfTwoEndsWhileTheSecondIsShownTheIndexFollowsIt) {
  Pass({11, 22});
  Pass({22});

  EXPECT_EQ(Clients().currentClient, 1);
  EXPECT_EQ(Clients().lastClientCount, 1);
  EXPECT_EQ(memory.opened, (Pids{22, 22}));
  EXPECT_EQ(state.stats.name, "C22");
}

TEST_F(MainLoopTest, WhenTheSecondOfTwoEndsWhileTheFirstIsShownTheIndexStays) {
  sdk.PressButtons(1);  // read at the end of the first pass
  Pass({11, 22});
  Pass({11, 22});
  Pass({11});

  EXPECT_EQ(Clients().currentClient, 1);
  EXPECT_EQ(Clients().lastClientCount, 1);
  EXPECT_EQ(memory.opened, (Pids{22, 11, 11}));
  EXPECT_EQ(state.stats.name, "C11");
}

TEST_F(MainLoopTest, TwoOfThreeEndingAtOnceLeaveTheIndexAboveTheCountOnAStaleSlot) {
  Pass({11, 22, 33});
  Pass({11});

  EXPECT_EQ(Clients().currentClient, 2);
  EXPECT_EQ(Clients().clientCount, 1);
  EXPECT_EQ(Clients().lastClientCount, 1);
  EXPECT_EQ(Clients().clientPids[2], 22) << "slot 2 still holds the ended client";
  EXPECT_EQ(memory.opened, (Pids{33})) << "and its PID is not read";
  EXPECT_EQ(state.stats.name, "C33") << "the last values read stay";
  EXPECT_EQ(drawer.DrawnModes(), (Modes{kStatsPage, kStatsPage}));
  EXPECT_EQ(drawer.ShownClients(), (std::vector<int32_t>{3, 2}));
  EXPECT_TRUE(host.deniedReports.empty()) << "an ended client is no access problem";
}

// Whatever the index points at, only a PID the pass's scan found is read: the PID of an ended
// client may have been given to another process by then.
TEST_F(MainLoopTest, WhenSeveralClientsEndInOnePassNoPidOutsideItsScanIsRead) {
  struct Case {
    const char* name;
    Pids before, after;
    int32_t shownAfter;
    std::optional<int32_t> read;
  };
  const Case cases[] = {
      {"two of three end, slot 2's PID taken by another process",
       {11, 22, 33},
       {11},
       2,
       std::nullopt},
      {"three of four end", {11, 22, 33, 44}, {11}, 3, std::nullopt},
      {"three of five end", {11, 22, 33, 44, 55}, {11, 22}, 4, std::nullopt},
      {"the stale slot's PID is still a client, in slot 1", {11, 22, 33}, {22}, 2, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = AppState{};
    memory.opened.clear();
    for (const int32_t pid : c.before) memory.others.insert(pid);
    Pass(c.before);
    Pass(c.after);
    EXPECT_EQ(Clients().currentClient, c.shownAfter);
    const Pids expected = c.read ? Pids{c.before.back(), *c.read} : Pids{c.before.back()};
    EXPECT_EQ(memory.opened, expected);
    EXPECT_EQ(state.stats.name, "C" + std::to_string(c.read.value_or(c.before.back())));
    EXPECT_EQ(drawer.ShownClients().back(), c.shownAfter) << "the stats page, with its number";
    memory.others.clear();
  }
}

TEST_F(MainLoopTest, AfterAPassWithoutClientsTheCountIsComparedWithTheLastOneThatHadThem) {
  Pass({11, 22, 33});
  Pass({});
  EXPECT_EQ(Clients().currentClient, 3);
  EXPECT_EQ(Clients().lastClientCount, 3);

  Pass({44});

  EXPECT_EQ(Clients().currentClient, 2);
  EXPECT_EQ(Clients().lastClientCount, 1);
  EXPECT_EQ(Clients().clientPids[1], 44);
  EXPECT_EQ(memory.opened, (Pids{33})) << "slot 2 holds 22 of an earlier run: not read";
  EXPECT_EQ(drawer.DrawnModes(), (Modes{kStatsPage, kStatusPage, kStatsPage}));
}

TEST_F(MainLoopTest, ASoftButtonReadInAPassMovesTheClientOfTheNextPass) {
  sdk.PressButtons(1);
  sdk.PressButtons(1);
  sdk.PressButtons(2);
  for (int pass = 0; pass < 4; ++pass) Pass({11, 22, 33});

  // Each pass reads its client before the buttons of that pass are applied.
  EXPECT_EQ(memory.opened, (Pids{33, 22, 11, 22}));
  EXPECT_EQ(drawer.ShownClients(), (std::vector<int32_t>{3, 2, 1, 2}));
  EXPECT_EQ(Clients().currentClient, 2);
}

// A display as a test adds one: it records the frames and sessions it is shown, answers with
// queued buttons and counts its shut-downs.
class RecordingDisplay final : public Display {
 public:
  uint32_t Show(const LcdBitmap& frame, const SessionView* view) override {
    addresses.push_back(&frame);
    drawings.push_back(DrawingOf(frame));
    if (view != nullptr) {
      sessionAddresses.push_back(view);
      sessions.push_back(*view);
    }
    if (presses.empty()) return 0;
    const uint32_t word = presses.front();
    presses.pop_front();
    return word;
  }
  void ShutDown() override { ++shutDowns; }

  std::vector<const LcdBitmap*> addresses;
  std::vector<int> drawings;
  std::deque<uint32_t> presses;
  std::vector<const SessionView*> sessionAddresses;
  std::vector<SessionView> sessions;
  int shutDowns = 0;
};

// One class and one entry in the list make a display: with no LCD, it alone is shown every
// pass's frame and the sessions when due, its buttons step the shown client, and the loop's end
// shuts it down.
TEST_F(MainLoopTest, ADisplayAloneInTheListShowsThePassesAndStepsTheClients) {
  RecordingDisplay display;
  Display* const displays[] = {&display};
  MainLoop alone{
      state, {scanner, memory, canvases, drawer, clock, displays, keyboard, host, nullptr, &awake}};
  display.presses = {1, 1};
  processes.upcoming = {{11, 22, 33}, {11, 22, 33}, {11, 22, 33}, {11, 22, 33}};

  alone.Run(4);

  EXPECT_EQ(drawer.ShownClients(), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(display.drawings, (std::vector<int>{0, 1, 2, 2}));
  EXPECT_EQ(display.sessions.size(), 3u) << "a second, and each time another client is shown";
  EXPECT_EQ(display.shutDowns, 1);
  EXPECT_TRUE(sdk.CallNames().empty()) << "no LCD in the list";
}

TEST_F(MainLoopTest, EveryDisplayGetsTheSameFrameAndThePressesOfAllJoinInOneWord) {
  RecordingDisplay view;
  Display* const both[] = {&lcd, &view};
  MainLoop withView{
      state, {scanner, memory, canvases, drawer, clock, both, keyboard, host, nullptr, &awake}};
  view.presses = {1, 0, 2};
  for (uint32_t word : {0u, 0u, 1u}) sdk.PressButtons(word);
  std::vector<const LcdBitmap*> sentToLcd;
  for (int pass = 0; pass < 3; ++pass) {
    processes.upcoming.push_back({11, 22, 33});
    withView.RunPass();
    sentToLcd.push_back(sdk.LastBitmapAddress());
  }

  // The view's button 1 steps back from client 3; in the third pass the LCD's button 1 and
  // the view's button 2 make the word 3, which steps nowhere.
  // The third pass shows client 2's page again, undrawn.
  EXPECT_EQ(drawer.ShownClients(), (std::vector<int32_t>{3, 2}));
  EXPECT_EQ(Clients().currentClient, 2);
  EXPECT_EQ(view.drawings, (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(view.addresses, sentToLcd) << "one frame for both displays, not a copy each";
  EXPECT_EQ(DrawingOf(*sdk.LastBitmap()), 1);
}

TEST_F(MainLoopTest, AHeldButtonStepsOncePerPass) {
  for (int pass = 0; pass < 3; ++pass) sdk.PressButtons(1);
  for (int pass = 0; pass < 5; ++pass) Pass({11, 22, 33, 44});
  EXPECT_EQ(drawer.ShownClients(), (std::vector<int32_t>{4, 3, 2, 1}))
      << "the fifth pass shows client 1 again";
  EXPECT_EQ(Updates(), 5);
}

TEST_F(MainLoopTest, APageIsDrawnAtTheClocksTimeOnAFreshCanvasFreedOnceConverted) {
  Pass({});
  EXPECT_EQ(DrawingOf(*sdk.LastBitmap()), 0);
  Pass({11});
  EXPECT_EQ(DrawingOf(*sdk.LastBitmap()), 1) << "the frame of the page drawn last";
  ASSERT_EQ(drawer.drawn.size(), 2u);
  EXPECT_EQ(drawer.drawn[0].second, -1) << "the status page shows no clock";
  EXPECT_EQ(drawer.drawn[1].second, 9);
  for (const auto& page : drawer.drawn) {
    EXPECT_NE(page.canvas, kNoCanvas);
    EXPECT_FALSE(canvases.IsCanvas(page.canvas)) << "the frame is kept, not the canvas";
  }
  EXPECT_NE(drawer.drawn[0].canvas, drawer.drawn[1].canvas);
  EXPECT_EQ(sdk.CallNames(), (Names{"init", "connect", "open", "update", "foreground", "buttons",
                                    "update", "buttons"}));
}

// Every pass sends a page; it is drawn anew only when something it shows has changed: the
// character, the client number, the clock's second, or the page itself.
TEST_F(MainLoopTest, APageIsDrawnAgainOnlyWhenWhatItShowsChanged) {
  struct Step {
    const char* what;
    std::function<void()> change;
    Pids clients;
    bool drawn;
  };
  const Step steps[] = {
      {"the first stats page", [] {}, {11, 22}, true},
      {"nothing changed", [] {}, {11, 22}, false},
      {"the clock's second",
       [&] {
         clock.Set({14, 5, 10});
       },
       {11, 22},
       true},
      {"the character's name", [&] { memory.names[22] = "Renamed"; }, {11, 22}, true},
      {"the client shown", [&] { sdk.PressButtons(1); }, {11, 22}, false},
      {"after the button", [] {}, {11, 22}, true},
      {"the status page", [] {}, {}, true},
      {"the status page, a second later",
       [&] {
         clock.Set({14, 5, 11});
       },
       {},
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const size_t drawnBefore = drawer.drawn.size();
    const long updatesBefore = Updates();
    Pass(step.clients);
    EXPECT_EQ(drawer.drawn.size() - drawnBefore, step.drawn ? 1u : 0u);
    EXPECT_EQ(Updates() - updatesBefore, 1);
    EXPECT_EQ(DrawingOf(*sdk.LastBitmap()), static_cast<int>(drawer.drawn.size()) - 1);
  }
}

TEST_F(MainLoopTest, AnIndexThatPointsAtNoClientLeavesTheLcdAloneThatPass) {
  Pass({11, 22, 33});
  sdk.Forget();
  Pass({11});  // the index moves down to slot 2, which still holds 22
  state.clients.clientPids[2] = 0;
  Pass({11});
  EXPECT_EQ(memory.opened, (Pids{33}));
  EXPECT_EQ(drawer.drawn.size(), 2u);
  EXPECT_EQ(sdk.CallNames(), (Names{"update", "buttons"}));
}

TEST_F(MainLoopTest, EscapeEndsTheLoopAfterItsPassAndTheLcdIsShutDownInOrder) {
  processes.upcoming = {{11}};
  keyboard.escapeFromPoll = 3;

  loop.Run(std::nullopt);

  EXPECT_EQ(processes.scans, 3);
  EXPECT_EQ(drawer.drawn.size(), 1u) << "one client, one second: one page";
  EXPECT_EQ(Updates(), 3);
  EXPECT_EQ(host.sleeps, (std::vector<int>{100, 100, 100}));
  const Names calls = sdk.CallNames();
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(Names(calls.end() - 6, calls.end()),
            (Names{"update", "buttons", "close", "disconnect", "deinit", "buttons"}));
  EXPECT_FALSE(lcd.ShutDownLcd().done) << "shut down already";
}

TEST_F(MainLoopTest, APassLimitEndsTheLoopAndEveryPassWaitsAHundredMilliseconds) {
  processes.upcoming = {{}, {11}, {}, {11, 22}};

  loop.Run(4);

  EXPECT_EQ(processes.scans, 4);
  EXPECT_EQ(host.sleeps, (std::vector<int>{100, 100, 100, 100}));
  EXPECT_EQ(drawer.DrawnModes(), (Modes{kStatusPage, kStatsPage, kStatusPage, kStatsPage}));
  EXPECT_EQ(sdk.CallNames().back(), "buttons");
  EXPECT_EQ(sdk.Only("close").device, sdk.LastDevice());
  EXPECT_FALSE(lcd.ShutDownLcd().done) << "shut down already";
}

TEST_F(MainLoopTest, ASinglePassLimitRunsOnePass) {
  loop.Run(1);
  EXPECT_EQ(processes.scans, 1);
  EXPECT_EQ(host.sleeps.size(), 1u);
}

TEST_F(MainLoopTest, AStopRequestEndsTheLoopAfterThePassInWhichItCame) {
  host.stopAfterSleeps = 2;
  loop.Run(std::nullopt);
  EXPECT_EQ(processes.scans, 2);
  EXPECT_EQ(sdk.CallNames().back(), "buttons");
  EXPECT_FALSE(lcd.ShutDownLcd().done) << "shut down already";
}

TEST_F(MainLoopTest, AccessDeniedIsReportedOncePerClientNotOncePerPass) {
  memory.denied = {22, 33};
  for (int pass = 0; pass < 3; ++pass) Pass({22});
  Pass({22, 33});
  Pass({22, 33});
  sdk.PressButtons(1);
  Pass({22, 33});
  Pass({22, 33});

  EXPECT_EQ(memory.opened, (Pids{22, 22, 22, 33, 33, 33, 22}));
  EXPECT_EQ(host.deniedReports, (Pids{22, 33}));
  EXPECT_EQ(Updates(), 7) << "the page is still shown";
  EXPECT_EQ(drawer.ShownClients(), (std::vector<int32_t>{1, 2, 1}));
  EXPECT_EQ(state.stats, CharacterStats{}) << "nothing could be read";
}

// A log file that takes everything.
class StringFile final : public AppendFile {
 public:
  explicit StringFile(std::string& text) : text_(text) {}
  Appended Append(std::string_view bytes) override {
    text_ += bytes;
    return {bytes.size(), {}};
  }

 private:
  std::string& text_;
};

TEST_F(MainLoopTest, TheLogGetsEveryReadOfTheShownClientAndTheRunningSecondAtTheEnd) {
  std::string rows;
  CharacterLog log(std::make_unique<StringFile>(rows), "log.csv", [](const std::string&) {});
  MainLoop logged{
      state, {scanner, memory, canvases, drawer, clock, lcdOnly, keyboard, host, &log, &awake}};
  const auto pass = [&](const Pids& clients) {
    processes.upcoming.push_back(clients);
    logged.RunPass();
  };
  memory.denied = {33};
  clock.SetUnixSeconds(1797538503);
  pass({11, 22});
  pass({11, 22});
  EXPECT_EQ(rows, "") << "the second has not ended";
  clock.SetUnixSeconds(1797538504);
  memory.names[22] = "Renamed";
  pass({11, 22});
  EXPECT_EQ(rows, "2026-12-17T20:15:03Z,22,C22,0,0,0,0,0,0,0,0,0\r\n");
  pass({11, 22, 33});  // 33 is shown and may not be read: no row, not 22's values under 33
  processes.upcoming.push_back({11, 22, 33});
  logged.Run(1);

  EXPECT_EQ(rows,
            "2026-12-17T20:15:03Z,22,C22,0,0,0,0,0,0,0,0,0\r\n"
            "2026-12-17T20:15:04Z,22,Renamed,0,0,0,0,0,0,0,0,0\r\n");
  EXPECT_EQ(memory.opened, (Pids{22, 22, 22, 33, 33}));
}

// The shown client is read every pass, every other one once a second, a second after it was
// first seen; each character's session goes on while another one is shown.
TEST_F(MainLoopTest, TheClientsNotShownAreReadOnceASecondAndTheirSessionsGoOn) {
  memory.progress = {{11, {5, 100}}, {22, {5, 200}}, {33, {5, 300}}};
  for (int pass = 0; pass < 25; ++pass) {
    if (pass == 12) memory.progress[11].exp = 150;
    Pass({11, 22, 33});
    awake.milliseconds += 100;
  }
  const auto readsOf = [&](int32_t pid) {
    return std::count(memory.opened.begin(), memory.opened.end(), pid);
  };
  EXPECT_EQ(readsOf(33), 25) << "the shown client, every pass";
  EXPECT_EQ(readsOf(11), 2) << "at 1.0 s and 2.0 s";
  EXPECT_EQ(readsOf(22), 2);
  const auto eleven = loop.Sessions().NumbersOf(11, awake.milliseconds);
  ASSERT_TRUE(eleven.has_value()) << "its two reads started its session";
  EXPECT_EQ(eleven->expGained, 0) << "150 is held until a read confirms it";
  EXPECT_EQ(eleven->name, "C11");

  for (int pass = 0; pass < 10; ++pass) {
    Pass({11, 22, 33});
    awake.milliseconds += 100;
  }
  EXPECT_EQ(loop.Sessions().NumbersOf(11, awake.milliseconds)->expGained, 50);
  EXPECT_EQ(readsOf(11), 3);

  Pass({22, 33});
  EXPECT_FALSE(loop.Sessions().NumbersOf(11, awake.milliseconds).has_value())
      << "an ended client's session is gone";
}

// Button 3 switches the shown client's page; buttons 1 and 2 step clients on both pages; with
// no client, button 3 changes nothing.
TEST_F(MainLoopTest, ButtonThreeSwitchesBetweenTheStatsAndTheSessionPage) {
  memory.progress = {{11, {5, 100}}, {22, {5, 200}}};
  struct Step {
    const char* what;
    uint32_t word;  // read at the end of the pass
    Pids clients;
    PageMode drawn;
    int32_t shown;
  };
  const Step steps[] = {
      {"the stats page first", 4, {11, 22}, kStatsPage, 2},
      {"button 3: the session page", 1, {11, 22}, kSessionPage, 2},
      {"button 1 steps on the session page", 2, {11, 22}, kSessionPage, 1},
      {"button 2 steps back", 4, {11, 22}, kSessionPage, 2},
      {"button 3 again: the stats page", 0, {11, 22}, kStatsPage, 2},
      {"several buttons switch nothing", 5, {11, 22}, kStatsPage, 2},
      {"button 4 switches nothing", 8, {11, 22}, kStatsPage, 2},
      {"no client: button 3 changes nothing", 4, {}, kStatusPage, 2},
      {"the stats page still", 0, {11, 22}, kStatsPage, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    sdk.PressButtons(step.word);
    const size_t before = drawer.drawn.size();
    Pass(step.clients);
    awake.milliseconds += 1000;
    clock.Set({14, 5, static_cast<int>(drawer.drawn.size() % 60)});
    ASSERT_EQ(drawer.drawn.size(), before + 1);
    EXPECT_EQ(drawer.drawn.back().mode, step.drawn);
    EXPECT_EQ(drawer.drawn.back().currentClient, step.shown);
  }
  ASSERT_FALSE(drawer.sessions.empty());
  EXPECT_EQ(drawer.sessions.front().name, "C22");
  EXPECT_TRUE(drawer.sessions.front().playSeconds.has_value()) << "two reads started it";
  EXPECT_EQ(drawer.sessions.front().levelsGained, 0);
}

// Once a second, and at once when the clients change, the displays get the sessions of the
// clients, in the scan's order, with the shown one marked; the same object each time.
TEST_F(MainLoopTest, TheDisplaysGetThePassesSessionsWithTheShownOneMarked) {
  RecordingDisplay view;
  Display* const both[] = {&lcd, &view};
  MainLoop withView{
      state, {scanner, memory, canvases, drawer, clock, both, keyboard, host, nullptr, &awake}};
  memory.progress = {{11, {5, 100}}, {22, {7, 200}}};
  for (int pass = 0; pass <= 30; ++pass) {
    processes.upcoming.push_back({11, 22});
    withView.RunPass();
    awake.milliseconds += 100;
  }
  ASSERT_EQ(view.sessions.size(), 4u) << "once a second: at 0, 1, 2 and 3 s";
  EXPECT_TRUE(view.sessions.front().clients.empty()) << "one read starts no session";
  const SessionView& last = view.sessions.back();
  ASSERT_EQ(last.clients.size(), 2u);
  EXPECT_EQ(last.clients[0].pid, 11);
  EXPECT_EQ(last.clients[0].level, 5);
  EXPECT_EQ(last.clients[1].pid, 22);
  EXPECT_EQ(last.clients[1].exp, 200);
  EXPECT_EQ(last.shown, std::optional<size_t>(1));

  processes.upcoming.push_back({22});
  withView.RunPass();
  ASSERT_EQ(view.sessions.size(), 5u) << "a client ended: within the same second";
  EXPECT_EQ(view.sessions.back().clients.size(), 1u);
  EXPECT_EQ(view.sessionAddresses.front(), view.sessionAddresses.back());
}

}  // namespace
}  // namespace qvo
