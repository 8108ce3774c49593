// The applet as a user runs it: real processes, the fake client, frames from the file backend.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "tests/e2e/support/child_process.hpp"
#include "tests/e2e/support/frame_shown.hpp"
#include "tests/e2e/support/lcd_frames.hpp"
#include "tests/e2e/support/open_folder.hpp"

namespace qvo::e2e {
namespace {

using namespace std::chrono_literals;

class AppletTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeOpenFolder("e2e");
    ASSERT_FALSE(dir_.empty());
    framePath_ = dir_ + "/lcd.pgm";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::unique_ptr<ChildProcess> StartClient(std::vector<std::string> options) {
    options.insert(options.begin(), QVO_FAKE_CLIENT_PATH);
    auto client = std::make_unique<ChildProcess>(options);
    EXPECT_EQ(client->ReadLine(5s), "ready") << "the fake client did not start";
    return client;
  }

  std::unique_ptr<ChildProcess> StartApplet(std::vector<std::string> extra = {}) {
    std::vector<std::string> command{QVO_APPLET_PATH, "--lcd", "file:" + framePath_};
    command.insert(command.end(), extra.begin(), extra.end());
    return std::make_unique<ChildProcess>(command);
  }

  ::testing::AssertionResult ShowsWithin(const LcdFrame& expected,
                                         std::chrono::milliseconds timeout = 3s) {
    return e2e::ShowsWithin(framePath_, expected, timeout);
  }

  std::string dir_;
  std::string framePath_;
};

TEST_F(AppletTest, WithoutClientsShowsTheStatusPageAndEndsAfterItsPasses) {
  auto applet = StartApplet({"--passes", "3"});
  EXPECT_EQ(applet->Wait(5s), 0);
  const auto frame = ReadPgmFrame(framePath_);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(FrameArt(*frame), FrameArt(ExpectedStatusFrame()));
}

TEST_F(AppletTest, OneClientShowsItsStatsWithGaugesToThePixel) {
  auto client = StartClient({"--name", "Aldaricus"});
  auto applet = StartApplet();
  ASSERT_TRUE(ShowsWithin(ExpectedStatsFrame(FakeDefaults("Aldaricus"), 1)));
  const auto frame = ReadPgmFrame(framePath_);
  ASSERT_TRUE(frame.has_value());
  // HP 617 of 1000: 61.7 % is a bar of 31 pixels, columns 11..41 of rows 13..16.
  for (int x = 11; x <= 60; ++x) {
    EXPECT_EQ((*frame)[14 * kLcdWidth + x] >= 128, x <= 41) << "HP bar, column " << x;
  }
}

TEST_F(AppletTest, TwoClientsShowTheSecondAndTheFirstWhenTheSecondEnds) {
  auto first = StartClient({"--name", "First"});
  auto second = StartClient({"--name", "Second", "--hp", "100"});
  auto applet = StartApplet();
  CharacterStats secondStats = FakeDefaults("Second");
  secondStats.hp = 100;
  ASSERT_TRUE(ShowsWithin(ExpectedStatsFrame(secondStats, 2)));
  second->Signal(SIGTERM);
  ASSERT_EQ(second->Wait(2s), 0);
  EXPECT_TRUE(ShowsWithin(ExpectedStatsFrame(FakeDefaults("First"), 1)));
}

TEST_F(AppletTest, ALiveChangeShowsInTheNextFrames) {
  auto client = StartClient({"--name", "Live"});
  auto applet = StartApplet();
  ASSERT_TRUE(ShowsWithin(ExpectedStatsFrame(FakeDefaults("Live"), 1)));
  client->WriteLine("hp 1000");
  ASSERT_EQ(client->ReadLine(2s), "ok");
  CharacterStats full = FakeDefaults("Live");
  full.hp = 1000;
  EXPECT_TRUE(ShowsWithin(ExpectedStatsFrame(full, 1), 1s));
}

TEST_F(AppletTest, NamesSkipZeroBytesAndKeepAll21Bytes) {
  struct Case {
    const char* given;
    const char* shown;
  };
  for (const Case c : {Case{"Ab\\x00cd\\x00\\x00e", "Abcde"},
                       Case{"ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHIJKLMNOPQRSTU"}}) {
    auto client = StartClient({"--name", c.given});
    auto applet = StartApplet();
    EXPECT_TRUE(ShowsWithin(ExpectedStatsFrame(FakeDefaults(c.shown), 1))) << c.given;
  }
}

TEST_F(AppletTest, AClientWithoutCharacterShowsItsNameAndTheValuesOnceThereIsOne) {
  auto client = StartClient({"--name", "Waiting", "--no-character"});
  auto applet = StartApplet();
  CharacterStats nothingYet;
  nothingYet.name = "Waiting";
  ASSERT_TRUE(ShowsWithin(ExpectedStatsFrame(nothingYet, 1)));
  client->WriteLine("character on");
  ASSERT_EQ(client->ReadLine(2s), "ok");
  EXPECT_TRUE(ShowsWithin(ExpectedStatsFrame(FakeDefaults("Waiting"), 1)));
}

TEST_F(AppletTest, StopSignalsEndTheAppletCleanlyWithinAPass) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    auto applet = StartApplet();
    ASSERT_TRUE(WaitForFrame(
                    framePath_, [](const LcdFrame&) { return true; }, 3s)
                    .matched);
    const auto sent = std::chrono::steady_clock::now();
    applet->Signal(signal);
    EXPECT_EQ(applet->Wait(2s), 0) << "signal " << signal;
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 300ms) << "signal " << signal;
    std::filesystem::remove(framePath_);
  }
}

}  // namespace
}  // namespace qvo::e2e

namespace qvo::e2e {
namespace {

// A client of another user may not be read: it is no client, and the user is told once,
// with the remedy.
TEST_F(AppletTest, AClientThatMayNotBeReadIsReportedOnceAndNotShown) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the applet as another user";
  const std::string applet = dir_ + "/qvo-lcd";
  std::filesystem::copy_file(QVO_APPLET_PATH, applet);
  std::filesystem::permissions(applet, std::filesystem::perms::all);
  auto client = StartClient({"--name", "Rootclient"});
  ChildProcess unprivileged({"/bin/sh", "-c",
                             "exec setpriv --reuid=65534 --regid=65534 --clear-groups "
                             "--inh-caps=-all \"$0\" --lcd file:\"$1\" --passes 15 2>&1",
                             applet, framePath_});
  int reports = 0;
  while (const auto line = unprivileged.ReadLine(5s)) {
    EXPECT_NE(line->find("setcap cap_sys_ptrace=ep"), std::string::npos) << *line;
    ++reports;
  }
  EXPECT_EQ(unprivileged.Wait(5s), 0);
  EXPECT_EQ(reports, 1);
  const auto frame = ReadPgmFrame(framePath_);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(FrameArt(*frame), FrameArt(ExpectedStatusFrame()));
}

}  // namespace
}  // namespace qvo::e2e
