/*
 * Puts LcdSdkFront between a caller and a fake backend that logs calls and gives preset answers.
 * The calls build on each other: init, then connect, which yields a connection, then open, which
 * turns that into a device handle for the update, foreground and button calls. The front checks
 * its own state and the arguments first and answers 1062, 1247 or 87 without involving the
 * backend; what it does pass on comes back with the backend's result. The log tells the two apart,
 * and connect and disconnect add no entries of their own to it.
 */
#include "lcd/lcd_sdk_front.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_backend.hpp"

namespace qvo {
namespace {

using Names = std::vector<std::string>;
using test::FakeBackend;

class LcdSdkFrontTest : public ::testing::Test {
 protected:
  // Gives the frame an accepted format, so an update that is refused is refused for the reason
  // under test.
  LcdSdkFrontTest() { frame.format = kLcdBitmapFormat160x43x1; }

  // Init, connect and open; returns the device handle.
  int32_t OpenDevice() {
    // EXPECT is used because ASSERT can only stand in a function that returns void.
    EXPECT_EQ(sdk.lgLcdInit(), 0u);
    connect.appFriendlyName = "Test Applet";
    EXPECT_EQ(sdk.lgLcdConnectA(&connect), 0u);
    // Connect wrote the connection into its context; open needs it there and writes the device
    // into its own.
    open.connection = connect.connection;
    EXPECT_EQ(sdk.lgLcdOpen(&open), 0u);
    return open.device;
  }

  FakeBackend backend;
  LcdSdkFront sdk{backend};
  lgLcdConnectContextA connect;
  lgLcdOpenContext open;
  LcdBitmap frame;
  uint32_t word = 0;
};

TEST_F(LcdSdkFrontTest, ASecondInitAnswers1247WithoutStartingTheBackendAgain) {
  EXPECT_EQ(sdk.lgLcdInit(), 0u);
  EXPECT_EQ(sdk.lgLcdInit(), 1247u);
  EXPECT_EQ(backend.calls, (Names{"start"}));
  // De-init makes a new init possible.
  EXPECT_EQ(sdk.lgLcdDeInit(), 0u);
  EXPECT_EQ(sdk.lgLcdInit(), 0u);
}

TEST_F(LcdSdkFrontTest, WhileNotInitialisedEveryCallButDeInitAnswers1062AndReachesNoBackend) {
  connect.appFriendlyName = "Test Applet";
  // 1 is not a handle that was given out, so the 1062 expected below also shows that
  // initialisation is checked before handles, which would answer 87.
  open.connection = 1;
  const std::vector<std::pair<const char*, std::function<uint32_t()>>> calls = {
      {"connect", [&] { return sdk.lgLcdConnectA(&connect); }},
      {"disconnect", [&] { return sdk.lgLcdDisconnect(1); }},
      {"open", [&] { return sdk.lgLcdOpen(&open); }},
      {"close", [&] { return sdk.lgLcdClose(1); }},
      {"update", [&] { return sdk.lgLcdUpdateBitmap(1, &frame); }},
      {"foreground", [&] { return sdk.lgLcdSetAsLCDForegroundApp(1, 1); }},
      {"buttons", [&] { return sdk.lgLcdReadSoftButtons(1, &word); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), 1062u) << name;
  // De-init without an init succeeds, but must not stop a backend that was never started.
  EXPECT_EQ(sdk.lgLcdDeInit(), 0u);
  EXPECT_TRUE(backend.calls.empty());
  EXPECT_EQ(connect.connection, 0);
  EXPECT_EQ(open.device, 0);
}

TEST_F(LcdSdkFrontTest, ABackendThatIsNotThereGives1722AndLeavesTheSdkUninitialised) {
  backend.startResult = 1722;
  EXPECT_EQ(sdk.lgLcdInit(), 1722u);
  connect.appFriendlyName = "Test Applet";
  EXPECT_EQ(sdk.lgLcdConnectA(&connect), 1062u);
  // Not found means not initialised, so the next init looks again.
  EXPECT_EQ(sdk.lgLcdInit(), 1722u);
  // One start for each init; the connect between them was turned away before the backend.
  EXPECT_EQ(backend.calls, (Names{"start", "start"}));
}

TEST_F(LcdSdkFrontTest, HandlesItDidNotGiveOutAnswer87AndReachNoBackend) {
  const int32_t device = OpenDevice();
  ASSERT_NE(device, 0);
  const int32_t wrong = device + 1;
  // Drops the start and open made by OpenDevice, so the log must stay empty through all the
  // refusals.
  backend.calls.clear();

  for (const int32_t bad : {wrong, 0}) {
    EXPECT_EQ(sdk.lgLcdUpdateBitmap(bad, &frame), 87u);
    EXPECT_EQ(sdk.lgLcdSetAsLCDForegroundApp(bad, 1), 87u);
    EXPECT_EQ(sdk.lgLcdReadSoftButtons(bad, &word), 87u);
    EXPECT_EQ(sdk.lgLcdClose(bad), 87u);
  }
  EXPECT_EQ(sdk.lgLcdDisconnect(connect.connection + 100), 87u);
  EXPECT_EQ(sdk.lgLcdDisconnect(0), 87u);
  lgLcdOpenContext strange;
  strange.connection = connect.connection + 100;
  EXPECT_EQ(sdk.lgLcdOpen(&strange), 87u);
  // The connection is right from here on, so the index alone causes the refusal.
  strange.connection = connect.connection;
  strange.index = 1;
  EXPECT_EQ(sdk.lgLcdOpen(&strange), 87u);
  EXPECT_TRUE(backend.calls.empty());

  // The right handle still works.
  EXPECT_EQ(sdk.lgLcdUpdateBitmap(device, &frame), 0u);
}

TEST_F(LcdSdkFrontTest, AFailedButtonReadLeavesTheCallersWordAlone) {
  const int32_t device = OpenDevice();
  // The backend has a word ready while it reports failure, so the 0 below shows that the word is
  // not copied unless the read succeeds.
  backend.buttonWord = 2;
  backend.buttonsResult = 1167;
  word = 0;
  EXPECT_EQ(sdk.lgLcdReadSoftButtons(device, &word), 1167u);
  EXPECT_EQ(word, 0u);
  backend.buttonsResult = 0;
  EXPECT_EQ(sdk.lgLcdReadSoftButtons(device, &word), 0u);
  EXPECT_EQ(word, 2u);
}

TEST_F(LcdSdkFrontTest, ABitmapOfAnotherFormatAnswers87) {
  const int32_t device = OpenDevice();
  frame.format = 2;
  EXPECT_EQ(sdk.lgLcdUpdateBitmap(device, &frame), 87u);
  // A null bitmap gets the same answer and is not dereferenced.
  EXPECT_EQ(sdk.lgLcdUpdateBitmap(device, nullptr), 87u);
  EXPECT_EQ(backend.calls, (Names{"start", "open"}));
}

TEST_F(LcdSdkFrontTest, DeInitClosesAnOpenScreenAndForgetsItsHandles) {
  const int32_t device = OpenDevice();
  EXPECT_EQ(backend.openedAs, "Test Applet");

  EXPECT_EQ(sdk.lgLcdDeInit(), 0u);

  // The screen is closed before the backend is stopped.
  EXPECT_EQ(backend.calls, (Names{"start", "open", "close", "stop"}));
  ASSERT_EQ(sdk.lgLcdInit(), 0u);
  // After the new init the answer can no longer be 1062; 87 means the old handle itself is
  // unknown.
  EXPECT_EQ(sdk.lgLcdUpdateBitmap(device, &frame), 87u);
}

TEST_F(LcdSdkFrontTest, CloseAndDisconnectCloseTheScreenOnceAndTheirHandlesAnswer87After) {
  const int32_t device = OpenDevice();
  EXPECT_EQ(sdk.lgLcdClose(device), 0u);
  EXPECT_EQ(sdk.lgLcdUpdateBitmap(device, &frame), 87u);
  EXPECT_EQ(sdk.lgLcdClose(device), 87u);
  // The screen is already closed, so this succeeds without a second close in the log.
  EXPECT_EQ(sdk.lgLcdDisconnect(connect.connection), 0u);
  EXPECT_EQ(sdk.lgLcdDisconnect(connect.connection), 87u);
  // The context still holds the old connection number, which disconnect made invalid.
  EXPECT_EQ(sdk.lgLcdOpen(&open), 87u) << "a closed connection opens no screen";
  EXPECT_EQ(sdk.lgLcdDeInit(), 0u);
  EXPECT_EQ(backend.calls, (Names{"start", "open", "close", "stop"}));
}

TEST_F(LcdSdkFrontTest, BackendResultsArePassedThroughUnchanged) {
  const int32_t device = OpenDevice();
  backend.showResult = 29;
  backend.frontResult = 1062;
  backend.buttonsResult = 0;
  backend.buttonWord = 5;
  // An arbitrary value to recognise the frame by: it must reach the backend even though showing it
  // fails with 29.
  frame.pixels[0] = 77;

  EXPECT_EQ(sdk.lgLcdUpdateBitmap(device, &frame), 29u);
  EXPECT_EQ(backend.shownPixel, 77);
  EXPECT_EQ(sdk.lgLcdSetAsLCDForegroundApp(device, 1), 1062u);
  EXPECT_EQ(sdk.lgLcdReadSoftButtons(device, &word), 0u);
  EXPECT_EQ(word, 5u);
  backend.buttonsResult = 1167;
  EXPECT_EQ(sdk.lgLcdReadSoftButtons(device, &word), 1167u);
}

TEST_F(LcdSdkFrontTest, AFailedOpenScreenIsPassedBackAndHandsOutNoDevice) {
  ASSERT_EQ(sdk.lgLcdInit(), 0u);
  connect.appFriendlyName = "Test Applet";
  ASSERT_EQ(sdk.lgLcdConnectA(&connect), 0u);
  backend.openResult = 1722;
  open.connection = connect.connection;

  EXPECT_EQ(sdk.lgLcdOpen(&open), 1722u);

  EXPECT_EQ(open.device, 0);
  EXPECT_EQ(sdk.lgLcdDeInit(), 0u);
  // De-init closes only a screen that was opened, so stop follows the failed open directly.
  EXPECT_EQ(backend.calls, (Names{"start", "open", "stop"})) << "nothing to close";
}

}  // namespace
}  // namespace qvo
