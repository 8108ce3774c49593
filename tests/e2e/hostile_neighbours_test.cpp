// The applet beside other users' processes and a stranger on the LCD daemon's port. Runs in
// namespaces of its own (tests/support/isolated.sh): it owns port 15550 and sees only its
// own processes, listed in the order they were started.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "tests/e2e/support/child_process.hpp"
#include "tests/e2e/support/frame_shown.hpp"
#include "tests/e2e/support/lcd_frames.hpp"
#include "tests/e2e/support/open_folder.hpp"

namespace qvo::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kStranger = "12345";   // a user that is neither root nor the daemon's
constexpr const char* kOtherUser = "65534";  // nobody

std::vector<std::string> AsUser(const char* uid, std::vector<std::string> command) {
  command.insert(command.begin(),
                 {"/usr/bin/setpriv", std::string("--reuid=") + uid, std::string("--regid=") + uid,
                  "--clear-groups", "--inh-caps=-all"});
  return command;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class HostileNeighbours : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run processes as other users";
    dir_ = MakeOpenFolder("hostile");
    ASSERT_FALSE(dir_.empty());
    framePath_ = dir_ + "/lcd.pgm";
    errorPath_ = dir_ + "/stderr.txt";
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::unique_ptr<ChildProcess> StartClient(std::vector<std::string> command) {
    auto client = std::make_unique<ChildProcess>(command);
    EXPECT_EQ(client->ReadLine(5s), "ready") << "the fake client did not start";
    return client;
  }

  // The applet with its standard error in a file; shell is run before it (ulimit, say).
  std::unique_ptr<ChildProcess> StartApplet(const std::string& shell,
                                            std::vector<std::string> command) {
    std::string script = shell + "; exec \"$@\" 2>\"$0\"";
    command.insert(command.begin(), {"/bin/sh", "-c", script, errorPath_});
    return std::make_unique<ChildProcess>(command);
  }

  std::string Errors() const {
    std::ifstream in(errorPath_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  ::testing::AssertionResult ShowsWithin(const LcdFrame& expected,
                                         std::chrono::milliseconds timeout) {
    return e2e::ShowsWithin(framePath_, expected, timeout);
  }

  std::string dir_, framePath_, errorPath_;
};

// The applet runs as a user of its own: root could read every client.
TEST_F(HostileNeighbours, AnotherUsersClientIsNeverShownAndTheReadableOneStays) {
  auto mine = StartClient(AsUser(kStranger, {QVO_FAKE_CLIENT_PATH, "--name", "Mine"}));
  auto applet =
      StartApplet(":", AsUser(kStranger, {QVO_APPLET_PATH, "--lcd", "file:" + framePath_}));
  const LcdFrame minePage = ExpectedStatsFrame(FakeDefaults("Mine"), 1);
  ASSERT_TRUE(ShowsWithin(minePage, 5s));

  auto theirs = StartClient(AsUser(kOtherUser, {QVO_FAKE_CLIENT_PATH, "--name", "Theirs"}));
  for (const auto end = Clock::now() + 1500ms; Clock::now() < end;) {
    const auto frame = ReadPgmFrame(framePath_);
    ASSERT_TRUE(frame && SameButClock(*frame, minePage)) << (frame ? FrameArt(*frame) : "no frame");
    std::this_thread::sleep_for(50ms);
  }
  applet->Signal(SIGTERM);
  EXPECT_EQ(applet->Wait(2s), 0);
  const std::string errors = Errors();
  EXPECT_EQ(Count(errors, "process " + std::to_string(theirs->Pid()) + ", which is named like"), 1u)
      << errors;
  EXPECT_EQ(Count(errors, "qvo-lcd:"), 1u) << errors;
}

// 300 idle processes under a limit of 64 descriptors, the client started last.
TEST_F(HostileNeighbours, ALowOpenFileLimitStillFindsAClientListedLastAndWritesFrames) {
  ChildProcess crowd(
      {"/bin/sh", "-c", "for i in $(seq 300); do sleep 600 & done; echo ready; wait"});
  ASSERT_EQ(crowd.ReadLine(30s), "ready");
  auto last = StartClient({QVO_FAKE_CLIENT_PATH, "--name", "Lastone"});
  auto applet = StartApplet("ulimit -n 64", {QVO_APPLET_PATH, "--lcd", "file:" + framePath_});
  EXPECT_TRUE(ShowsWithin(ExpectedStatsFrame(FakeDefaults("Lastone"), 1), 5s)) << Errors();
  applet->Signal(SIGTERM);
  EXPECT_EQ(applet->Wait(2s), 0);
  EXPECT_EQ(Errors(), "");
  crowd.Signal(SIGKILL);
}

// Sockets of one process, counted in its descriptor table.
size_t SocketsHeldBy(pid_t pid) {
  size_t sockets = 0;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code error;
    sockets += std::filesystem::read_symlink(fd.path(), error).string().starts_with("socket:");
  }
  return sockets;
}

// The child of pid with that name, 0 for none.
pid_t ChildNamed(pid_t pid, const std::string& name) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  for (pid_t child = 0; children >> child;) {
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::string text;
    if (std::getline(comm, text) && text == name) return child;
  }
  return 0;
}

// An idle connection to the port, from a loopback address of its own among 64 and owned by
// one of four users: the web view gives each local user a quarter of its connections, so
// four fill it. A socket belongs to the file-system uid of the thread that made it.
int IdleConnection(uint16_t port, int index) {
  const uid_t owners[] = {0, 1001, 1002, 1003};
  const int before = setfsuid(owners[index % 4]);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  setfsuid(static_cast<uid_t>(before));
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + static_cast<uint32_t>(index % 64));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Name files would fill a low limit (420, more processes than that) and the web view's
// connections take all they may (within their 10 s idle time), in the view's own process: the
// frame file is still replaced, the client still found, and nothing fails.
TEST_F(HostileNeighbours, EveryWebConnectionTakenLeavesDescriptorsForFramesAndNames) {
  constexpr uint16_t kWebPort = 18019;
  ChildProcess crowd(
      {"/bin/sh", "-c", "for i in $(seq 420); do sleep 600 & done; echo ready; wait"});
  ASSERT_EQ(crowd.ReadLine(30s), "ready");
  auto last = StartClient({QVO_FAKE_CLIENT_PATH, "--name", "Lastone"});
  auto applet = StartApplet("ulimit -n 420", {QVO_APPLET_PATH, "--lcd", "file:" + framePath_,
                                              "--web", "127.0.0.1:" + std::to_string(kWebPort)});
  const LcdFrame page = ExpectedStatsFrame(FakeDefaults("Lastone"), 1);
  ASSERT_TRUE(ShowsWithin(page, 5s)) << Errors();
  std::vector<int> connections;
  for (int i = 0; i < 320; ++i) {
    const int fd = IdleConnection(kWebPort, i);
    if (fd >= 0) connections.push_back(fd);
  }
  std::this_thread::sleep_for(300ms);
  const pid_t view = ChildNamed(applet->Pid(), "qvo-webview");
  ASSERT_NE(view, 0) << "the view's process runs";
  EXPECT_GE(SocketsHeldBy(view), 300u) << "the viewers' connections are the view's process's";
  EXPECT_LT(SocketsHeldBy(applet->Pid()), 8u) << "and none is the applet's";
  // A frame is written when it changes: the clock in its title does every second.
  for (int frame = 0; frame < 3; ++frame) {
    std::filesystem::remove(framePath_);
    ASSERT_TRUE(ShowsWithin(page, 2s)) << "frame " << frame << " not written: " << Errors();
  }
  applet->Signal(SIGTERM);
  EXPECT_EQ(applet->Wait(3s), 0);
  for (const int fd : connections) close(fd);
  EXPECT_EQ(Errors(), "");
  crowd.Signal(SIGKILL);
}

// Another user's process asks the web view, as curl does, from 127.0.0.1 and from another
// address of this machine (added to this test's own loopback device): it gets neither the
// frame nor a press, while the applet's user (root here) gets both from either address.
TEST_F(HostileNeighbours, AnotherUsersRequestsFromAnyAddressOfThisMachineGet403) {
  constexpr const char* kWebUrl = "http://127.0.0.1:18020";
  ASSERT_EQ(std::system("ip addr add 192.0.2.2/24 dev lo"), 0);
  auto client = StartClient({QVO_FAKE_CLIENT_PATH, "--name", "Secret"});
  auto applet = StartApplet(
      "true", {QVO_APPLET_PATH, "--lcd", "file:" + framePath_, "--web", "127.0.0.1:18020"});
  ASSERT_TRUE(ShowsWithin(ExpectedStatsFrame(FakeDefaults("Secret"), 1), 5s)) << Errors();
  const auto statusOf = [](std::vector<std::string> curl) {
    ChildProcess run(curl);
    const auto status = run.ReadLine(10s);
    EXPECT_EQ(run.Wait(10s), 0);
    return status.value_or("none");
  };
  const struct {
    const char* what;
    std::vector<std::string> request;
    const char* served;
  } requests[] = {
      {"the frame", {std::string(kWebUrl) + "/frame.png"}, "200"},
      {"a press",
       {"-X", "POST", "-H", "X-Qvo-Press: 1", std::string(kWebUrl) + "/button/2"},
       "204"},
  };
  for (const auto& r : requests) {
    for (const char* from : {"127.0.0.1", "192.0.2.2"}) {
      SCOPED_TRACE(std::string(r.what) + " from " + from);
      std::vector<std::string> curl{"/usr/bin/curl",  "-s",          "-o", "/dev/null", "-w",
                                    "%{http_code}\n", "--interface", from};
      curl.insert(curl.end(), r.request.begin(), r.request.end());
      EXPECT_EQ(statusOf(AsUser(kStranger, curl)), "403");
      EXPECT_EQ(statusOf(curl), r.served) << "the applet's user";
    }
  }
  applet->Signal(SIGTERM);
  EXPECT_EQ(applet->Wait(3s), 0);
  EXPECT_EQ(Errors(), "");
}

TEST_F(HostileNeighbours, AFloodingListenerNeitherSlowsThePassesNorDelaysTheEnd) {
  ChildProcess listener({QVO_HOSTILE_LISTENER_PATH, "flood"});
  ASSERT_EQ(listener.ReadLine(5s), "listening");
  // 20 passes at 100 ms are two seconds; a pass held by the flood never ends.
  auto counted = StartApplet(":", {QVO_APPLET_PATH, "--lcd", "g15daemon", "--passes", "20"});
  EXPECT_EQ(counted->Wait(8s), 0) << "20 passes did not end within 8 s";

  auto endless = StartApplet(":", {QVO_APPLET_PATH, "--lcd", "g15daemon"});
  std::this_thread::sleep_for(1s);
  const auto signalled = Clock::now();
  endless->Signal(SIGTERM);
  EXPECT_EQ(endless->Wait(2s), 0);
  EXPECT_LT(Clock::now() - signalled, 300ms);
  listener.Signal(SIGKILL);
}

// A stranger listening on the daemon's port gets nothing, and the user is told once why. In a
// user namespace that maps root alone (a sandboxed launcher, say), the stranger shows as the
// overflow uid, nobody's number: it still gets nothing, and the message says what to do.
TEST_F(HostileNeighbours, AStrangersListenerGetsNoFrameAndTheUserIsToldOnce) {
  struct StrangerCase {
    const char* name;
    std::vector<std::string> prefix;  // what the applet is started under
    std::vector<std::string> toldOnce;
  };
  const StrangerCase cases[] = {
      {"as it is", {}, {"user " + std::string(kStranger)}},
      {"in a user namespace",
       {"/usr/bin/unshare", "--user", "--map-root-user", "--"},
       {"is held by user 65534, which in this user namespace",
        "Run the applet outside the user namespace"}},
  };
  for (const StrangerCase& test : cases) {
    SCOPED_TRACE(test.name);
    ChildProcess listener(AsUser(kStranger, {QVO_HOSTILE_LISTENER_PATH, "count"}));
    ASSERT_EQ(listener.ReadLine(5s), "listening");
    std::vector<std::string> command = test.prefix;
    command.insert(command.end(), {QVO_APPLET_PATH, "--lcd", "g15daemon", "--passes", "25"});
    auto applet = StartApplet(":", command);
    EXPECT_EQ(applet->Wait(10s), 0);
    int connections = 0;
    while (const auto line = listener.ReadLine(500ms)) {
      EXPECT_EQ(*line, "received 0");
      ++connections;
    }
    EXPECT_GE(connections, 2) << "the applet kept looking once a second";
    const std::string errors = Errors();
    for (const std::string& message : test.toldOnce)
      EXPECT_EQ(Count(errors, message), 1u) << errors;
    listener.Signal(SIGKILL);
  }
}

}  // namespace
}  // namespace qvo::e2e
