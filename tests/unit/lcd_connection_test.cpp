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

class LcdConnectionTest : public ::testing::Test {
 protected:
  // A fresh page whose pixel (mark, 0) is white, so that the frame sent can be traced to it.
  CanvasHandle Page(int mark) {
    const CanvasHandle page = canvases.CreateCanvas(160, 43, 8);
    canvases.Find(page)->At(mark, 0) = 255;
    return page;
  }
  // Connects with a first page and forgets the calls that made it.
  void Connect() {
    ASSERT_TRUE(lcd.RefreshLcd(Page(0)).done);
    sdk.Forget();
  }
  // The LCD byte at (mark, 0) of the frame sent last: 0 when the page with that mark was sent.
  int SentMark(int mark) const {
    return sdk.LastBitmap()->pixels[static_cast<size_t>(mark)];
  }

  RecordingSdk sdk;
  CanvasStore canvases;
  LcdConnection lcd{sdk, canvases, "Quorvane G15 Applet V0.27 by Tovrik"};
};

TEST_F(LcdConnectionTest, FirstCallConnectsShowsThePageAndAsksForTheForeground) {
  EXPECT_TRUE(lcd.RefreshLcd(Page(3)).done);

  EXPECT_EQ(sdk.CallNames(), kConnectAndShow);
  const test::SdkCall& connect = sdk.Only("connect");
  EXPECT_EQ(connect.appName, "Quorvane G15 Applet V0.27 by Tovrik");
  EXPECT_EQ(connect.isPersistent, 0);
  EXPECT_EQ(connect.isAutostartable, 1);
  EXPECT_TRUE(connect.callbacksNull);
  const test::SdkCall& open = sdk.Only("open");
  EXPECT_EQ(open.index, 0);
  EXPECT_TRUE(open.callbacksNull);
  EXPECT_EQ(open.connection, sdk.LastConnection());
  const int32_t handedOut = sdk.LastDevice();
  EXPECT_EQ(sdk.Only("update").priority, 255u);
  EXPECT_EQ(sdk.Only("update").device, handedOut);
  EXPECT_EQ(sdk.Only("foreground").foreground, 1);
  EXPECT_EQ(sdk.Only("foreground").device, handedOut);
  EXPECT_EQ(sdk.Only("buttons").device, handedOut);
  EXPECT_EQ(lcd.State().lcdDevice, handedOut);
  EXPECT_EQ(lcd.State().lcdConnection, sdk.LastConnection());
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
    EXPECT_EQ(sdk.Only("update").priority, 255u);
    EXPECT_EQ(sdk.Only("update").device, sdk.LastDevice());
    EXPECT_EQ(SentMark(mark), 0);
    EXPECT_EQ(SentMark(mark - 1), 255);
  }
}

TEST_F(LcdConnectionTest, APageThatIsNoCanvasIsNotSentButTheButtonsAreRead) {
  Connect();
  const CanvasHandle freed = Page(1);
  canvases.FreeCanvas(freed);
  for (const CanvasHandle missing : {kNoCanvas, freed}) {
    sdk.Forget();
    EXPECT_FALSE(lcd.RefreshLcd(missing).done);
    EXPECT_EQ(sdk.CallNames(), (Names{"buttons"}));
  }
  EXPECT_NE(lcd.State().lcdDevice, 0) << "still connected";
}

TEST_F(LcdConnectionTest, WithoutAnLcdManagerEveryCallOnlyInitsAndReadsButtons) {
  sdk.MimicMissingManager();
  for (int call = 0; call < 3; ++call) {
    sdk.Forget();
    const LcdRefresh refresh = lcd.RefreshLcd(Page(call));
    EXPECT_FALSE(refresh.done);
    EXPECT_EQ(refresh.buttons, 0u);
    EXPECT_EQ(sdk.CallNames(), (Names{"init", "buttons"}));
    EXPECT_EQ(sdk.Only("init").result, 1722u);
    EXPECT_EQ(sdk.Only("buttons").result, 1062u);
  }
  EXPECT_EQ(lcd.State().lcdDevice, 0);
}

TEST_F(LcdConnectionTest, AFailedConnectIsUndoneInTheSameCallAndRetriedWhole) {
  sdk.AnswerOnce("connect", 1722);
  EXPECT_FALSE(lcd.RefreshLcd(Page(1)).done);
  EXPECT_EQ(sdk.CallNames(), (Names{"init", "connect", "deinit", "buttons"}));
  EXPECT_EQ(lcd.State().lcdDevice, 0);

  sdk.Forget();
  EXPECT_TRUE(lcd.RefreshLcd(Page(1)).done);
  EXPECT_EQ(sdk.CallNames(), kConnectAndShow);
}

TEST_F(LcdConnectionTest, AFailedOpenDisconnectsThenDeInitsAndIsRetriedWhole) {
  sdk.AnswerOnce("open", 1722);
  EXPECT_FALSE(lcd.RefreshLcd(Page(1)).done);
  EXPECT_EQ(sdk.CallNames(), (Names{"init", "connect", "open", "disconnect", "deinit", "buttons"}));
  EXPECT_EQ(sdk.Only("disconnect").connection, sdk.LastConnection());
  EXPECT_EQ(lcd.State().lcdDevice, 0);

  sdk.Forget();
  EXPECT_TRUE(lcd.RefreshLcd(Page(1)).done);
  EXPECT_EQ(sdk.CallNames(), kConnectAndShow);
}

TEST_F(LcdConnectionTest, AFailedFirstUpdateSkipsTheForegroundButStaysConnected) {
  sdk.AnswerOnce("update", 1062);
  EXPECT_TRUE(lcd.RefreshLcd(Page(1)).done);
  EXPECT_EQ(sdk.CallNames(), (Names{"init", "connect", "open", "update", "buttons"}));
  EXPECT_NE(lcd.State().lcdDevice, 0);

  // Later failures are ignored: no reconnection, and the foreground is never asked for.
  sdk.Answer("update", 1062);
  sdk.Forget();
  EXPECT_TRUE(lcd.RefreshLcd(Page(1)).done);
  EXPECT_TRUE(lcd.RefreshLcd(Page(1)).done);
  EXPECT_EQ(sdk.CallNames(), (Names{"update", "buttons", "update", "buttons"}));
}

TEST_F(LcdConnectionTest, AFirstPageThatIsNoCanvasConnectsWithoutUpdateOrForeground) {
  EXPECT_TRUE(lcd.RefreshLcd(kNoCanvas).done);
  EXPECT_EQ(sdk.CallNames(), (Names{"init", "connect", "open", "buttons"}));
  EXPECT_NE(lcd.State().lcdDevice, 0);
}

TEST_F(LcdConnectionTest, ShutDownClosesDisconnectsAndDeInitsInOrder) {
  Connect();
  const int32_t device = lcd.State().lcdDevice;
  const int32_t connection = lcd.State().lcdConnection;

  EXPECT_TRUE(lcd.ShutDownLcd().done);

  EXPECT_EQ(sdk.CallNames(), (Names{"close", "disconnect", "deinit", "buttons"}));
  EXPECT_EQ(sdk.Only("close").device, device);
  EXPECT_EQ(sdk.Only("disconnect").connection, connection);
  EXPECT_EQ(lcd.State().lcdDevice, 0);
}

TEST_F(LcdConnectionTest, AfterAShutDownTheNextPageConnectsAfreshAndAsksForTheForegroundAgain) {
  Connect();
  const int32_t firstDevice = lcd.State().lcdDevice;
  ASSERT_TRUE(lcd.ShutDownLcd().done);
  sdk.Forget();

  EXPECT_TRUE(lcd.RefreshLcd(Page(2)).done);

  EXPECT_EQ(sdk.CallNames(), kConnectAndShow);
  EXPECT_EQ(lcd.State().lcdDevice, sdk.LastDevice());
  EXPECT_NE(lcd.State().lcdDevice, firstDevice);
  EXPECT_EQ(SentMark(2), 0);
}

TEST_F(LcdConnectionTest, ShutDownWhileNotConnectedOnlyReadsTheButtons) {
  EXPECT_FALSE(lcd.ShutDownLcd().done);
  EXPECT_EQ(sdk.CallNames(), (Names{"buttons"}));
}

TEST_F(LcdConnectionTest, EachCallReportsTheButtonWordItReadAndZeroWhenNoneCouldBeRead) {
  sdk.PressButtons(2);
  sdk.PressButtons(0x0F);
  sdk.PressButtons(1);
  EXPECT_EQ(lcd.RefreshLcd(Page(1)).buttons, 2u);
  EXPECT_EQ(lcd.RefreshLcd(Page(1)).buttons, 0x0Fu);
  EXPECT_EQ(lcd.ShutDownLcd().buttons, 1u);
  EXPECT_EQ(lcd.RefreshLcd(Page(1)).buttons, 0u) << "nothing pressed";
  sdk.PressButtons(4);
  sdk.AnswerOnce("buttons", 1062);
  EXPECT_EQ(lcd.RefreshLcd(Page(1)).buttons, 0u) << "a failed read";
}

class LcdUpdateTest : public ::testing::Test {
 protected:
  RecordingSdk sdk;
  CanvasStore canvases;
  ConvertedPage converted;
};

TEST_F(LcdUpdateTest, ACanvasThatCannotBeConvertedGives87WithoutCallingTheSdk) {
  const CanvasHandle freed = canvases.CreateCanvas(160, 43, 8);
  canvases.FreeCanvas(freed);
  const CanvasHandle refused[] = {kNoCanvas, freed, canvases.CreateCanvas(161, 43, 8),
                                  canvases.CreateCanvas(160, 44, 8),
                                  canvases.CreateCanvas(160, 43, 24)};
  for (const CanvasHandle canvas : refused) {
    EXPECT_EQ(LcdUpdate(sdk, canvases, 0x71, canvas, 255, converted), 87u) << "canvas " << canvas;
  }
  EXPECT_TRUE(sdk.Calls().empty());
}

TEST_F(LcdUpdateTest, SendsTheConvertedCanvasWithDeviceAndPriorityUnchanged) {
  const CanvasHandle canvas = canvases.CreateCanvas(160, 43, 8);
  PageCanvas& page = *canvases.Find(canvas);
  page.At(0, 0) = 255;
  page.At(159, 42) = 127;

  EXPECT_EQ(LcdUpdate(sdk, canvases, 0x71, canvas, 128, converted), 0u);

  EXPECT_EQ(sdk.Only("update").device, 0x71);
  EXPECT_EQ(sdk.Only("update").priority, 128u);
  const LcdBitmap& sent = *sdk.LastBitmap();
  EXPECT_EQ(sent.format, 1u);
  EXPECT_EQ(sent.pixels.front(), 0);
  EXPECT_EQ(sent.pixels[1], 255);
  EXPECT_EQ(sent.pixels.back(), 128);
}

TEST_F(LcdUpdateTest, SdkErrorsComeBackUnchanged) {
  const CanvasHandle canvas = canvases.CreateCanvas(160, 43, 8);
  for (const uint32_t error : {1062u, 1722u, 87u, 29u}) {
    sdk.AnswerOnce("update", error);
    EXPECT_EQ(LcdUpdate(sdk, canvases, 0x71, canvas, 255, converted), error);
  }
}

// A page handed over is finished, so sending it again reuses its bytes; any other page is
// converted afresh, and a freed one is refused even though its bytes are still at hand.
TEST_F(LcdUpdateTest, APageIsConvertedOnceAndEveryOtherPageAfresh) {
  const auto page = [&](int litX) {
    const CanvasHandle canvas = canvases.CreateCanvas(160, 43, 8);
    canvases.Find(canvas)->At(litX, 0) = 255;
    return canvas;
  };
  const auto sentAt = [&](int x) { return sdk.LastBitmap()->pixels[static_cast<size_t>(x)]; };
  const CanvasHandle first = page(0);
  const CanvasHandle second = page(1);

  ASSERT_EQ(LcdUpdate(sdk, canvases, 0x71, first, 255, converted), 0u);
  EXPECT_EQ(sentAt(0), 0);
  canvases.Find(first)->At(2, 0) = 255;  // breaks the contract, to show no second conversion
  ASSERT_EQ(LcdUpdate(sdk, canvases, 0x71, first, 255, converted), 0u);
  EXPECT_EQ(sentAt(2), 255);

  ASSERT_EQ(LcdUpdate(sdk, canvases, 0x71, second, 255, converted), 0u);
  EXPECT_EQ(sentAt(0), 255);
  EXPECT_EQ(sentAt(1), 0);
  ASSERT_EQ(LcdUpdate(sdk, canvases, 0x71, first, 255, converted), 0u);
  EXPECT_EQ(sentAt(0), 0);
  EXPECT_EQ(sentAt(2), 0);

  canvases.FreeCanvas(first);
  const size_t calls = sdk.Calls().size();
  EXPECT_EQ(LcdUpdate(sdk, canvases, 0x71, first, 255, converted), 87u);
  EXPECT_EQ(sdk.Calls().size(), calls);
}

}  // namespace
}  // namespace qvo
