// The frame file among things other users or other programs placed beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "lcd/backends/file_backend.hpp"
#include "platform/linux/replace_file_linux.hpp"

namespace qvo {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

LcdBitmap Frame(uint8_t fill) {
  LcdBitmap bitmap;
  bitmap.pixels.fill(fill);
  return bitmap;
}

class OddFramePaths : public ::testing::Test {
 protected:
  OddFramePaths() {
    char pattern[] = "/tmp/qvo-odd-paths-XXXXXX";
    folder = mkdtemp(pattern);
    target = folder / "lcd.pgm";
    victim = folder / "victim";
    std::ofstream(victim) << "not yours";
  }
  ~OddFramePaths() override { fs::remove_all(folder); }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder, target, victim;
};

struct OddPath {
  const char* name;
  std::function<void(const fs::path& target, const fs::path& victim)> place;
  bool writes;
  std::function<bool(const fs::path& target)> stillThere;
};

TEST_F(OddFramePaths, WhatOthersPlacedIsNeitherFollowedNorRemoved) {
  const fs::path oldTemporary = folder / "lcd.pgm.tmp";  // the name a fixed scheme would use
  const OddPath cases[] = {
      {"a link planted at the temporary name",
       [&](auto&, auto& v) { fs::create_symlink(v, oldTemporary); }, true,
       [&](auto&) { return fs::is_symlink(oldTemporary); }},
      {"a folder named like the temporary file",
       [&](auto&, auto&) { fs::create_directories(oldTemporary / "kept"); }, true,
       [&](auto&) { return fs::is_directory(oldTemporary / "kept"); }},
      {"a link at the frame's own path is replaced, not followed",
       [](auto& t, auto& v) { fs::create_symlink(v, t); }, true,
       [](auto& t) { return fs::is_regular_file(fs::symlink_status(t)); }},
      {"a folder at the frame's path", [](auto& t, auto&) { fs::create_directories(t / "kept"); },
       false, [](auto& t) { return fs::is_directory(t / "kept"); }},
      {"a missing folder", [](auto&, auto&) {}, false, [](auto&) { return true; }},
  };
  for (const OddPath& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path() != victim) fs::remove_all(entry.path());
    }
    const bool missingFolder = std::string(c.name) == "a missing folder";
    const fs::path path = missingFolder ? folder / "gone" / "lcd.pgm" : target;
    c.place(path, victim);
    const std::vector<std::string> before = Entries();
    const bool pathTaken = fs::exists(fs::symlink_status(path));
    std::vector<std::string> told;
    FileBackend backend(path.string(), [&](const std::string& m) { told.push_back(m); });

    EXPECT_EQ(backend.ShowFrame(Frame(255)) == 0, c.writes);

    EXPECT_EQ(Contents(victim), "not yours");
    EXPECT_TRUE(c.stillThere(path));
    std::vector<std::string> expected = before;
    if (c.writes && !pathTaken) expected.push_back("lcd.pgm");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected) << "nothing left behind, nothing taken away";
    if (c.writes) {
      EXPECT_EQ(Contents(path), FrameAsPgm(Frame(255)));
    }
    EXPECT_EQ(told.size(), c.writes ? 0u : 1u);
  }
}

TEST_F(OddFramePaths, AFailingWriteIsToldOnceAndItsRecoveryOnce) {
  const fs::path inMissingFolder = folder / "later" / "lcd.pgm";
  std::vector<std::string> told;
  FileBackend backend(inMissingFolder.string(), [&](const std::string& m) { told.push_back(m); });
  for (uint8_t pass = 0; pass < 5; ++pass) EXPECT_NE(backend.ShowFrame(Frame(pass)), 0u);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(inMissingFolder.string()), std::string::npos) << told[0];

  fs::create_directory(folder / "later");
  EXPECT_EQ(backend.ShowFrame(Frame(9)), 0u);
  EXPECT_EQ(backend.ShowFrame(Frame(10)), 0u);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[1].find("again"), std::string::npos) << told[1];
}

TEST_F(OddFramePaths, TwoAppletsWritingOneFrameFileDoNotSpoilEachOthersWrites) {
  auto writeFrames = [&](uint8_t first, int& failures) {
    FileBackend backend(target.string());
    for (int i = 0; i < 400; ++i)
      failures += backend.ShowFrame(Frame(static_cast<uint8_t>(first + i % 2 * 2))) != 0;
  };
  int failuresA = 0, failuresB = 0;
  std::thread a(writeFrames, 0, std::ref(failuresA));
  std::thread b(writeFrames, 1, std::ref(failuresB));
  a.join();
  b.join();
  EXPECT_EQ(failuresA + failuresB, 0);
  EXPECT_EQ(Contents(target).size(), 14u + kLcdPixelCount);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"lcd.pgm", "victim"}));
}

// A folder at the frame's path refuses every rename; a temporary file made and removed ten
// times a second for nothing is what must not happen.
TEST_F(OddFramePaths, AFolderAtThePathIsRefusedWithoutMakingAnythingBesideIt) {
  fs::create_directory(target);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_DELETE), 0);
  std::vector<std::string> told;
  FileBackend backend(target.string(), [&](const std::string& m) { told.push_back(m); });
  for (uint8_t pass = 0; pass < 5; ++pass) EXPECT_NE(backend.ShowFrame(Frame(pass)), 0u);
  char events[4096];
  EXPECT_EQ(read(watch, events, sizeof events), -1) << "something was made or removed beside it";
  close(watch);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("folder"), std::string::npos) << told[0];
  EXPECT_TRUE(IsFolder(target.string()));
  EXPECT_FALSE(IsFolder(victim.string()));
  fs::create_directory_symlink(target, folder / "link");
  EXPECT_FALSE(IsFolder((folder / "link").string())) << "a link is replaced, not written into";
}

// A write that fails once the temporary file exists (here: the file-size limit) removes that
// file, and nothing else.
TEST_F(OddFramePaths, AWriteThatFailsHalfWayRemovesItsOwnTemporaryFileOnly) {
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = old;
  tiny.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  std::vector<std::string> told;
  FileBackend backend(target.string(), [&](const std::string& m) { told.push_back(m); });
  const uint32_t result = backend.ShowFrame(Frame(7));
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_NE(result, 0u);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"victim"}));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("cannot write"), std::string::npos) << told[0];
}

// The removal after a failed write goes by the name it made, and only while that name still
// holds the file it made: what another program put there meanwhile stays.
TEST_F(OddFramePaths, OnlyTheFileItMadeIsRemovedByItsName) {
  const fs::path made = folder / "lcd.pgm.1-0-00000000.tmp";
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    bool removed;
  };
  const Case cases[] = {
      {"still ours", [] {}, true},
      {"another file renamed over it",
       [&] {
         std::ofstream(folder / "theirs") << "theirs";
         fs::rename(folder / "theirs", made);
       },
       false},
      {"a link in its place",
       [&] {
         fs::remove(made);
         fs::create_symlink(victim, made);
       },
       false},
      {"gone", [&] { fs::remove(made); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int ours = open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(ours, 0);
    struct stat status {};
    ASSERT_EQ(fstat(ours, &status), 0);
    c.meanwhile();
    const bool present = fs::exists(fs::symlink_status(made));
    EXPECT_EQ(RemoveIfStillOurs(made.string(), {status.st_dev, status.st_ino}), c.removed);
    close(ours);
    EXPECT_EQ(fs::exists(fs::symlink_status(made)), present && !c.removed);
    EXPECT_EQ(Contents(victim), "not yours");
    fs::remove(made);
  }
}

}  // namespace
}  // namespace qvo
