// The web view of a Windows build under Wine, against the Linux applet over the same Wine
// fake clients: the same frame, the same events, the same rules.
//   qvo_wine_web_tests WINE-LOADER MINGW-BUILD-DIR WORK-DIR [gtest options]
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/web/support/http_client.hpp"
#include "tests/windows/web/wine_web_build.hpp"

namespace qvo::wine {
namespace {

using namespace std::chrono_literals;
using e2e::ChildProcess;
using e2e::LcdFrame;

constexpr uint16_t kWindowsPort = 8715;
constexpr uint16_t kLinuxPort = 8716;
const std::vector<std::string> kAlpha = {"--name",   "Alpha", "--level", "12", "--hp",     "300",
                                         "--hp-max", "1200",  "--mp",    "77", "--mp-max", "90"};
const std::vector<std::string> kBravo = {"--name", "Bravo", "--level", "60",
                                         "--hp",   "999",   "--mp",    "10"};

// The loader, the mingw build and the working folder, from the command line.
std::string g_loader, g_buildDir, g_workDir;
std::string g_skipped;  // why this machine cannot run the build; the run then exits 77

// A line of a Windows program's output, without the carriage return its C library adds.
std::string Line(const std::optional<std::string>& line) {
  std::string text = line.value_or("(nothing)");
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

std::string Art(const std::optional<LcdFrame>& frame) {
  return frame ? e2e::FrameArt(*frame) : std::string("(no frame)\n");
}

// What a script sees first: the status code of a Windows process's request.
int StatusOfRequest(const ProbeResult& result) { return webtest::StatusOf(result.response); }

class WineWebTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wine_ = new WineWebBuild(g_loader, g_buildDir, g_workDir);
    const RunResult probe = wine_->ProbeLoader();
    if (probe.code == 77) {
      g_skipped = probe.output;
      return;
    }
    if (probe.code != 0) {
      setUpFailure_ = probe.output;
      return;
    }
    if (auto error = wine_->Prepare()) {
      setUpFailure_ = *error;
      return;
    }
    alpha_ = StartWineClient(*wine_, kAlpha).release();
    bravo_ = StartWineClient(*wine_, kBravo).release();
    ASSERT_NE(alpha_, nullptr) << "the Wine fake client Alpha did not start";
    ASSERT_NE(bravo_, nullptr) << "the Wine fake client Bravo did not start";
    windows_ = wine_
                   ->Start(wine_->BuildFile("qvo-lcd.exe"),
                           {"--lcd", "none", "--web", "127.0.0.1:" + std::to_string(kWindowsPort),
                            "--passes", "2000"})
                   .release();
    linux_ = new ChildProcess({QVO_APPLET_PATH, "--lcd", "none", "--web",
                               "127.0.0.1:" + std::to_string(kLinuxPort), "--passes", "2000"});
    ASSERT_EQ(Line(windows_->ReadLine(120s)), "Web view: http://127.0.0.1:8715/");
    ASSERT_EQ(Line(linux_->ReadLine(30s)), "Web view: http://127.0.0.1:8716/");
  }

  static void TearDownTestSuite() {
    delete linux_;
    delete windows_;
    delete alpha_;
    delete bravo_;
    delete wine_;
  }

  void SetUp() override {
    if (!g_skipped.empty()) GTEST_SKIP() << g_skipped;
    ASSERT_TRUE(setUpFailure_.empty()) << setUpFailure_;
    ASSERT_NE(windows_, nullptr);
  }

  static std::optional<LcdFrame> WindowsFrame(uint16_t port = kWindowsPort) {
    const ProbeResult result = wine_->Request(port, "GET", "/frame.png");
    if (StatusOfRequest(result) != 200) return std::nullopt;
    return DecodeFramePng(webtest::BodyOf(result.response));
  }

  static std::optional<LcdFrame> LinuxFrame() {
    const std::string response = webtest::Fetch(
        kLinuxPort, "GET /frame.png HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    if (webtest::StatusOf(response) != 200) return std::nullopt;
    return DecodeFramePng(webtest::BodyOf(response));
  }

  static int PressLinuxButton(int button) {
    return webtest::StatusOf(webtest::Fetch(
        kLinuxPort, "POST /button/" + std::to_string(button) +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Qvo-Press: 1\r\nContent-Length: 0\r\n"
                        "Connection: close\r\n\r\n"));
  }

  // Polls both views until they show the same frame, clock aside, and that frame is the one
  // wanted (the applets draw a pass at a time, each on its own schedule). The Windows frame
  // last seen, and whether they matched.
  static ::testing::AssertionResult SameFrames(
      std::optional<LcdFrame>& windowsSeen, std::chrono::seconds timeout = 60s,
      const std::function<bool(const LcdFrame&)>& wanted = [](const LcdFrame&) { return true; },
      uint16_t windowsPort = kWindowsPort) {
    std::optional<LcdFrame> linuxSeen;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
      windowsSeen = WindowsFrame(windowsPort);
      linuxSeen = LinuxFrame();
      if (windowsSeen && linuxSeen && e2e::SameButClock(*windowsSeen, *linuxSeen) &&
          wanted(*windowsSeen)) {
        return ::testing::AssertionSuccess();
      }
      std::this_thread::sleep_for(300ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return ::testing::AssertionFailure() << "Windows:\n"
                                         << Art(windowsSeen) << "Linux:\n"
                                         << Art(linuxSeen);
  }

  static inline WineWebBuild* wine_ = nullptr;
  static inline std::string setUpFailure_;
  static inline ChildProcess* alpha_ = nullptr;
  static inline ChildProcess* bravo_ = nullptr;
  static inline ChildProcess* windows_ = nullptr;
  static inline ChildProcess* linux_ = nullptr;
};

TEST_F(WineWebTest, FramePngIsTheLinuxAppletsFrame) {
  std::optional<LcdFrame> frame;
  ASSERT_TRUE(SameFrames(frame));
  EXPECT_FALSE(e2e::SameButClock(*frame, e2e::AsLit(e2e::ExpectedStatusFrame())))
      << "the status page, not the first client's:\n"
      << Art(frame);
  const ProbeResult result = wine_->Request(kWindowsPort, "GET", "/frame.png");
  EXPECT_NE(result.response.find("Content-Type: image/png"), std::string::npos) << result.response;
  EXPECT_NE(result.response.find("Cache-Control: no-store"), std::string::npos);
}

// Only a request a cross-site form cannot make presses a button. The applets show the newest
// client first (Bravo); a pressed 1 steps to the one before on both builds alike, and 2
// steps forward again.
TEST_F(WineWebTest, ButtonNeedsThePressHeader) {
  std::optional<LcdFrame> newest;
  ASSERT_TRUE(SameFrames(newest));
  const auto isNewest = [&](const LcdFrame& frame) { return e2e::SameButClock(*newest, frame); };
  EXPECT_EQ(StatusOfRequest(wine_->Request(kWindowsPort, "POST", "/button/1")), 403);
  std::optional<LcdFrame> still;
  EXPECT_TRUE(SameFrames(still, 5s, isNewest)) << "a refused press moved the Windows view";

  EXPECT_EQ(StatusOfRequest(wine_->Request(kWindowsPort, "POST", "/button/1", {"X-Qvo-Press: 1"})),
            204);
  ASSERT_EQ(PressLinuxButton(1), 204);
  std::optional<LcdFrame> before;
  EXPECT_TRUE(SameFrames(before, 60s, [&](const LcdFrame& frame) { return !isNewest(frame); }))
      << "button 1 did not step back";

  EXPECT_EQ(StatusOfRequest(wine_->Request(kWindowsPort, "POST", "/button/2", {"X-Qvo-Press: 1"})),
            204);
  ASSERT_EQ(PressLinuxButton(2), 204);
  std::optional<LcdFrame> again;
  EXPECT_TRUE(SameFrames(again, 60s, isNewest)) << "button 2 did not step forward";
}

// No DNS rebinding: only a loopback name or the bound address is a Host the view answers.
TEST_F(WineWebTest, ForeignHostIsRefused) {
  const struct {
    const char* host;
    int status;
  } cases[] = {
      {"Host: evil.example", 403},
      {"Host: evil.example:8715", 403},
      {"Host: 127.0.0.1.evil.example:8715", 403},
      {"Host: localhost:8715", 200},
      {"Host: 127.0.0.1:8715", 200},
  };
  for (const auto& c : cases) {
    const ProbeResult result = wine_->Request(kWindowsPort, "GET", "/frame.png", {c.host});
    EXPECT_EQ(StatusOfRequest(result), c.status) << c.host << "\n" << result.response;
  }
}

// A peer whose owner cannot be told is refused: under Wine, any process that is no Wine
// process of this prefix's user (here this Linux test itself, though it runs as root), from
// a loopback address or from another address of this machine (added to the test's own
// loopback device).
TEST_F(WineWebTest, PeerOfUnknownOwnerIsRefused) {
  const std::string request =
      "GET /frame.png HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  const std::string response = webtest::Fetch(kWindowsPort, request);
  EXPECT_EQ(webtest::StatusOf(response), 403) << response;
  if (std::getenv("QVO_ISOLATED") == nullptr) return;
  ASSERT_EQ(std::system("ip addr add 192.0.2.2/24 dev lo"), 0);
  const std::string fromThere =
      webtest::Fetch(kWindowsPort, webtest::Origin{std::nullopt, "192.0.2.2"}, request);
  EXPECT_EQ(webtest::StatusOf(fromThere), 403) << fromThere;
}

// The view beside the LCD window (Wine's null display driver makes the window).
TEST_F(WineWebTest, ServesBesideTheLcdWindow) {
  constexpr uint16_t kWindowPort = 8717;
  const auto withWindow =
      wine_->Start(wine_->BuildFile("qvo-lcd.exe"),
                   {"--lcd", "window", "--web", "127.0.0.1:8717", "--passes", "2000"});
  ASSERT_EQ(Line(withWindow->ReadLine(120s)), "Web view: http://127.0.0.1:8717/");
  std::optional<LcdFrame> frame;
  EXPECT_TRUE(SameFrames(
      frame, 60s, [](const LcdFrame&) { return true; }, kWindowPort));
}

// Last: ends the Windows applet. A page gets the frame at once, a new one when the page
// changes, and "end" when the applet closes.
TEST_F(WineWebTest, EventsFollowTheFrameAndEnd) {
  const std::string file = wine_->WorkDir() + "/events";
  const auto events = wine_->StartRequest(kWindowsPort, "/events", file, 120);
  const auto framesSoFar = [&] { return webtest::EventFrames(webtest::BodyOf(ReadFile(file))); };
  const auto waitFor = [&](auto&& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(200ms);
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return !framesSoFar().empty(); })) << ReadFile(file);
  const LcdFrame before = UnpackEventFrame(framesSoFar()[0]);
  std::optional<LcdFrame> shown;
  EXPECT_TRUE(SameFrames(shown, 60s,
                         [&](const LcdFrame& frame) { return e2e::SameButClock(before, frame); }))
      << "event:\n"
      << e2e::FrameArt(before);

  ASSERT_TRUE(bravo_->WriteLine("hp 500"));  // the client shown
  ASSERT_EQ(Line(bravo_->ReadLine(30s)), "ok");
  // The clock may bring a frame of its own first: wait for one that differs outside it.
  ASSERT_TRUE(waitFor([&] {
    const auto frames = framesSoFar();
    return !frames.empty() && !e2e::SameButClock(before, UnpackEventFrame(frames.back()));
  })) << ReadFile(file);
  const LcdFrame after = UnpackEventFrame(framesSoFar().back());
  EXPECT_TRUE(SameFrames(shown, 60s,
                         [&](const LcdFrame& frame) { return e2e::SameButClock(after, frame); }))
      << "event:\n"
      << e2e::FrameArt(after);

  ASSERT_TRUE(wine_->CloseApplet());
  EXPECT_EQ(windows_->Wait(60s), 0);
  EXPECT_TRUE(waitFor([&] { return ReadFile(file).find("event: end\n") != std::string::npos; }))
      << ReadFile(file);
  EXPECT_EQ(events->Wait(60s), 0) << "the server did not close the stream";
}

}  // namespace
}  // namespace qvo::wine

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s WINE-LOADER MINGW-BUILD-DIR WORK-DIR\n", argv[0]);
    return 2;
  }
  qvo::wine::g_loader = argv[1];
  // Absolute: the probe writes its responses to Wine's Z: drive.
  qvo::wine::g_buildDir = std::filesystem::absolute(argv[2]).lexically_normal().string();
  qvo::wine::g_workDir = std::filesystem::absolute(argv[3]).lexically_normal().string();
  const int result = RUN_ALL_TESTS();
  if (result != 0 || qvo::wine::g_skipped.empty()) return result;
  // On a kernel meant to run 32-bit code (the VM), a skip is a failure.
  const char* required = std::getenv("QVO_WINE32_REQUIRED");
  if (required && std::string(required) == "1") {
    std::fprintf(stderr, "skipped where 32-bit code must run: %s\n", qvo::wine::g_skipped.c_str());
    return 1;
  }
  return 77;
}
