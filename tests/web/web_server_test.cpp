// The web view's server through real sockets (runs in namespaces of its own: fixed port).
#include "web/web_server.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "tests/web/support/http_client.hpp"
#include "web/applet_web_view.hpp"
#include "web/frame_event.hpp"
#include "web/session_json.hpp"
#include "web/web_view.hpp"

namespace qvo {
namespace {

using namespace std::chrono_literals;
using webtest::Connection;
using webtest::Fetch;
using webtest::Origin;
using webtest::StatusOf;

constexpr uint16_t kPort = 8715;
constexpr uint32_t kStranger = 23456;  // a local user neither root nor this test's

std::string Get(const std::string& path, const std::string& host = "127.0.0.1:8715") {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

std::string Press(const std::string& path, const std::string& extra = "X-Qvo-Press: 1\r\n") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:8715\r\n" + extra +
         "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

LcdPixels Pattern(int seed) {
  LcdPixels pixels{};
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (i * 7 + i / 160 + seed) % 3 == 0 ? 255 : 0;
  return pixels;
}

class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frames.Publish(Pattern(0));
    std::string error;
    // Loopback and no token by default. Not a braced temporary: GCC 12 at -O3 takes its
    // strings for uninitialised (-Wmaybe-uninitialized).
    WebServerConfig config;
    config.address.port = kPort;
    server = WebServer::Start(config, frames, error);
    ASSERT_TRUE(server) << error;
  }

  // Opens /events and waits for its first frame.
  std::unique_ptr<Connection> OpenViewer() {
    auto viewer = std::make_unique<Connection>(kPort);
    viewer->Send("GET /events HTTP/1.1\r\nHost: localhost:8715\r\n\r\n");
    return viewer;
  }

  FrameExchange frames;
  std::unique_ptr<WebServer> server;
};

TEST_F(WebServerTest, BadRequestsGetA4xxAndChangeNothing) {
  const std::string huge(40000, 'a');
  const std::pair<const char*, std::string> cases[] = {
      {"unknown path", Get("/index.html")},
      {"a file", Get("/../../etc/passwd")},
      {"wrong method on the page",
       "DELETE / HTTP/1.1\r\nHost: 127.0.0.1:8715\r\nConnection: close\r\n\r\n"},
      {"a button by GET", Get("/button/2")},
      {"png by POST", Press("/frame.png")},
      {"session numbers by POST", Press("/session.json")},
      {"session numbers, a foreign Host", Get("/session.json", "evil.example:8715")},
      {"button 5", Press("/button/5")},
      {"a button without the header", Press("/button/2", "")},
      {"a cross-site form",
       Press("/button/2",
             "Origin: http://evil.example\r\nContent-Type: application/x-www-form-urlencoded\r\n")},
      {"a foreign Host", Get("/", "evil.example:8715")},
      {"a foreign Host pressing",
       "POST /button/2 HTTP/1.1\r\nHost: evil.example\r\nX-Qvo-Press: 1\r\nContent-Length: 0\r\n\r\n"},
      {"no Host", "GET / HTTP/1.1\r\nConnection: close\r\n\r\n"},
      {"no Host, HTTP/1.0", "GET / HTTP/1.0\r\n\r\n"},
      {"huge header", "GET / HTTP/1.1\r\nHost: 127.0.0.1:8715\r\nX-Big: " + huge + "\r\n\r\n"},
      {"huge path", Get("/" + huge)},
      {"an unknown method", "BREW / HTTP/1.1\r\nHost: 127.0.0.1:8715\r\nConnection: close\r\n\r\n"},
  };
  for (const auto& [what, request] : cases) {
    const std::string response = Fetch(kPort, request);
    const int status = StatusOf(response);
    EXPECT_GE(status, 400) << what << ":\n" << response.substr(0, 200);
    EXPECT_LT(status, 500) << what << ":\n" << response.substr(0, 200);
  }
  // A line that is not HTTP at all is closed without an answer.
  const std::string garbage = Fetch(kPort, "HELLO\r\n\r\n");
  EXPECT_TRUE(garbage.empty() || (StatusOf(garbage) >= 400 && StatusOf(garbage) < 500)) << garbage;
  EXPECT_EQ(frames.TakeButtons(), 0u);
  EXPECT_EQ(frames.FrameNumber(), 1u);
}

TEST_F(WebServerTest, APressWithTheHeaderReachesTheLoopOnce) {
  EXPECT_EQ(StatusOf(Fetch(kPort, Press("/button/2"))), 204);
  EXPECT_EQ(StatusOf(Fetch(kPort, Press("/button/4"))), 204);
  EXPECT_EQ(frames.TakeButtons(), 0b1010u);
  EXPECT_EQ(frames.TakeButtons(), 0u);
}

TEST_F(WebServerTest, ThePageAndThePngAreServedWithoutOutsideAssets) {
  const std::string page = Fetch(kPort, Get("/"));
  EXPECT_EQ(StatusOf(page), 200);
  EXPECT_NE(page.find("Content-Type: text/html"), std::string::npos);
  EXPECT_NE(page.find("frame-ancestors 'none'"), std::string::npos);
  EXPECT_EQ(page.find("http://"), std::string::npos) << "the page loads nothing from elsewhere";
  EXPECT_EQ(page.find("https://"), std::string::npos);

  frames.Publish(Pattern(1));
  const std::string png = webtest::BodyOf(Fetch(kPort, Get("/frame.png")));
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), spng_ctx_free);
  spng_set_png_buffer(context.get(), png.data(), png.size());
  std::vector<uint8_t> grey(kLcdPixelCount);
  ASSERT_EQ(spng_decode_image(context.get(), grey.data(), grey.size(), SPNG_FMT_G8, 0), 0);
  const LcdPixels expected = Pattern(1);
  for (size_t i = 0; i < grey.size(); ++i) {
    ASSERT_EQ(grey[i], expected[i] >= 128 ? 0 : 255) << "pixel " << i;
  }
}

TEST_F(WebServerTest, AViewerGetsTheFrameAtOnceAndEveryChangedOneAfter) {
  auto viewer = OpenViewer();
  ASSERT_TRUE(viewer->ReadUntil("\n\n", 5s));
  ASSERT_TRUE(viewer->ReadUntil("data: ", 5s));
  ASSERT_TRUE(viewer->ReadUntil("\r\n", 5s));  // the end of the first frame's chunk
  frames.Publish(Pattern(0));                  // unchanged: nothing is sent
  frames.Publish(Pattern(2));
  ASSERT_TRUE(viewer->ReadUntil(FrameEvent(Pattern(2)), 5s));
  const auto sent = webtest::EventFrames(webtest::BodyOf(viewer->Received()));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], PackFrame(Pattern(0)));
  EXPECT_EQ(sent[1], PackFrame(Pattern(2)));
  EXPECT_NE(viewer->Received().find("Content-Type: text/event-stream"), std::string::npos);
}

SessionNumbers Client(int32_t pid, const std::string& name, int64_t second) {
  SessionNumbers n;
  n.pid = pid;
  n.name = name;
  n.level = 3;
  n.playMilliseconds = second * 1000 + 250;
  n.expGained = second * 10;
  n.hp = 40;
  n.hpMax = 50;
  n.expPerHourRecent = 36000.0;
  return n;
}

TEST_F(WebServerTest, SessionJsonHoldsEveryClientOfTheNewestPass) {
  const std::string before = Fetch(kPort, Get("/session.json"));
  EXPECT_EQ(StatusOf(before), 200);
  EXPECT_NE(before.find("Content-Type: application/json; charset=utf-8"), std::string::npos);
  EXPECT_NE(before.find("X-Content-Type-Options: nosniff"), std::string::npos);
  EXPECT_EQ(webtest::BodyOf(before), "{\"clients\":[]}\n");

  const SessionView view{{Client(11, "Ada", 5), Client(12, "Bo \"\xFC\"", 7)}, 1};
  frames.PublishSessions(view);
  EXPECT_EQ(webtest::BodyOf(Fetch(kPort, Get("/session.json"))), SessionListJson(view));
}

// A viewer gets the shown client's numbers with all of its session's samples, then only the
// samples it lacks, and all of them again when another client is shown.
TEST_F(WebServerTest, AViewerGetsTheShownSessionAndItsSamplesLive) {
  const auto ada = [](int64_t second) { return Client(11, "Ada", second); };
  const auto bo = [](int64_t second) { return Client(12, "Bo", second); };
  SessionView view{{}, 0};
  for (int64_t second = 0; second < 3; ++second) {
    view.clients = {ada(second), bo(second)};
    frames.PublishSessions(view);
    std::this_thread::sleep_for(50ms);  // each pass taken in by the view
  }
  auto viewer = OpenViewer();
  const std::string full = SessionEvent(
      {&view.clients[0], true, {SampleOf(ada(0)), SampleOf(ada(1)), SampleOf(ada(2))}});
  EXPECT_TRUE(viewer->ReadUntil(full, 5s)) << "a late viewer gets the whole session so far:\n"
                                           << viewer->Received();

  viewer->Forget();
  view.clients = {ada(3), bo(3)};
  frames.PublishSessions(view);
  EXPECT_TRUE(viewer->ReadUntil(SessionEvent({&view.clients[0], false, {SampleOf(ada(3))}}), 5s))
      << viewer->Received();

  viewer->Forget();
  view.shown = 1;  // the player stepped to the other client
  frames.PublishSessions(view);
  const std::vector<SessionSample> boSamples = {SampleOf(bo(0)), SampleOf(bo(1)), SampleOf(bo(2)),
                                                SampleOf(bo(3))};
  EXPECT_TRUE(viewer->ReadUntil(SessionEvent({&view.clients[1], true, boSamples}), 5s))
      << viewer->Received();
  EXPECT_TRUE(webtest::EventFrames(webtest::BodyOf(viewer->Received())).empty())
      << "the frame did not change";
}

TEST_F(WebServerTest, ViewersAreCappedAndAClosedOneFreesItsPlace) {
  std::vector<std::unique_ptr<Connection>> viewers;
  for (int i = 0; i < kMaxViewers; ++i) {
    viewers.push_back(OpenViewer());
    ASSERT_TRUE(viewers.back()->ReadUntil("data: ", 5s)) << "viewer " << i;
  }
  auto oneTooMany = OpenViewer();
  ASSERT_TRUE(oneTooMany->ReadUntil("\r\n", 5s));
  EXPECT_EQ(StatusOf(oneTooMany->Received()), 503);
  viewers.pop_back();
  // A waiting viewer's close is seen at its next heartbeat.
  bool admitted = false;
  for (int attempt = 0; attempt < 40 && !admitted; ++attempt) {
    auto next = OpenViewer();
    admitted = next->ReadUntil("\r\n", 5s) && StatusOf(next->Received()) == 200;
    if (!admitted) std::this_thread::sleep_for(250ms);
  }
  EXPECT_TRUE(admitted);
}

TEST_F(WebServerTest, StoppingTellsEveryViewerAndEndsTheirStreams) {
  auto viewer = OpenViewer();
  ASSERT_TRUE(viewer->ReadUntil("data: ", 5s));
  const auto start = std::chrono::steady_clock::now();
  server->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_TRUE(viewer->ReadToEnd(5s));
  EXPECT_NE(viewer->Received().find("event: end\n"), std::string::npos);
}

TEST(WebView, AnyAddressButLoopbackAsksForTheTokenOfThePrintedUrl) {
  FrameExchange frames;
  const StartedView view = StartWebView({"0.0.0.0", kPort}, frames);
  ASSERT_TRUE(view.server) << view.error;
  const size_t at = view.url.find("/?token=");
  ASSERT_NE(at, std::string::npos) << view.url;
  const std::string token = view.url.substr(at + 8);
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/"))), 403);
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/frame.png?token=" + token.substr(1)))), 403);
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/session.json"))), 403);
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/session.json?token=" + token))), 200);
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/?token=" + token))), 200);
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/?token=" + token, "10.0.0.7:8715"))), 200);
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/?token=" + token, "attacker.example:8715"))), 403);
  EXPECT_EQ(StatusOf(Fetch(kPort, Press("/button/1?token=" + token))), 204);
  EXPECT_EQ(frames.TakeButtons(), 1u);
}

TEST(WebView, LoopbackNeedsNoTokenAndABusyPortIsReported) {
  FrameExchange frames;
  const StartedView first = StartWebView({"127.0.0.1", kPort}, frames);
  ASSERT_TRUE(first.server) << first.error;
  EXPECT_EQ(first.url, "http://127.0.0.1:8715/");
  const StartedView second = StartWebView({"127.0.0.1", kPort}, frames);
  EXPECT_FALSE(second.server);
  EXPECT_NE(second.error.find("127.0.0.1:8715"), std::string::npos) << second.error;
}

// The applet's view: nothing when not asked for; asked for, it holds the port from the start
// (a taken port stops the applet before the game starts), and once served its tap's frames
// and presses are the view's.
TEST(AppletWebView, ListensWhenOpenedAnswersWhenServedAndReportsATakenPort) {
  const auto none = AppletWebView::Open(std::nullopt);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.value(), nullptr);
  EXPECT_EQ(AppletWebView::DescriptorsHeld(std::nullopt), 0u);
  EXPECT_GE(AppletWebView::DescriptorsHeld(WebAddress{"127.0.0.1", kPort}), 320u);

  auto opened = AppletWebView::Open(WebAddress{"127.0.0.1", kPort});
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  AppletWebView& view = **opened;
  EXPECT_EQ(view.Url(), "http://127.0.0.1:8715/");
  const auto taken = AppletWebView::Open(WebAddress{"127.0.0.1", kPort});
  ASSERT_FALSE(taken.ok());
  EXPECT_NE(taken.error().message.find("127.0.0.1:8715"), std::string::npos)
      << taken.error().message;

  ASSERT_TRUE(view.Serve().ok());
  ASSERT_NE(view.Frames(), nullptr);
  view.Frames()->Publish(Pattern(3));
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/frame.png"))), 200);
  EXPECT_EQ(StatusOf(Fetch(kPort, Press("/button/3"))), 204);
  EXPECT_EQ(view.Frames()->TakeButtons(), 4u);
}

// On loopback the owner of the connecting socket decides: root and the applet's own user (both
// root here) are served; any other local user gets 403 and nothing else, whatever it asks and
// from whichever loopback address.
TEST_F(WebServerTest, AnotherLocalUserGets403AndNothingElse) {
  frames.PublishSessions({{Client(11, "Ada", 5)}, 0});
  const std::pair<const char*, std::string> requests[] = {
      {"the page", Get("/")},          {"the png", Get("/frame.png")},
      {"the events", Get("/events")},  {"the session numbers", Get("/session.json")},
      {"a press", Press("/button/2")},
  };
  for (const auto& [what, request] : requests) {
    for (const char* from : {"127.0.0.1", "127.0.0.9"}) {
      SCOPED_TRACE(std::string(what) + " from " + from);
      const std::string refused = Fetch(kPort, Origin{kStranger, from}, request);
      EXPECT_EQ(StatusOf(refused), 403) << refused.substr(0, 200);
      EXPECT_EQ(webtest::BodyOf(refused), "refused\n");
      EXPECT_EQ(refused.find("data:"), std::string::npos);
      EXPECT_EQ(refused.find("Ada"), std::string::npos) << "no session numbers";
      Connection root(kPort, Origin{0u, from});
      root.Send(request);
      ASSERT_TRUE(root.ReadUntil("\r\n", 5s));
      EXPECT_LT(StatusOf(root.Received()), 300) << "root is served";
    }
  }
  EXPECT_EQ(frames.TakeButtons(), 0b10u) << "root's presses only";
  EXPECT_EQ(frames.FrameNumber(), 1u);
}

// Each local user holds at most its share of the connections, however many loopback
// addresses it connects from; the next is closed at once, and others are still served.
TEST_F(WebServerTest, ALocalUserCannotTakeEverySlot) {
  std::vector<std::unique_ptr<Connection>> held;
  for (int i = 0; i < kConnectionsPerPeer; ++i) {
    const std::string from = "127.0.0." + std::to_string(1 + i % 4);
    held.push_back(std::make_unique<Connection>(kPort, Origin{kStranger, from}));
    ASSERT_TRUE(held.back()->Connected());
  }
  Connection oneTooMany(kPort, Origin{kStranger, "127.0.0.5"});
  EXPECT_TRUE(oneTooMany.ClosedSilently(3s)) << "beyond its share";
  EXPECT_FALSE(held.back()->ClosedSilently(300ms)) << "within its share";
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/"))), 200) << "root is still served";

  held.pop_back();
  bool admitted = false;
  for (int attempt = 0; attempt < 20 && !admitted; ++attempt) {
    Connection next(kPort, Origin{kStranger, "127.0.0.6"});
    admitted = !next.ClosedSilently(300ms);
  }
  EXPECT_TRUE(admitted) << "a closed connection gives its place back";
}

// Elsewhere the address is the peer: one address cannot take every slot either. The addresses
// are added to this test's own loopback device (its network namespace).
TEST(WebView, OneAddressCannotTakeEverySlot) {
  if (std::getenv("QVO_ISOLATED") == nullptr) GTEST_SKIP() << "changes the network: run isolated";
  ASSERT_EQ(std::system("ip addr add 10.0.0.2/32 dev lo && ip addr add 10.0.0.3/32 dev lo"), 0);
  FrameExchange frames;
  const StartedView view = StartWebView({"0.0.0.0", kPort}, frames);
  ASSERT_TRUE(view.server) << view.error;
  const std::string token = view.url.substr(view.url.find("?token=") + 7);
  std::vector<std::unique_ptr<Connection>> held;
  for (int i = 0; i < kConnectionsPerPeer; ++i) {
    held.push_back(
        std::make_unique<Connection>(kPort, Origin{std::nullopt, "10.0.0.2", "10.0.0.2"}));
    ASSERT_TRUE(held.back()->Connected());
  }
  Connection oneTooMany(kPort, Origin{std::nullopt, "10.0.0.2", "10.0.0.2"});
  EXPECT_TRUE(oneTooMany.ClosedSilently(3s));
  const Origin other{std::nullopt, "10.0.0.3", "10.0.0.2"};
  const std::string page =
      "GET /?token=" + token + " HTTP/1.1\r\nHost: 10.0.0.2:8715\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(StatusOf(Fetch(kPort, other, page)), 200) << "another address is served";
  EXPECT_EQ(StatusOf(Fetch(kPort, Origin{kStranger, "127.0.0.1"}, Get("/?token=" + token))), 403)
      << "a local stranger gets nothing, token or not";
}

}  // namespace
}  // namespace qvo
