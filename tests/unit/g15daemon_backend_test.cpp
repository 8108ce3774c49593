/*
 * Drives the daemon backend against a scripted socket, with no real connection. A test edits the
 * shared PeerScript to decide what the far end does, calls the backend through the Backend
 * wrapper, then reads back from the script what was sent and how often it connected. Start comes
 * first in each test, as it makes the connection the later calls use. Key words arrive in band,
 * while the questions about being in front travel as urgent bytes.
 */
#include "lcd/backends/g15daemon_backend.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lcd/lcd_sdk.hpp"

namespace qvo {
namespace {

using namespace std::string_literals;

// What the far end of the socket does, shared by every socket the backend makes.
struct PeerScript {
  // When false, a connection is accepted but the greeting times out.
  bool greets = true;
  PeerOwnerCheck owner;
  std::deque<std::string> reads;  // one chunk per receive
  // Returned once the chunks have run out: a timeout means nothing more for now, kClosed means the
  // peer has gone.
  SocketStatus afterReads = SocketStatus::kTimeout;
  bool floods = false;
  // Counts over all passes, so a bound must be multiplied by the number of passes.
  size_t floodBytesTaken = 0;
  int connections = 0;
  std::string sent;
  std::string urgentSent;
  std::deque<char> urgentAnswers;  // one taken per read
};

// Never more than this from a flood, so a reader without a bound ends as well (and fails).
constexpr size_t kFloodEnd = 16u << 20;

// All state but the open flag lives in the script, so it survives when the backend drops one
// socket and makes another.
class ScriptedSocket final : public TcpSocket {
 public:
  explicit ScriptedSocket(std::shared_ptr<PeerScript> peer) : peer_(std::move(peer)) {}
  SocketStatus Connect(uint16_t, int) override {
    ++peer_->connections;
    open_ = true;
    return SocketStatus::kOk;
  }
  SocketStatus ReceiveExact(void* buffer, size_t size, int) override {
    if (!peer_->greets) return SocketStatus::kTimeout;
    "G15 daemon HELLO"s.copy(static_cast<char*>(buffer), size);
    return SocketStatus::kOk;
  }
  SocketStatus ReceiveAvailable(void* buffer, size_t size, size_t& received) override {
    received = 0;
    // A flood takes precedence over the scripted chunks and fills the whole buffer each time, so
    // it is up to the reader to stop.
    if (peer_->floods && peer_->floodBytesTaken < kFloodEnd) {
      std::fill_n(static_cast<char*>(buffer), size, '\xff');
      peer_->floodBytesTaken += size;
      received = size;
      return SocketStatus::kOk;
    }
    if (peer_->reads.empty()) return peer_->afterReads;
    std::string& chunk = peer_->reads.front();
    // A chunk longer than the buffer is handed out in parts; the rest stays at the front for the
    // next call. One call never joins two chunks, which lets a test choose where a word is cut.
    received = chunk.copy(static_cast<char*>(buffer), size);
    chunk.erase(0, received);
    if (chunk.empty()) peer_->reads.pop_front();
    return SocketStatus::kOk;
  }
  SocketStatus SendAll(const void* buffer, size_t size, int) override {
    peer_->sent.append(static_cast<const char*>(buffer), size);
    return SocketStatus::kOk;
  }
  SocketStatus SendUrgent(char byte) override {
    peer_->urgentSent.push_back(byte);
    return SocketStatus::kOk;
  }
  SocketStatus ReceiveUrgent(char& byte) override {
    if (peer_->urgentAnswers.empty()) return SocketStatus::kTimeout;
    byte = peer_->urgentAnswers.front();
    peer_->urgentAnswers.pop_front();
    return SocketStatus::kOk;
  }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  PeerOwnerCheck CheckPeerOwner() const override { return peer_->owner; }

 private:
  std::shared_ptr<PeerScript> peer_;
  bool open_ = false;
};

// The settings capture this, so a Backend must stay where it was built. The backend member is
// declared last and so destroyed first, while the message list it may write to still exists.
struct Backend {
  explicit Backend(size_t keyWordBytes = 8) {
    G15DaemonSettings settings;
    settings.makeSocket = [peer = peer] { return std::make_unique<ScriptedSocket>(peer); };
    settings.keyWordBytes = keyWordBytes;
    settings.tellUser = [this](const std::string& message) { told.push_back(message); };
    backend = std::make_unique<G15DaemonBackend>(std::move(settings));
  }
  uint32_t Buttons() {
    // A value no case expects, so a read that succeeds without setting the buttons is noticed.
    uint32_t buttons = 0xDEAD;
    EXPECT_EQ(backend->ReadButtons(buttons), kLcdSuccess);
    return buttons;
  }
  // Uses the result of BringToFront as the sign of a live connection.
  bool Connected() { return backend->BringToFront() == kLcdSuccess; }

  std::shared_ptr<PeerScript> peer = std::make_shared<PeerScript>();
  std::vector<std::string> told;
  std::unique_ptr<G15DaemonBackend> backend;
};

// Little-endian key words as the daemon writes them; L2..L5 are bits 23..26.
std::string Word(uint64_t keys, size_t bytes) {
  // For L2, bit 23, byte 2 is 0x80 and the others are zero.
  std::string word;
  for (size_t i = 0; i < bytes; ++i) word.push_back(static_cast<char>(keys >> (8 * i)));
  return word;
}
constexpr uint64_t kL2 = 1u << 23, kL3 = 1u << 24, kL4 = 1u << 25;

struct KeyReadCase {
  const char* name;
  size_t wordBytes;
  std::vector<std::string> chunks;
  SocketStatus afterReads;
  uint32_t buttons;
  bool staysConnected;
};

// Each case runs on a fresh backend. L2 is reported as bit 0, L3 as bit 1 and so on, and presses
// within one read add up: L4, a release, then L2 give 0b0101. An unfinished word counts for
// nothing, even if the byte holding the key has already come.
TEST(G15DaemonBackendKeys, KeyWordsAreTakenWhateverTheReadsCutThem) {
  const KeyReadCase cases[] = {
      {"a word split across reads",
       8,
       {Word(kL2, 8).substr(0, 3), Word(kL2, 8).substr(3)},
       SocketStatus::kTimeout,
       0b0001,
       true},
      {"press and release in one read count once",
       8,
       {Word(kL3, 8) + Word(0, 8)},
       SocketStatus::kTimeout,
       0b0010,
       true},
      {"4-byte words of a 32-bit daemon",
       4,
       {Word(kL4, 4) + Word(0, 4) + Word(kL2, 4)},
       SocketStatus::kTimeout,
       0b0101,
       true},
      {"half an 8-byte word waits for its rest",
       8,
       {Word(kL4, 4)},
       SocketStatus::kTimeout,
       0,
       true},
      {"a 4-byte daemon's second word is no high half",
       4,
       {Word(0, 4) + Word(kL2, 4)},
       SocketStatus::kTimeout,
       0b0001,
       true},
      {"peer closes mid-word", 8, {Word(kL2, 8).substr(0, 5)}, SocketStatus::kClosed, 0, false},
      {"a whole word before the close still counts",
       8,
       {Word(kL3, 8), Word(0, 8).substr(0, 2)},
       SocketStatus::kClosed,
       0b0010,
       false},
  };
  for (const KeyReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Backend daemon(c.wordBytes);
    ASSERT_EQ(daemon.backend->Start(), kLcdSuccess);
    daemon.peer->reads.assign(c.chunks.begin(), c.chunks.end());
    daemon.peer->afterReads = c.afterReads;
    // The buttons are read first because that read is what meets the close; only then does the
    // connection state show it.
    EXPECT_EQ(daemon.Buttons(), c.buttons);
    EXPECT_EQ(daemon.Connected(), c.staysConnected);
  }
}

TEST(G15DaemonBackendKeys, AFloodingPeerIsReadInBoundedSlicesAndKeepsItsConnection) {
  Backend daemon;
  ASSERT_EQ(daemon.backend->Start(), kLcdSuccess);
  daemon.peer->floods = true;
  for (int pass = 1; pass <= 3; ++pass) {
    daemon.Buttons();
    // The bound grows with the pass, so a single pass that reads too much fails at once, while the
    // connection must outlast all three.
    EXPECT_LE(daemon.peer->floodBytesTaken, pass * G15DaemonBackend::kMostKeyBytesPerRead);
  }
  EXPECT_TRUE(daemon.Connected());
}

// All three calls fall within one second, so only the first may connect; the others fail without
// touching the socket.
TEST(G15DaemonBackendConnection, AListenerThatNeverGreetsIsTriedAtMostOnceASecond) {
  Backend daemon;
  daemon.peer->greets = false;
  EXPECT_EQ(daemon.backend->Start(), kLcdServerUnavailable);
  EXPECT_EQ(daemon.backend->Start(), kLcdServerUnavailable);
  EXPECT_EQ(daemon.backend->OpenScreen("qvo"), 1167u);
  EXPECT_EQ(daemon.peer->connections, 1);
  EXPECT_TRUE(daemon.peer->sent.empty());
}

TEST(G15DaemonBackendConnection, ALostDaemonIsNotAskedAgainWithinTheSecond) {
  Backend daemon;
  ASSERT_EQ(daemon.backend->Start(), kLcdSuccess);
  daemon.peer->afterReads = SocketStatus::kClosed;
  // This read discovers the close. The frame that follows must fail on its own rather than
  // reconnect straight away.
  daemon.Buttons();
  EXPECT_EQ(daemon.backend->ShowFrame(LcdBitmap{}), 1167u);
  EXPECT_EQ(daemon.peer->connections, 1);
}

TEST(G15DaemonBackendConnection, ATrustedDaemonGetsTheScreenRequestAndFrames) {
  Backend daemon;
  ASSERT_EQ(daemon.backend->Start(), kLcdSuccess);
  LcdBitmap bitmap;
  bitmap.pixels[1] = 200;
  ASSERT_EQ(daemon.backend->ShowFrame(bitmap), kLcdSuccess);
  // Four bytes of screen request, then one byte per pixel: pixel 0 is sent as 0 and pixel 1, with
  // its 200, as 1. The s suffix below keeps the zero byte in the expected string.
  ASSERT_EQ(daemon.peer->sent.size(), 4 + kLcdPixelCount);
  EXPECT_EQ(daemon.peer->sent.substr(0, 6), "GBUF\0\1"s);
  EXPECT_TRUE(daemon.told.empty());
}

TEST(G15DaemonBackendConnection, AStrangersListenerGetsNothingAndTheUserIsToldOnce) {
  Backend daemon;
  // The connection itself succeeds and only the owner check fails, so the empty sent string shows
  // that the check comes before the first byte.
  daemon.peer->owner = {false, "127.0.0.1:15550 is held by user 4242"};
  EXPECT_EQ(daemon.backend->Start(), kLcdServerUnavailable);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // past the reconnect gate
  EXPECT_EQ(daemon.backend->OpenScreen("qvo"), 1167u);
  // The second attempt really happened, so the single message is due to the backend holding back
  // the repeat and not to a skipped check.
  EXPECT_EQ(daemon.peer->connections, 2);
  EXPECT_TRUE(daemon.peer->sent.empty());
  ASSERT_EQ(daemon.told.size(), 1u);
  EXPECT_NE(daemon.told[0].find("user 4242"), std::string::npos);
}

// The daemon answers out of band; what the backend asks comes from its front watch.
TEST(G15DaemonBackendFront, AsksWhetherItIsInFrontAndTakesTheFrontBackOnce) {
  Backend daemon;
  ASSERT_EQ(daemon.backend->Start(), kLcdSuccess);
  daemon.Buttons();
  EXPECT_EQ(daemon.peer->urgentSent, "v");
  // The answer is taken on the next button read, which is why one read sends "v" and a later one
  // reacts with "p".
  daemon.peer->urgentAnswers.push_back('0');
  daemon.Buttons();
  EXPECT_EQ(daemon.peer->urgentSent, "vp") << "a screen registered after it took the front";
  EXPECT_TRUE(daemon.Connected());
  EXPECT_EQ(daemon.peer->sent, "GBUF") << "no command in band, where the daemon takes frames";
}

}  // namespace
}  // namespace qvo
