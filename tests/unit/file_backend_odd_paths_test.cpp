// The frame file among things other users or other programs placed beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "lcd/sdk/file_backend.hpp"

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
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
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

    EXPECT_EQ(backend.ShowFrame(Frame(255), 0) == 0, c.writes);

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
  for (uint8_t pass = 0; pass < 5; ++pass) EXPECT_NE(backend.ShowFrame(Frame(pass), 0), 0u);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(inMissingFolder.string()), std::string::npos) << told[0];

  fs::create_directory(folder / "later");
  EXPECT_EQ(backend.ShowFrame(Frame(9), 0), 0u);
  EXPECT_EQ(backend.ShowFrame(Frame(10), 0), 0u);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_NE(told[1].find("again"), std::string::npos) << told[1];
}

TEST_F(OddFramePaths, TwoAppletsWritingOneFrameFileDoNotSpoilEachOthersWrites) {
  auto writeFrames = [&](uint8_t first, int& failures) {
    FileBackend backend(target.string());
    for (int i = 0; i < 400; ++i) failures += backend.ShowFrame(Frame(static_cast<uint8_t>(first + i % 2 * 2)), 0) != 0;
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

}  // namespace
}  // namespace qvo
