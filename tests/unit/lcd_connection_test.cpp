/*
 * Drives an LcdConnection against a recording SDK and checks which SDK functions it calls, in what
 * order and with which handles. RefreshLcd brings the connection up if there is none, sends the
 * frame and reads the buttons; ShutDownLcd takes the connection down and reads them too. A test
 * scripts failures with Answer or AnswerOnce before the call, then compares CallNames with the
 * expected list. Forget empties that list between steps, so it has to come before the call being
 * checked. The LcdUpdate tests at the end work on the SDK directly, without a connection.
 */
#include "lcd/lcd_connection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_sdk.hpp"

namespace qvo {
namespace {

using test::RecordingSdk;
using Names = std::vector<std::string>;

const Names kConnectAndShow = {"init", "connect", "open", "update", "foreground", "buttons"};

// A frame of a page whose pixel (mark, 0) is white (byte 0) and every other one black, so that
// the frame sent can be traced to it.
LcdBitmap Page(int mark) {
  LcdBitmap frame;
  frame.format = kLcdBitmapFormat160x43x1;
  frame.pixels.fill(255);
  frame.pixels[static_cast<size_t>(mark)] = 0;
  return frame;
}

// Frames that hold no page: nothing was converted into them, or the format is not the LCD's.
LcdBitmap NoPage(uint32_t format) {
  // The pixels are those of a real page, so only the format can cause the refusal.
  LcdBitmap frame = Page(1);
  frame.format = format;
  return frame;
}

class LcdConnectionTest : public ::testing::Test {
 protected:
  // Connects with a first page and forgets the calls that made it.
  void Connect() {
    ASSERT_TRUE(lcd.RefreshLcd(Page(0)).done);
    sdk.Forget();
  }
  // The LCD byte at (mark, 0) of the frame sent last: 0 when the page with that mark was sent.
  int SentMark(int mark) const { return sdk.LastBitmap()->pixels[static_cast<size_t>(mark)]; }

  // Declared before lcd, which is constructed with it: members are built in this order and
  // destroyed in reverse.
  RecordingSdk sdk;
  LcdConnection lcd{sdk, "Quorvane G15 Applet V0.27 by Tovrik"};
};

TEST_F(LcdConnectionTest, FirstCallConnectsShowsThePageAndAsksForTheForeground) {
  EXPECT_TRUE(lcd.RefreshLcd(Page(3)).done);

  EXPECT_EQ(sdk.CallNames(), kConnectAndShow);
  const test::SdkCall& connect = sdk.Only("connect");
  EXPECT_EQ(connect.appName, "Quorvane G15 Applet V0.27 by Tovrik");
  const test::SdkCall& open = sdk.Only("open");
  EXPECT_EQ(open.index, 0);
  EXPECT_EQ(open.connection, sdk.LastConnection());
  // The SDK chose this number when the device was opened; update, foreground and buttons must all
  // carry it.
  const int32_t handedOut = sdk.LastDevice();
  EXPECT_EQ(sdk.Only("update").device, handedOut);
  EXPECT_EQ(sdk.Only("foreground").foreground, 1);
  EXPECT_EQ(sdk.Only("foreground").device, handedOut);
  EXPECT_EQ(sdk.Only("buttons").device, handedOut);
  // Page(3) clears byte 3 alone. Byte 4 still being 255 rules out a frame that is simply all zero.
  EXPECT_EQ(SentMark(3), 0);
  EXPECT_EQ(SentMark(4), 255);
}

TEST_F(LcdConnectionTest, LaterCallsOnlyUpdateAndReadButtonsSendingThePageGiven) {
  Connect();
  for (const int mark : {5, 6, 7}) {
    SCOPED_TRACE(mark);
    sdk.Forget();
    EXPECT_TRUE(lcd.RefreshLcd(Page(mark)).done);
    EXPECT_EQ(sdk.CallNames(), (Names{"update", "buttons"}));
    EXPECT_EQ(sdk.Only("update").device, sdk.LastDevice());
    EXPECT_EQ(SentMark(mark), 0);
    // Shows that the previous page was not sent again: with mark 6, byte 5 must be back at 255,
    // while a repeated Page(5) would leave it at 0.
    EXPECT_EQ(SentMark(mark - 1), 255);
  }
}

TEST_F(LcdConnectionTest, AFrameThatHoldsNoPageIsNotSentButTheButtonsAreRead) {
  Connect();
  for (const uint32_t format : {0u, 2u}) {
    sdk.Forget();
    // Once connected, done tells whether a frame was handed to the SDK, not whether the connection
    // stands, so it is false here.
    EXPECT_FALSE(lcd.RefreshLcd(NoPage(format)).done);
    EXPECT_EQ(sdk.CallNames(), (Names{"buttons"}));
  }
  EXPECT_TRUE(lcd.ShutDownLcd().done) << "still connected";
}

TEST_F(LcdConnectionTest, WithoutAnLcdManagerEveryCallOnlyInitsAndReadsButtons) {
  sdk.MimicMissingManager();
  for (int call = 0; call < 3; ++call) {
    sdk.Forget();
    const LcdRefresh refresh = lcd.RefreshLcd(Page(call));
    EXPECT_FALSE(refresh.done);
    EXPECT_EQ(refresh.buttons, 0u);
    // The button read is attempted even though init failed and no device is open; its own failure
    // then gives a button word of 0.
    EXPECT_EQ(sdk.CallNames(), (Names{"init", "buttons"}));
    EXPECT_EQ(sdk.Only("init").result, 1722u);
    EXPECT_EQ(sdk.Only("buttons").result, 1062u);
  }
  EXPECT_FALSE(lcd.ShutDownLcd().done) << "never connected";
}

TEST_F(LcdConnectionTest, AFailedConnectIsUndoneInTheSameCallAndRetriedWhole) {
  sdk.AnswerOnce("connect", 1722);
  EXPECT_FALSE(lcd.RefreshLcd(Page(1)).done);
  // Only init had succeeded, so only init is undone. The next call starts again from init, which
  // is why it may not be left in place.
  EXPECT_EQ(sdk.CallNames(), (Names{"init", "connect", "deinit", "buttons"}));

  sdk.Forget();
  EXPECT_TRUE(lcd.RefreshLcd(Page(1)).done);
  EXPECT_EQ(sdk.CallNames(), kConnectAndShow);
}

TEST_F(LcdConnectionTest, AFailedOpenDisconnectsThenDeInitsAndIsRetriedWhole) {
  sdk.AnswerOnce("open", 1722);
  EXPECT_FALSE(lcd.RefreshLcd(Page(1)).done);
  // Connect had succeeded as well this time, so it is undone too, newest step first.
  EXPECT_EQ(sdk.CallNames(), (Names{"init", "connect", "open", "disconnect", "deinit", "buttons"}));
  EXPECT_EQ(sdk.Only("disconnect").connection, sdk.LastConnection());

  sdk.Forget();
  EXPECT_TRUE(lcd.RefreshLcd(Page(1)).done);
  EXPECT_EQ(sdk.CallNames(), kConnectAndShow);
}

TEST_F(LcdConnectionTest, AFailedFirstUpdateSkipsTheForegroundButStaysConnected) {
  sdk.AnswerOnce("update", 1062);
  // done is true because the connection was made; the result of the update does not count.
  EXPECT_TRUE(lcd.RefreshLcd(Page(1)).done);
  EXPECT_EQ(sdk.CallNames(), (Names{"init", "connect", "open", "update", "buttons"}));

  // Later failures are ignored: no reconnection, and the foreground is never asked for.
  sdk.Answer("update", 1062);
  sdk.Forget();
  EXPECT_TRUE(lcd.RefreshLcd(Page(1)).done);
  EXPECT_TRUE(lcd.RefreshLcd(Page(1)).done);
  EXPECT_EQ(sdk.CallNames(), (Names{"update", "buttons", "update", "buttons"}));
}

TEST_F(LcdConnectionTest, AFirstFrameThatHoldsNoPageConnectsWithoutUpdateOrForeground) {
  // The same kind of frame gives false on a standing connection; here the call counts as done
  // because it connected.
  EXPECT_TRUE(lcd.RefreshLcd(NoPage(0)).done);
  EXPECT_EQ(sdk.CallNames(), (Names{"init", "connect", "open", "buttons"}));
  EXPECT_TRUE(lcd.ShutDownLcd().done) << "connected";
}

TEST_F(LcdConnectionTest, ShutDownClosesDisconnectsAndDeInitsInOrder) {
  Connect();
  EXPECT_TRUE(lcd.ShutDownLcd().done);

  // This is the reverse of the set-up order, init, connect, open. The button read still follows,
  // after the device has been closed.
  EXPECT_EQ(sdk.CallNames(), (Names{"close", "disconnect", "deinit", "buttons"}));
  EXPECT_EQ(sdk.Only("close").device, sdk.LastDevice());
  EXPECT_EQ(sdk.Only("disconnect").connection, sdk.LastConnection());
  EXPECT_FALSE(lcd.ShutDownLcd().done) << "closed once";
}

TEST_F(LcdConnectionTest, AfterAShutDownTheNextPageConnectsAfreshAndAsksForTheForegroundAgain) {
  Connect();
  const int32_t firstDevice = sdk.LastDevice();
  ASSERT_TRUE(lcd.ShutDownLcd().done);
  sdk.Forget();

  EXPECT_TRUE(lcd.RefreshLcd(Page(2)).done);

  EXPECT_EQ(sdk.CallNames(), kConnectAndShow);
  EXPECT_EQ(sdk.Only("update").device, sdk.LastDevice());
  // A different device number shows that the screen was really opened again and the old handle was
  // not kept.
  EXPECT_NE(sdk.LastDevice(), firstDevice);
  EXPECT_EQ(SentMark(2), 0);
}

TEST_F(LcdConnectionTest, ShutDownWhileNotConnectedOnlyReadsTheButtons) {
  EXPECT_FALSE(lcd.ShutDownLcd().done);
  EXPECT_EQ(sdk.CallNames(), (Names{"buttons"}));
}

TEST_F(LcdConnectionTest, EachCallReportsTheButtonWordItReadAndZeroWhenNoneCouldBeRead) {
  // The words queue up and each read takes one: 2 and 0x0F go to the two refreshes, 1 to the
  // shutdown, and the fourth read finds the queue empty.
  sdk.PressButtons(2);
  sdk.PressButtons(0x0F);
  sdk.PressButtons(1);
  EXPECT_EQ(lcd.RefreshLcd(Page(1)).buttons, 2u);
  EXPECT_EQ(lcd.RefreshLcd(Page(1)).buttons, 0x0Fu);
  EXPECT_EQ(lcd.ShutDownLcd().buttons, 1u);
  EXPECT_EQ(lcd.RefreshLcd(Page(1)).buttons, 0u) << "nothing pressed";
  sdk.PressButtons(4);
  // A word is waiting, but the read fails, so 0 must be reported and not the 4.
  sdk.AnswerOnce("buttons", 1062);
  EXPECT_EQ(lcd.RefreshLcd(Page(1)).buttons, 0u) << "a failed read";
}

TEST(LcdUpdate, AFrameThatHoldsNoPageGives87WithoutCallingTheSdk) {
  RecordingSdk sdk;
  for (const uint32_t format : {0u, 2u, 0xFFFFFFFFu}) {
    EXPECT_EQ(LcdUpdate(sdk, 0x71, NoPage(format)), 87u) << "format " << format;
  }
  EXPECT_TRUE(sdk.Calls().empty());
}

TEST(LcdUpdate, SendsTheFrameToTheDeviceUnchanged) {
  RecordingSdk sdk;
  LcdBitmap frame = Page(0);
  // The frame now holds 0 first, 128 last and 255 between, so a cut-off copy or a value forced to
  // black or white would show.
  frame.pixels.back() = 128;

  EXPECT_EQ(LcdUpdate(sdk, 0x71, frame), 0u);

  EXPECT_EQ(sdk.Only("update").device, 0x71);
  const LcdBitmap& sent = *sdk.LastBitmap();
  EXPECT_EQ(sent.format, 1u);
  EXPECT_EQ(sent.pixels, frame.pixels);
}

TEST(LcdUpdate, SdkErrorsComeBackUnchanged) {
  RecordingSdk sdk;
  // 87 is in the list as the SDK's own answer; a caller cannot tell it from the 87 given for a
  // frame without a page.
  for (const uint32_t error : {1062u, 1722u, 87u, 29u}) {
    sdk.AnswerOnce("update", error);
    EXPECT_EQ(LcdUpdate(sdk, 0x71, Page(0)), error);
  }
}

}  // namespace
}  // namespace qvo
