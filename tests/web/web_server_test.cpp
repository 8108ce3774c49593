// The web view's server through real sockets (runs in namespaces of its own: fixed port).
#include "web/web_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "tests/support/png/decoded_png.hpp"
#include "tests/web/support/http_client.hpp"
#include "tests/web/support/other_machine.hpp"
#include "platform/peer_owner.hpp"
#include "platform/server_socket.hpp"
#include "web/applet_web_view.hpp"
#include "web/frame_event.hpp"
#include "web/frame_png.hpp"
#include "web/session_json.hpp"
#include "web/web_view.hpp"

namespace qvo {
namespace {

using namespace std::chrono_literals;
using webtest::Connection;
using webtest::Fetch;
using webtest::Origin;
using webtest::OtherMachine;
using webtest::StatusOf;

// The Host headers, the expected URLs and the messages looked for below spell this port out as
// 8715, so a new value has to be changed there too.
constexpr uint16_t kPort = 8715;
constexpr uint32_t kStranger = 23456;  // a local user neither root nor this test's

std::string Get(const std::string& path, const std::string& host = "127.0.0.1:8715") {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

// The extra text goes straight into the header block, so it must bring its own \r\n after each
// line; an empty string leaves the press header out. The path may carry a query, which is how a
// press sends the token.
std::string Press(const std::string& path, const std::string& extra = "X-Qvo-Press: 1\r\n") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:8715\r\n" + extra +
         "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

// Another address of this machine, added to this test's own loopback device (its network
// namespace) with its /24: on the loopback device every address of 192.0.2.0/24 is local.
// A local user may connect from it to 127.0.0.1.
constexpr const char* kOtherLocalAddress = "192.0.2.2";

bool HasOtherLocalAddress() {
  // A function-local static runs the command at most once per process and remembers the outcome. A
  // second "ip addr add" of the same address would fail and wrongly report it as absent. Outside
  // isolation the && stops before the command, so the machine's own network is left alone.
  static const bool added =
      std::getenv("QVO_ISOLATED") != nullptr && std::system("ip addr add 192.0.2.2/24 dev lo") == 0;
  return added;
}

// The loopback addresses and, isolated, another address of this machine.
std::vector<std::string> LocalSources() {
  std::vector<std::string> sources{"127.0.0.1", "127.0.0.9"};
  if (HasOtherLocalAddress()) sources.push_back(kOtherLocalAddress);
  return sources;
}

// A picture of 0 and 255 that depends on the seed modulo 3: pixel 0 is 255 for seed 0 and 0 for
// seeds 1 and 2. Pattern(3) therefore equals Pattern(0), so two frames that must differ need seeds
// that are not a multiple of 3 apart. The i / 160 term shifts the stripes from row to row.
LcdPixels Pattern(int seed) {
  LcdPixels pixels{};
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (i * 7 + i / 160 + seed) % 3 == 0 ? 255 : 0;
  return pixels;
}

// The view as the applet readies it, then answering.
Result<StartedView> ServedView(const WebAddress& address, FrameExchange& frames) {
  // Opening takes the port and makes the URL; answering starts with Serve(). A failure of either
  // step comes back as the error of this one result.
  Result<StartedView> view = OpenWebView(address, frames);
  if (!view.ok()) return view;
  if (const Status served = view->server->Serve(); !served.ok()) return served.error();
  return view;
}

class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Published before the server opens, so a viewer finds a frame at once. It is frame number 1,
    // which later cases compare with to show that a request published nothing.
    frames.Publish(Pattern(0));
    // Loopback and no token by default. Not a braced temporary: GCC 12 at -O3 takes its
    // strings for uninitialised (-Wmaybe-uninitialized).
    WebServerConfig config;
    config.address.port = kPort;
    Result<std::unique_ptr<WebServer>> opened = WebServer::Open(config, frames);
    // A fatal failure in SetUp keeps the test body from running, so the cases can use the server
    // without checking it again.
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    server = std::move(*opened);
    const Status served = server->Serve();
    ASSERT_TRUE(served.ok()) << served.error().message;
  }

  // Opens /events and waits for its first frame.
  std::unique_ptr<Connection> OpenViewer() {
    // The request is sent and the connection handed back; the caller reads what it expects with
    // ReadUntil. That way the same helper serves a stream that is accepted and one that is refused
    // with 503. There is no "Connection: close" here, since the stream is meant to stay open.
    auto viewer = std::make_unique<Connection>(kPort);
    viewer->Send("GET /events HTTP/1.1\r\nHost: localhost:8715\r\n\r\n");
    return viewer;
  }

  // Declared before the server because members are destroyed in reverse order: the server goes
  // first, while the exchange it was opened with still exists.
  FrameExchange frames;
  std::unique_ptr<WebServer> server;
};

TEST_F(WebServerTest, BadRequestsGetA4xxAndChangeNothing) {
  const std::string huge(40000, 'a');
  // The label is printed when a case fails. The cross-site form passes its own header lines in
  // place of the default, so it lacks X-Qvo-Press as well as naming a foreign Origin.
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
    // Any 4xx will do, as the exact code is not part of what this case promises. The cut to 200
    // characters keeps a failure readable.
    EXPECT_GE(status, 400) << what << ":\n" << response.substr(0, 200);
    EXPECT_LT(status, 500) << what << ":\n" << response.substr(0, 200);
  }
  // A line that is not HTTP at all is closed without an answer.
  const std::string garbage = Fetch(kPort, "HELLO\r\n\r\n");
  EXPECT_TRUE(garbage.empty() || (StatusOf(garbage) >= 400 && StatusOf(garbage) < 500)) << garbage;
  // Several of the cases name a real button, so an empty mask shows that none of those presses got
  // through. Frame 1 is still the one from SetUp.
  EXPECT_EQ(frames.TakeButtons(), 0u);
  EXPECT_EQ(frames.FrameNumber(), 1u);
}

TEST_F(WebServerTest, APressWithTheHeaderReachesTheLoopOnce) {
  EXPECT_EQ(StatusOf(Fetch(kPort, Press("/button/2"))), 204);
  EXPECT_EQ(StatusOf(Fetch(kPort, Press("/button/4"))), 204);
  // Button N is bit N - 1: button 2 gives 0b0010 and button 4 gives 0b1000, together 0b1010.
  // Taking the mask also clears it, hence the zero from the second call.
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

  // A picture other than the one from SetUp, so a PNG kept from the earlier frame would fail the
  // comparison.
  frames.Publish(Pattern(1));
  const std::string png = webtest::BodyOf(Fetch(kPort, Get("/frame.png")));
  const auto decoded = test::DecodePng(png);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->grey.size(), kLcdPixelCount);
  const LcdPixels expected = Pattern(1);
  for (size_t i = 0; i < decoded->grey.size(); ++i) {
    // The PNG is inverted: a lit pixel (128 or more) is black, an unlit one white. In Pattern(1),
    // pixel 0 is 0 and comes out as 255, while pixel 2 (14 + 0 + 1 = 15, divisible by 3) is 255
    // and comes out as 0.
    ASSERT_EQ(decoded->grey[i], expected[i] >= 128 ? 0 : 255) << "pixel " << i;
  }
}

TEST_F(WebServerTest, AViewerGetsTheFrameAtOnceAndEveryChangedOneAfter) {
  auto viewer = OpenViewer();
  // The first frame has to be read before anything else is published; otherwise Pattern(2) could
  // replace it and be the first frame this viewer sees.
  ASSERT_TRUE(viewer->ReadUntil("\n\n", 5s));
  ASSERT_TRUE(viewer->ReadUntil("data: ", 5s));
  ASSERT_TRUE(viewer->ReadUntil("\r\n", 5s));  // the end of the first frame's chunk
  frames.Publish(Pattern(0));                  // unchanged: nothing is sent
  frames.Publish(Pattern(2));
  ASSERT_TRUE(viewer->ReadUntil(FrameEvent(Pattern(2)), 5s));
  const auto sent = webtest::EventFrames(webtest::BodyOf(viewer->Received()));
  // Events arrive in order, so once Pattern(2) is here, an event for the repeated Pattern(0) would
  // have arrived before it. Two events in all show that the repeat was dropped.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], PackFrame(Pattern(0)));
  EXPECT_EQ(sent[1], PackFrame(Pattern(2)));
  EXPECT_NE(viewer->Received().find("Content-Type: text/event-stream"), std::string::npos);
}

// The play time and the experience follow from the second and the rest is fixed, so samples of
// different seconds can be told apart. Second 5 gives 5250 ms and 50 experience.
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
  // Before the first pass the answer is still a 200 with valid JSON, so a reader needs no special
  // case for "no sessions yet".
  EXPECT_EQ(webtest::BodyOf(before), "{\"clients\":[]}\n");

  // The second name holds a quote and the byte 0xFC, which is not valid UTF-8 by itself. Client 1
  // is the shown one, yet both must be listed. The expected text comes from SessionListJson, so
  // this checks what the server passes on, not the escaping itself.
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
  // Three passes go by before anyone watches: the samples must be gathered without a viewer, and
  // for the client that is not shown as well.
  for (int64_t second = 0; second < 3; ++second) {
    view.clients = {ada(second), bo(second)};
    frames.PublishSessions(view);
    std::this_thread::sleep_for(50ms);  // each pass taken in by the view
  }
  auto viewer = OpenViewer();
  // The event takes a pointer into view.clients, so the expected text is built before the next
  // pass replaces that vector. The flag is true when the samples are the whole session and false
  // when they add to those already sent.
  const std::string full = SessionEvent(
      {&view.clients[0], true, {SampleOf(ada(0)), SampleOf(ada(1)), SampleOf(ada(2))}});
  EXPECT_TRUE(viewer->ReadUntil(full, 5s)) << "a late viewer gets the whole session so far:\n"
                                           << viewer->Received();

  // Drops what was read so far, so that the next wait can be met by new events alone.
  viewer->Forget();
  view.clients = {ada(3), bo(3)};
  frames.PublishSessions(view);
  EXPECT_TRUE(viewer->ReadUntil(SessionEvent({&view.clients[0], false, {SampleOf(ada(3))}}), 5s))
      << viewer->Received();

  viewer->Forget();
  // The same clients are published again with another one shown. Second 3 thus reaches the view
  // twice, but the expected list holds it once: four samples for seconds 0 to 3.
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
    // Waiting for data from each viewer makes sure that it holds its place before the next one
    // asks. Without this the extra viewer could be admitted ahead of one still being handled.
    ASSERT_TRUE(viewers.back()->ReadUntil("data: ", 5s)) << "viewer " << i;
  }
  auto oneTooMany = OpenViewer();
  ASSERT_TRUE(oneTooMany->ReadUntil("\r\n", 5s));
  EXPECT_EQ(StatusOf(oneTooMany->Received()), 503);
  // Destroying the connection closes its socket, which is what frees the place.
  viewers.pop_back();
  // A waiting viewer's close is seen at its next heartbeat.
  bool admitted = false;
  // The pauses alone allow about 10 s (40 times 250 ms) for the closed viewer to be noticed. A
  // refused attempt closes at the end of its round, so attempts do not pile up.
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
  // The limit shows that Stop() does not sit out a waiting viewer's stream. The viewer reads the
  // rest afterwards, so the end event must have been sent before its connection closed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_TRUE(viewer->ReadToEnd(5s));
  EXPECT_NE(viewer->Received().find("event: end\n"), std::string::npos);
}

TEST(WebView, AnyAddressButLoopbackAsksForTheTokenOfThePrintedUrl) {
  FrameExchange frames;
  const Result<StartedView> view = ServedView({"0.0.0.0", kPort}, frames);
  ASSERT_TRUE(view.ok()) << view.error().message;
  const size_t at = view.value().url.find("/?token=");
  ASSERT_NE(at, std::string::npos) << view.value().url;
  // "/?token=" is 8 characters long, so the token starts at at + 8 and runs to the end of the URL.
  const std::string token = view.value().url.substr(at + 8);
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/"))), 403);
  // Without its first character the token is 31 long and must be refused: a partial match does not
  // count.
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/frame.png?token=" + token.substr(1)))), 403);
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/session.json"))), 403);
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/session.json?token=" + token))), 200);
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/?token=" + token))), 200);
  // With the token, a Host given as another numeric address is accepted, since a viewer on the
  // network names the address it reached. A foreign host name is refused even with the right
  // token.
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/?token=" + token, "10.0.0.7:8715"))), 200);
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/?token=" + token, "attacker.example:8715"))), 403);
  // A press needs both the token in the query and the press header that Press() adds. Button 1 is
  // bit 0, hence the mask 1 below.
  EXPECT_EQ(StatusOf(Fetch(kPort, Press("/button/1?token=" + token))), 204);
  EXPECT_EQ(frames.TakeButtons(), 1u);
}

TEST(WebView, LoopbackNeedsNoTokenAndABusyPortIsReported) {
  FrameExchange frames;
  const Result<StartedView> first = ServedView({"127.0.0.1", kPort}, frames);
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(first.value().url, "http://127.0.0.1:8715/");
  // The first view is still alive here and holds the port, so this attempt must fail with a
  // message that names the address.
  const Result<StartedView> second = ServedView({"127.0.0.1", kPort}, frames);
  ASSERT_FALSE(second.ok());
  EXPECT_NE(second.error().message.find("127.0.0.1:8715"), std::string::npos)
      << second.error().message;
}

// The applet's view: nothing when not asked for; asked for, it holds the port from the start
// (a taken port stops the applet before the game starts). Once served, as the loop's display,
// it shows the frames that hold a page and the sessions given, gives back the presses made in
// it, and its shut-down closes it.
TEST(AppletWebView, ListensWhenOpenedAnswersWhenServedAndReportsATakenPort) {
  const auto none = AppletWebView::Open(std::nullopt);
  ASSERT_TRUE(none.ok());
  // Not asking for a view is a success with a null pointer, not an error, so callers have to test
  // the pointer as well as the result.
  EXPECT_EQ(none.value(), nullptr);
  // Called before anything is opened: the number of descriptors is told from the address alone.
  // The second check is a lower bound, so the number may grow without breaking this case.
  EXPECT_EQ(AppletWebView::DescriptorsHeld(std::nullopt), 0u);
  EXPECT_GE(AppletWebView::DescriptorsHeld(WebAddress{"127.0.0.1", kPort}), 320u);

  auto opened = AppletWebView::Open(WebAddress{"127.0.0.1", kPort});
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  AppletWebView& view = **opened;
  EXPECT_EQ(view.Url(), "http://127.0.0.1:8715/");
  // Tried before Serve() on the first view, which shows that opening alone already holds the port.
  const auto taken = AppletWebView::Open(WebAddress{"127.0.0.1", kPort});
  ASSERT_FALSE(taken.ok());
  EXPECT_NE(taken.error().message.find("127.0.0.1:8715"), std::string::npos)
      << taken.error().message;

  ASSERT_TRUE(view.Serve().ok());
  const auto shownPng = [] { return webtest::BodyOf(Fetch(kPort, Get("/frame.png"))); };
  const auto pngOf = [](const LcdPixels& pixels) {
    const std::vector<uint8_t> png = EncodeFramePng(pixels);
    return std::string(png.begin(), png.end());
  };
  LcdBitmap frame;
  frame.pixels = Pattern(3);
  // Show() returns the buttons pressed since the last call. This frame has pixels but not yet the
  // page format, so the PNG must stay that of an all-zero picture; setting the format below is the
  // one change that makes it appear.
  EXPECT_EQ(view.Show(frame, nullptr), 0u);
  EXPECT_EQ(shownPng(), pngOf(LcdPixels{})) << "a frame without a page is not shown";
  frame.format = kLcdBitmapFormat160x43x1;
  const SessionView sessions{{Client(11, "Ada", 5)}, 0};
  EXPECT_EQ(view.Show(frame, &sessions), 0u);
  EXPECT_EQ(shownPng(), pngOf(Pattern(3)));
  EXPECT_EQ(webtest::BodyOf(Fetch(kPort, Get("/session.json"))), SessionListJson(sessions));
  EXPECT_EQ(StatusOf(Fetch(kPort, Press("/button/3"))), 204);
  // Button 3 is bit 2, so the mask is 4.
  EXPECT_EQ(view.Show(frame, nullptr), 4u);
  EXPECT_EQ(view.Show(frame, nullptr), 0u) << "each press is given back once";

  view.ShutDown();
  EXPECT_EQ(Fetch(kPort, Get("/")), "") << "shut down: the port answers no more";
}

// On loopback the owner of the connecting socket decides: root and the applet's own user (both
// root here) are served; any other local user gets 403 and nothing else, whatever it asks and
// from whichever address of this machine, a loopback one or not.
TEST_F(WebServerTest, AnotherLocalUserGets403AndNothingElse) {
  if (std::getenv("QVO_ISOLATED")) {
    // When isolated, the extra address must be there; otherwise LocalSources() would quietly leave
    // it out and the case would pass without testing it.
    ASSERT_TRUE(HasOtherLocalAddress());
  }
  // Gives the search for "Ada" below something to find if a refusal carried session numbers.
  frames.PublishSessions({{Client(11, "Ada", 5)}, 0});
  const std::pair<const char*, std::string> requests[] = {
      {"the page", Get("/")},          {"the png", Get("/frame.png")},
      {"the events", Get("/events")},  {"the session numbers", Get("/session.json")},
      {"a press", Press("/button/2")},
  };
  for (const auto& [what, request] : requests) {
    for (const std::string& from : LocalSources()) {
      SCOPED_TRACE(std::string(what) + " from " + from);
      const std::string refused = Fetch(kPort, Origin{kStranger, from}, request);
      EXPECT_EQ(StatusOf(refused), 403) << refused.substr(0, 200);
      EXPECT_EQ(webtest::BodyOf(refused), "refused\n");
      EXPECT_EQ(refused.find("data:"), std::string::npos);
      EXPECT_EQ(refused.find("Ada"), std::string::npos) << "no session numbers";
      // Root's answer is read up to the status line, because /events stays open and has no end to
      // wait for. Below 300 covers both the 200 of the pages and the 204 of the press.
      Connection root(kPort, Origin{0u, from});
      root.Send(request);
      ASSERT_TRUE(root.ReadUntil("\r\n", 5s));
      EXPECT_LT(StatusOf(root.Received()), 300) << "root is served";
    }
  }
  // Root presses button 2 once from each source address, but repeated presses of a button fall on
  // the same bit, so the mask is 0b10 however many sources there were.
  EXPECT_EQ(frames.TakeButtons(), 0b10u) << "root's presses only";
  EXPECT_EQ(frames.FrameNumber(), 1u);
}

// The owner of a connection's far end is told for every connection made on this machine,
// whatever its addresses, and for none from another machine.
TEST(PeerOwnerOf, IsToldForEveryLocalAddressAndNoneFromElsewhere) {
  if (std::getenv("QVO_ISOLATED") == nullptr) GTEST_SKIP() << "changes the network: run isolated";
  const OtherMachine elsewhere;
  ASSERT_TRUE(elsewhere.Ready());
  ASSERT_TRUE(HasOtherLocalAddress());
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int reuse = 1;
  // Lets the bind succeed while connections of earlier cases on this port are still in TIME_WAIT.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(kPort);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  // Accepts the next waiting connection, so it must be called once for each connection and in the
  // order they were made. One that failed returns early, since accept4 would block with nothing to
  // accept. The client's end has to stay open during the lookup, as its socket is what the owner
  // is read from.
  const auto ownerOf = [&](const Connection& connection) {
    if (!connection.Connected()) return PeerOwner{};
    const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    const auto ends = EndsOfConnection(static_cast<ServerSocket>(accepted));
    const PeerOwner owner =
        ends ? PeerOwnerOf(ends->peerAddress, ends->peerPort, ends->ownAddress, ends->ownPort)
             : PeerOwner{};
    close(accepted);
    return owner;
  };
  for (const std::string& from : LocalSources()) {
    for (const char* to : {"127.0.0.1", kOtherLocalAddress, OtherMachine::kHere}) {
      SCOPED_TRACE(from + " to " + to);
      const Connection strangers(kPort, Origin{kStranger, from, to});
      ASSERT_TRUE(strangers.Connected());
      const PeerOwner stranger = ownerOf(strangers);
      EXPECT_TRUE(stranger.known);
      EXPECT_EQ(stranger.user, std::to_string(kStranger));
      EXPECT_FALSE(stranger.mayWatch);
      // No user given means the test's own. The temporary connection lives until the end of the
      // full expression, so it is still open while its owner is looked up.
      const PeerOwner own = ownerOf(Connection(kPort, Origin{std::nullopt, from, to}));
      EXPECT_TRUE(own.known && own.mayWatch) << own.user;
    }
  }
  std::unique_ptr<Connection> fromThere;
  // The client's socket is made in the other network and stays there, while the lookup runs here.
  // The pointer lives outside the lambda so that the connection outlasts it.
  elsewhere.Run([&] {
    fromThere =
        std::make_unique<Connection>(kPort, Origin{kStranger, "10.9.0.2", OtherMachine::kHere});
  });
  EXPECT_FALSE(ownerOf(*fromThere).known) << "no socket of this machine holds its far end";
  close(listener);
}

// Each local user holds at most its share of the connections, however many loopback
// addresses it connects from; the next is closed at once, and others are still served.
TEST_F(WebServerTest, ALocalUserCannotTakeEverySlot) {
  const bool otherAddresses = HasOtherLocalAddress();
  std::vector<std::unique_ptr<Connection>> held;
  for (int i = 0; i < kConnectionsPerPeer; ++i) {
    const std::string from =
        (otherAddresses && i % 2 ? "192.0.2." : "127.0.0.") + std::to_string(1 + i % 4);
    held.push_back(std::make_unique<Connection>(kPort, Origin{kStranger, from}));
    ASSERT_TRUE(held.back()->Connected());
  }
  // From an address not used above, so the refusal must come from the user's count and not from
  // the address.
  Connection oneTooMany(kPort, Origin{kStranger, "127.0.0.5"});
  EXPECT_TRUE(oneTooMany.ClosedSilently(3s)) << "beyond its share";
  EXPECT_FALSE(held.back()->ClosedSilently(300ms)) << "within its share";
  EXPECT_EQ(StatusOf(Fetch(kPort, Get("/"))), 200) << "root is still served";

  held.pop_back();
  bool admitted = false;
  // The server may need a moment to notice the close, so this tries up to 20 times, about 6 s in
  // all.
  for (int attempt = 0; attempt < 20 && !admitted; ++attempt) {
    Connection next(kPort, Origin{kStranger, "127.0.0.6"});
    admitted = !next.ClosedSilently(300ms);
  }
  EXPECT_TRUE(admitted) << "a closed connection gives its place back";
}

// Elsewhere the address is the peer: one address of another machine cannot take every slot
// either. The other machine is a network namespace of this test's, joined by a veth pair.
// A local user counts as itself from every address of this machine, the token aside.
TEST(WebView, OneAddressCannotTakeEverySlot) {
  if (std::getenv("QVO_ISOLATED") == nullptr) GTEST_SKIP() << "changes the network: run isolated";
  const OtherMachine elsewhere;
  ASSERT_TRUE(elsewhere.Ready());
  ASSERT_TRUE(HasOtherLocalAddress());
  FrameExchange frames;
  const Result<StartedView> view = ServedView({"0.0.0.0", kPort}, frames);
  ASSERT_TRUE(view.ok()) << view.error().message;
  const std::string& url = view.value().url;
  // Here the search text is "?token=", without the slash, so the token starts 7 characters on.
  const std::string token = url.substr(url.find("?token=") + 7);
  const Origin fromThere{std::nullopt, "10.9.0.2", OtherMachine::kHere};
  std::vector<std::unique_ptr<Connection>> held;
  elsewhere.Run([&] {
    for (int i = 0; i < kConnectionsPerPeer; ++i) {
      held.push_back(std::make_unique<Connection>(kPort, fromThere));
    }
  });
  // Checked out here because an ASSERT inside the lambda would leave just the lambda and let the
  // test go on.
  ASSERT_EQ(held.size(), static_cast<size_t>(kConnectionsPerPeer));
  for (const auto& connection : held) ASSERT_TRUE(connection->Connected());
  std::unique_ptr<Connection> oneTooMany;
  elsewhere.Run([&] { oneTooMany = std::make_unique<Connection>(kPort, fromThere); });
  EXPECT_TRUE(oneTooMany->ClosedSilently(3s));
  const std::string page =
      "GET /?token=" + token + " HTTP/1.1\r\nHost: 10.9.0.1:8715\r\nConnection: close\r\n\r\n";
  std::string fromAnotherAddress;
  elsewhere.Run([&] {
    // The first address still holds its full share at this point, so a 200 shows that the limit is
    // counted per address for another machine.
    fromAnotherAddress = Fetch(kPort, Origin{std::nullopt, "10.9.0.3", OtherMachine::kHere}, page);
  });
  EXPECT_EQ(StatusOf(fromAnotherAddress), 200) << "another address is served";
  for (const std::string& from : LocalSources()) {
    for (const char* to : {"127.0.0.1", OtherMachine::kHere}) {
      SCOPED_TRACE(from + " to " + to);
      // The same URL and token give 403 to the stranger and 200 to the applet's user, so for local
      // connections the owner is checked as well as the token.
      EXPECT_EQ(StatusOf(Fetch(kPort, Origin{kStranger, from, to}, Get("/?token=" + token))), 403)
          << "a local stranger gets nothing, token or not";
      EXPECT_EQ(StatusOf(Fetch(kPort, Origin{std::nullopt, from, to}, Get("/?token=" + token))),
                200)
          << "the applet's user is served";
    }
  }
}

}  // namespace
}  // namespace qvo
