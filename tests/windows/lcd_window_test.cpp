// The "LCD-Display Simulation" window (--lcd window, and auto with no LCD software and no
// daemon) on a virtual X display, read back with xwd and driven with xdotool.
#include <signal.h>

#include <functional>
#include <filesystem>
#include <thread>

#include "platform/default_dpi.hpp"
#include "tests/windows/virtual_display.hpp"
#include "tests/windows/wine_test_fixture.hpp"

namespace qvo::wine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kWindowTitle[] = "LCD-Display Simulation";

enum class Match { kExact, kButClock };

// One display and one Wine server on it for all cases: under emulation a cold start of Wine's
// X11 side took half a minute a case.
class LcdWindowTest : public WineTest {
 protected:
  static void TearDownTestSuite() {
    display_.reset();
    WineTest::TearDownTestSuite();
  }
  void SetUp() override {
    WineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (display_) return;
    display_ = std::make_unique<VirtualDisplay>(Flavour());
    const auto error = display_->Start();
    if (error) display_.reset();
    ASSERT_FALSE(error) << *error;
  }
  void TearDown() override {
    if (applet_) StopApplet(*applet_);
    applet_.reset();
    if (display_ && dpi_ != kDefaultDpi) {
      const auto error = display_->UseSettings("x11", kDefaultDpi);
      dpi_ = kDefaultDpi;
      EXPECT_FALSE(error) << *error;
    }
  }

  // Display scaling for this case only: TearDown sets it back.
  std::optional<std::string> UseDpi(int dpi) {
    dpi_ = dpi;
    return display_->UseSettings("x11", dpi);
  }

  // A guard against a hang only: under software emulation the first window of a Wine server
  // on the X display took over 30 s.
  bool StartWindowApplet(const std::string& exe, const std::vector<std::string>& options) {
    applet_ = StartApplet({}, exe, options);
    return WaitUntil(
        [&] {
          window_ = FindWindow(kWindowTitle).value_or("");
          return !window_.empty();
        },
        180s);
  }

  bool WindowShows(const std::string& reference, Match match, int scale) {
    const WindowPage page = ReadWindowPage(window_);
    if (page.scale != scale) return false;
    const std::string expected = FileArt(reference);
    return match == Match::kExact ? page.art == expected
                                  : WithoutClock(page.art) == WithoutClock(expected);
  }

  ::testing::AssertionResult Shows(const std::string& reference, Match match = Match::kExact,
                                   int scale = 2) {
    if (WaitUntil([&] { return WindowShows(reference, match, scale); }, 15s)) {
      return ::testing::AssertionSuccess();
    }
    const WindowPage page = ReadWindowPage(window_);
    return ::testing::AssertionFailure()
           << "the window ("
           << (page.problem.empty() ? "scale " + std::to_string(page.scale) : page.problem)
           << "):\n"
           << page.art << "expected at " << scale << "x:\n"
           << FileArt(reference);
  }

  std::optional<std::string> ShowsSecond() {
    for (const char* name : {"alpha", "bravo"}) {
      if (WindowShows(Refs().Path(std::string(name) + "-2"), Match::kButClock, 2)) return name;
    }
    return {};
  }

  // Soft button N's middle: the row of buttons under the page at 2x and 96 DPI (client area:
  // page at 8,8; buttons of 40 at 36 + 48 * (N - 1), 24 high at 102).
  void ClickSoftButton(int n) {
    const WindowPage page = ReadWindowPage(window_);
    XDoTool({"mousemove", "--window", window_, std::to_string(page.x + 48 * n),
             std::to_string(page.y + 106), "click", "1"});
  }

  // "Config" at 2x: the last button of the row, 64 wide after a double gap.
  void ClickConfig() {
    const WindowPage page = ReadWindowPage(window_);
    XDoTool({"mousemove", "--window", window_, std::to_string(page.x + 260),
             std::to_string(page.y + 106), "click", "1"});
  }

  // The close box at the right end of the title bar that Wine draws.
  void ClickCloseBox() {
    XDoTool({"mousemove", "--window", window_, std::to_string(GetGeometry(window_).width - 11),
             "11", "click", "1"});
  }

  // Drags the bottom right corner by DX DY in one move. (Wine's sizing loop adds each move to
  // the size it last got back, snapped: steps would add up.)
  void DragCorner(int dx, int dy) {
    const WindowGeometry size = GetGeometry(window_);
    XDoTool({"mousemove", "--window", window_, std::to_string(size.width - 2),
             std::to_string(size.height - 2), "mousedown", "1"});
    std::this_thread::sleep_for(300ms);
    XDoTool({"mousemove_relative", "--", std::to_string(dx), std::to_string(dy)});
    std::this_thread::sleep_for(300ms);
    XDoTool({"mouseup", "1"});
  }

  // The applet's exit code when it ends within a second after ACTION; 124 when it does not.
  int ExitCodeWithinASecond(const std::function<void()>& action) {
    action();
    const auto code = applet_->Wait(1000ms);
    applet_->Signal(SIGKILL);
    applet_.reset();
    return code.value_or(124);
  }

  struct TimedRun {
    long long milliseconds = -1;
    bool moved = false;
    bool held = false;
  };
  // The time from the window's appearance to the end of an applet that runs PASSES passes;
  // dragged, the title bar is held and moved all the while (Windows' modal move loop).
  TimedRun TimedPasses(int passes, bool drag) {
    TimedRun run;
    if (!StartWindowApplet(Flavour().Applet(),
                           {"--lcd", "window", "--passes", std::to_string(passes)}))
      return run;
    const auto start = Clock::now();
    const std::string before = GetGeometry(window_).position;
    std::string after = before;
    if (drag) XDoTool({"mousemove", "--window", window_, "100", "10", "mousedown", "1"});
    int step = 0;
    for (; !applet_->Wait(0ms) && step < 300; ++step) {
      if (drag) {
        XDoTool({"mousemove_relative", "--", "1", "1"});
        if (step == 5) after = GetGeometry(window_).position;
      }
      std::this_thread::sleep_for(50ms);
    }
    run.milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (drag) XDoTool({"mouseup", "1"});
    applet_->Wait(90s);
    applet_.reset();
    run.moved = after != before;
    run.held = step < 300;
    return run;
  }

  static inline std::unique_ptr<VirtualDisplay> display_;
  static inline int dpi_ = kDefaultDpi;
  std::unique_ptr<ChildProcess> applet_;
  std::string window_;
};

// The pages at 2x, pixel for pixel; buttons and keys 1 and 2 step between two clients, as
// the LCD's soft buttons do; Escape ends the applet.
TEST_F(LcdWindowTest, ShowsThePagesAndStepsWithButtonsAndKeys) {
  ASSERT_TRUE(StartWindowApplet(Flavour().Applet(), {"--lcd", "window"}))
      << "a window titled \"" << kWindowTitle << "\" appears";
  EXPECT_TRUE(Shows(Refs().Path("status"))) << "the status page at 2x";
  auto alpha = StartWineClient(AlphaOptions());
  EXPECT_TRUE(Shows(Refs().Path("alpha-1"), Match::kButClock)) << "a client's stats page at 2x";
  auto bravo = StartWineClient(BravoOptions());
  ASSERT_TRUE(WaitUntil([&] { return ShowsSecond().has_value(); }, 15s))
      << "two clients: the window shows the second as client 2";
  const std::string second = *ShowsSecond();
  const std::string first = second == "alpha" ? "bravo" : "alpha";
  struct Step {
    std::function<void()> action;
    std::string label, expected;
  };
  const std::vector<Step> steps{
      {[&] { ClickSoftButton(1); }, "a click on button 1", first + "-1"},
      {[&] { ClickSoftButton(2); }, "a click on button 2", second + "-2"},
      {[&] {
         XDoTool({"key", "1"});
       },
       "the key 1", first + "-1"},
      {[&] {
         XDoTool({"key", "2"});
       },
       "the key 2", second + "-2"},
  };
  for (const Step& step : steps) {
    step.action();
    EXPECT_TRUE(Shows(Refs().Path(step.expected), Match::kButClock)) << step.label;
  }
  bravo->Stop();
  alpha->Stop();
  EXPECT_EQ(ExitCodeWithinASecond([&] {
              XDoTool({"key", "Escape"});
            }),
            0)
      << "Escape ends the applet with exit code 0 within a second (124: still running)";
}

// A double-click with no LCD software and no daemon: auto falls back to the window. "Config"
// sets the size; a window dragged to a size between two scales takes the one that fits,
// never a fraction of one; its close box ends the applet.
TEST_F(LcdWindowTest, AutoFallsBackToTheWindowWhichKeepsWholeScales) {
  const std::string dir = Work("auto-window");
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(Flavour().Applet(), dir + "/qvo-lcd.exe");
  ASSERT_TRUE(StartWindowApplet(dir + "/qvo-lcd.exe", {})) << "the window appears";
  EXPECT_TRUE(Shows(Refs().Path("status"))) << "the status page";
  const WindowGeometry twice = GetGeometry(window_);
  ClickConfig();
  std::this_thread::sleep_for(500ms);
  XDoTool({"key", "3"});
  EXPECT_TRUE(Shows(Refs().Path("status"), Match::kExact, 3)) << "Config, 3: the page at 3x";
  DragCorner(-100, -30);
  EXPECT_TRUE(Shows(Refs().Path("status"), Match::kExact, 2)) << "dragged between 3x and 2x: 2x";
  EXPECT_TRUE(WaitUntil(
      [&] {
        const WindowGeometry now = GetGeometry(window_);
        return now.width == twice.width && now.height == twice.height;
      },
      5s))
      << "the dragged window takes the size of 2x again (" << twice.width << "x" << twice.height
      << ")";
  EXPECT_EQ(ExitCodeWithinASecond([&] { ClickCloseBox(); }), 0)
      << "its close box ends the applet with exit code 0 within a second (124: still running)";
}

// A single-threaded window would stop the passes until the button is let go (15 s and more
// here): the applet must end while the drag goes on, at about the pace it keeps at rest (the
// margin is for xdotool, which shares the processors under emulation).
TEST_F(LcdWindowTest, DraggedThePassesKeepTheirPace) {
  constexpr int kPasses = 30;
  const TimedRun rest = TimedPasses(kPasses, false);
  const TimedRun drag = TimedPasses(kPasses, true);
  ASSERT_GE(rest.milliseconds, 0) << "no window at rest";
  ASSERT_GE(drag.milliseconds, 0) << "no window to drag";
  EXPECT_TRUE(drag.moved) << "the window moved";
  EXPECT_TRUE(drag.held) << "the applet ended while the button was still down";
  EXPECT_LE(drag.milliseconds * 2, rest.milliseconds * 3 + 2000)
      << kPasses << " passes: " << rest.milliseconds << " ms at rest, " << drag.milliseconds
      << " ms dragged (at most 1.5 x the time at rest + 1 s)";
}

// At 150 % display scaling the page keeps about its size on screen: 3x, still whole pixels.
// (Wine draws windows that are not DPI aware unscaled too, so this shows the scale that
// follows the monitor's DPI, not the awareness itself.)
TEST_F(LcdWindowTest, At150PercentDisplayScalingThePageIsAt3x) {
  const auto error = UseDpi(144);
  ASSERT_FALSE(error) << *error;
  ASSERT_TRUE(StartWindowApplet(Flavour().Applet(), {"--lcd", "window"})) << "the window appears";
  EXPECT_TRUE(Shows(Refs().Path("status"), Match::kExact, 3));
}

}  // namespace
}  // namespace qvo::wine
