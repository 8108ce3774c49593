/*
 * Drives the hidraw backend with a fake keyboard node and a clock that the tests move by hand. The
 * fixture owns the Keyboard state, the time and the list of user messages; the backend reaches
 * them through the callbacks in its settings. Tests set errors or queue input, call the backend,
 * then look at the reports written, the opens counted and the messages told. The main subjects are
 * which failures close the node, when it is looked for again and when the user hears of it.
 */
#include "lcd/backends/hidraw_backend.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lcd/lcd_sdk.hpp"

namespace qvo {
namespace {

// Linux errno values of ENODEV and EIO, the failures after which the backend gives up its node.
constexpr int kNoDevice = 19;
constexpr int kIo = 5;

// The keyboard as the backend sees it through its node, shared by every node it opens.
struct Keyboard {
  // An openError is returned before this is looked at, so a refusal can be tested whatever its
  // value.
  bool present = true;
  std::optional<Error> openError;
  int opens = 0;
  // Zero means success here and in readError; anything else is returned until the test clears it.
  int writeError = 0;
  std::vector<std::vector<uint8_t>> written;
  std::deque<std::vector<uint8_t>> inputs;
  int reads = 0;
  int readError = 0;
};

// Keeps a reference to the fixture's state, so a reopened node goes on with the same counters and
// queued input.
class FakeNode final : public HidrawLcdNode {
 public:
  explicit FakeNode(Keyboard& keyboard) : keyboard_(keyboard) {}
  LcdKeyboardModel Model() const override { return LcdKeyboardModel::kG15; }
  const std::string& Path() const override { return path_; }
  Status Write(std::span<const uint8_t> report) override {
    // A failed write leaves no record, so the list holds only reports that reached the keyboard.
    if (keyboard_.writeError) return Error{keyboard_.writeError, "write failed"};
    keyboard_.written.emplace_back(report.begin(), report.end());
    return {};
  }
  Result<size_t> ReadInput(std::span<uint8_t> into) override {
    ++keyboard_.reads;
    if (keyboard_.readError) return Error{keyboard_.readError, "read failed"};
    // An empty queue is a successful read of zero bytes, not an error.
    if (keyboard_.inputs.empty()) return size_t{0};
    const std::vector<uint8_t> input = keyboard_.inputs.front();
    keyboard_.inputs.pop_front();
    std::copy(input.begin(), input.end(), into.begin());
    return input.size();
  }

 private:
  Keyboard& keyboard_;
  std::string path_ = "/dev/hidraw3";
};

class HidrawBackendTest : public ::testing::Test {
 protected:
  HidrawBackend MakeBackend() {
    HidrawSettings settings;
    settings.now = [this] { return now_; };
    settings.tellUser = [this](const std::string& message) { told_.push_back(message); };
    settings.open = [this]() -> Result<std::unique_ptr<HidrawLcdNode>> {
      // Counted before the outcome is known, so failed attempts to open show up in the retry
      // checks too.
      ++keyboard_.opens;
      if (keyboard_.openError) return *keyboard_.openError;
      if (!keyboard_.present) return Error{2, "no LCD keyboard found"};
      return std::unique_ptr<HidrawLcdNode>(std::make_unique<FakeNode>(keyboard_));
    };
    return HidrawBackend(std::move(settings));
  }
  static LcdBitmap Frame(uint8_t firstPixel) {
    LcdBitmap bitmap;
    bitmap.format = kLcdBitmapFormat160x43x1;
    bitmap.pixels[0] = firstPixel;
    return bitmap;
  }

  int64_t now_ = 1000;
  Keyboard keyboard_;
  std::vector<std::string> told_;
};

TEST_F(HidrawBackendTest, WritesOnlyChangedFrames) {
  HidrawBackend backend = MakeBackend();
  ASSERT_EQ(backend.Start(), kLcdSuccess);
  ASSERT_EQ(backend.OpenScreen("x"), kLcdSuccess);
  EXPECT_EQ(backend.ShowFrame(Frame(255)), kLcdSuccess);
  EXPECT_EQ(backend.ShowFrame(Frame(255)), kLcdSuccess);
  EXPECT_EQ(backend.ShowFrame(Frame(0)), kLcdSuccess);
  // Three frames, two writes: the repeat is skipped. Byte 32 is the first one after the header and
  // holds pixel 0 in its lowest bit.
  ASSERT_EQ(keyboard_.written.size(), 2u);
  EXPECT_EQ(keyboard_.written[0].size(), 992u);
  EXPECT_EQ(keyboard_.written[0][32], 1);
  EXPECT_EQ(keyboard_.written[1][32], 0);
}

// Gone (ENODEV on a write, EIO on a read): closed, looked for a second later, not before, and
// the unchanged frame is written again once it is back.
TEST_F(HidrawBackendTest, LooksAgainEverySecondAndRewritesAfterReconnection) {
  for (const bool failOnRead : {false, true}) {
    // Each round starts with a new keyboard, but the clock and the messages carry over, so the
    // list must stay empty through both.
    keyboard_ = Keyboard{};
    HidrawBackend backend = MakeBackend();
    ASSERT_EQ(backend.Start(), kLcdSuccess);
    backend.ShowFrame(Frame(255));
    keyboard_.present = false;
    (failOnRead ? keyboard_.readError : keyboard_.writeError) = failOnRead ? kIo : kNoDevice;
    uint32_t buttons = 0;
    if (failOnRead) {
      // The failed read alone must close the node; the frame after it only confirms the loss.
      backend.ReadButtons(buttons);
      EXPECT_EQ(backend.ShowFrame(Frame(255)), kLcdNotConnected);
    } else {
      // This has to differ from the frame already shown. An unchanged one would be skipped and
      // never reach the failing write.
      EXPECT_EQ(backend.ShowFrame(Frame(0)), kLcdNotConnected);
    }
    // From here only the missing keyboard keeps the backend disconnected.
    keyboard_.readError = keyboard_.writeError = 0;
    const int opensWhileGone = keyboard_.opens;
    // Nine passes of 100 ms make 900 ms, less than the retry interval, so at most one open fits
    // in.
    for (int pass = 0; pass < 9; ++pass) {
      now_ += 100;
      EXPECT_EQ(backend.ShowFrame(Frame(255)), kLcdNotConnected);
    }
    EXPECT_LE(keyboard_.opens - opensWhileGone, 1) << "looked more than once a second";
    keyboard_.present = true;
    now_ += 1000;
    const size_t before = keyboard_.written.size();
    // The same frame as before the loss. It must be written all the same, so the memory of the
    // last frame may not outlive the node.
    EXPECT_EQ(backend.ShowFrame(Frame(255)), kLcdSuccess);
    EXPECT_EQ(keyboard_.written.size(), before + 1) << "failOnRead " << failOnRead;
    EXPECT_TRUE(told_.empty());
  }
}

// Any other failure keeps the node, and the frame is tried again.
TEST_F(HidrawBackendTest, OtherWriteFailureKeepsTheNodeAndRetries) {
  HidrawBackend backend = MakeBackend();
  ASSERT_EQ(backend.Start(), kLcdSuccess);
  keyboard_.writeError = 110;  // ETIMEDOUT
  // The failed frame must not be remembered as shown, or the identical one below would be skipped.
  // One open in total shows that the node was kept.
  EXPECT_NE(backend.ShowFrame(Frame(255)), kLcdSuccess);
  keyboard_.writeError = 0;
  EXPECT_EQ(backend.ShowFrame(Frame(255)), kLcdSuccess);
  EXPECT_EQ(keyboard_.written.size(), 1u);
  EXPECT_EQ(keyboard_.opens, 1);
}

TEST_F(HidrawBackendTest, PermissionIsToldOnceWithTheFix) {
  keyboard_.openError = Error{13, "cannot open /dev/hidraw3: Permission denied"};
  HidrawBackend backend = MakeBackend();
  for (int pass = 0; pass < 5; ++pass) {
    EXPECT_EQ(backend.Start(), kLcdServerUnavailable);
    // Moves past the retry interval, so the limit on looking again is not what keeps the later
    // passes quiet.
    now_ += 1000;
  }
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_NE(told_[0].find("/dev/hidraw3: Permission denied"), std::string::npos);
  EXPECT_NE(told_[0].find("70-qvo-lcd-hidraw.rules"), std::string::npos);
  EXPECT_NE(told_[0].find("udevadm trigger"), std::string::npos);
  keyboard_.openError.reset();
  EXPECT_EQ(backend.Start(), kLcdSuccess);
  EXPECT_EQ(told_.size(), 2u);  // and that it shows pages again
}

// A replugged keyboard's node is root's until udev applies the rule: the first refusal after
// a loss is not told, a lasting one is.
TEST_F(HidrawBackendTest, RefusalRightAfterAReplugIsToldOnlyWhenItLasts) {
  HidrawBackend backend = MakeBackend();
  ASSERT_EQ(backend.Start(), kLcdSuccess);
  keyboard_.writeError = kNoDevice;
  EXPECT_EQ(backend.ShowFrame(Frame(255)), kLcdNotConnected);
  keyboard_.writeError = 0;
  keyboard_.present = false;
  now_ += 1000;
  EXPECT_EQ(backend.ShowFrame(Frame(255)), kLcdNotConnected);
  keyboard_.openError = Error{13, "cannot open /dev/hidraw4: Permission denied"};
  now_ += 1000;
  EXPECT_EQ(backend.ShowFrame(Frame(255)), kLcdNotConnected);
  EXPECT_TRUE(told_.empty());
  now_ += 1000;
  EXPECT_EQ(backend.ShowFrame(Frame(255)), kLcdNotConnected);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_NE(told_[0].find("udevadm trigger"), std::string::npos);
}

// A missing keyboard still makes Start fail, but unlike a refused one it gives the user no
// message.
TEST_F(HidrawBackendTest, NoKeyboardIsNoNews) {
  keyboard_.present = false;
  HidrawBackend backend = MakeBackend();
  EXPECT_EQ(backend.Start(), kLcdServerUnavailable);
  EXPECT_TRUE(told_.empty());
}

// One read a pass; a key report sets the held buttons, other reports leave them.
TEST_F(HidrawBackendTest, KeysOneReportAPass) {
  HidrawBackend backend = MakeBackend();
  ASSERT_EQ(backend.Start(), kLcdSuccess);
  // The first report holds button 2, the second is no key report and the third releases
  // everything. The fourth pass finds no input and keeps the last state.
  keyboard_.inputs = {{2, 0, 0, 0x80, 0, 0, 0, 0, 0}, {1, 2, 3}, {2, 0, 0, 0, 0, 0, 0, 0, 0}};
  const uint32_t expected[] = {2, 2, 0, 0};
  for (const uint32_t want : expected) {
    uint32_t buttons = 99;
    const int readsBefore = keyboard_.reads;
    EXPECT_EQ(backend.ReadButtons(buttons), kLcdSuccess);
    EXPECT_EQ(buttons, want);
    // Exactly one read, even while more reports wait, so each state lasts for at least one pass.
    EXPECT_EQ(keyboard_.reads - readsBefore, 1);
  }
}

}  // namespace
}  // namespace qvo
