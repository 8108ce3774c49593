#include "lcd/backends/file_backend.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lcd/lcd_sdk_front.hpp"

namespace qvo {
namespace {

// A file in a fresh directory of its own, removed with it.
class FileBackendTest : public ::testing::Test {
 protected:
  FileBackendTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::temp_directory_path() /
             ("qvo-file-backend-" + std::to_string(::getpid()) + "-" + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    target = folder / "frame.pgm";
  }
  ~FileBackendTest() override { std::filesystem::remove_all(folder); }

  static std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static LcdBitmap Pattern(int seed) {
    LcdBitmap bitmap;
    bitmap.format = kLcdBitmapFormat160x43x1;
    for (size_t i = 0; i < bitmap.pixels.size(); ++i) {
      bitmap.pixels[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed)) % 256);
    }
    return bitmap;
  }
  static std::string ExpectedPgm(const LcdBitmap& bitmap) {
    std::string pgm = "P5\n160 43\n255\n";
    for (const uint8_t byte : bitmap.pixels) pgm.push_back(static_cast<char>(255 - byte));
    return pgm;
  }
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::filesystem::path folder;
  std::filesystem::path target;
};

TEST_F(FileBackendTest, WritesTheFrameAsABinaryPgmWithGreyTheInverseOfTheLcdByte) {
  FileBackend backend(target.string());
  LcdBitmap frame = Pattern(0);
  frame.pixels.front() = 255;  // lit: black
  frame.pixels.back() = 0;     // dark: white

  EXPECT_EQ(backend.ShowFrame(frame), 0u);

  const std::string written = Contents(target);
  ASSERT_EQ(written.size(), 14u + 6880u);
  EXPECT_EQ(written.substr(0, 14), "P5\n160 43\n255\n");
  EXPECT_EQ(static_cast<uint8_t>(written[14]), 0);
  EXPECT_EQ(static_cast<uint8_t>(written.back()), 255);
  EXPECT_EQ(written, ExpectedPgm(frame));
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
      << "the character's values are for the owner's eyes only";
}

TEST_F(FileBackendTest, EachFrameReplacesTheFileByRenameLeavingNoTemporaryFile) {
  FileBackend backend(target.string());
  const LcdBitmap first = Pattern(1);
  const LcdBitmap second = Pattern(2);
  ASSERT_EQ(backend.ShowFrame(first), 0u);
  // A reader that holds the old file keeps seeing the whole old frame: the new one is a new
  // file renamed over it, never the old one rewritten in place.
  const std::filesystem::path reader = folder / "reader.pgm";
  std::filesystem::create_hard_link(target, reader);

  ASSERT_EQ(backend.ShowFrame(second), 0u);

  EXPECT_EQ(Contents(reader), ExpectedPgm(first));
  EXPECT_EQ(Contents(target), ExpectedPgm(second));
  std::vector<std::string> entries = FolderEntries();
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"frame.pgm", "reader.pgm"}));
}

TEST_F(FileBackendTest, AnUnchangedFrameIsNotWrittenAgainButAChangedOneIs) {
  FileBackend backend(target.string());
  ASSERT_EQ(backend.ShowFrame(Pattern(1)), 0u);
  const std::filesystem::path reader = folder / "reader.pgm";
  std::filesystem::create_hard_link(target, reader);
  ASSERT_EQ(backend.ShowFrame(Pattern(1)), 0u);
  // Still the same file: nothing was renamed over it.
  EXPECT_EQ(std::filesystem::hard_link_count(target), 2u);
  ASSERT_EQ(backend.ShowFrame(Pattern(2)), 0u);
  EXPECT_EQ(std::filesystem::hard_link_count(target), 1u);
  EXPECT_EQ(Contents(target), ExpectedPgm(Pattern(2)));
  ASSERT_EQ(backend.ShowFrame(Pattern(1)), 0u);
  EXPECT_EQ(Contents(target), ExpectedPgm(Pattern(1)));
}

TEST_F(FileBackendTest, AnUnwritablePathGivesAnErrorAndLeavesNothingBehind) {
  FileBackend missingFolder((folder / "no-such-folder" / "frame.pgm").string());
  EXPECT_NE(missingFolder.ShowFrame(Pattern(0)), 0u);

  std::filesystem::create_directory(target);  // the frame's name is taken by a folder
  FileBackend ontoFolder(target.string());
  EXPECT_NE(ontoFolder.ShowFrame(Pattern(0)), 0u);

  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"frame.pgm"}));
  EXPECT_TRUE(std::filesystem::is_directory(target));
}

TEST_F(FileBackendTest, WorksBehindTheSdkFront) {
  FileBackend backend(target.string());
  LcdSdkFront sdk(backend);
  ASSERT_EQ(sdk.lgLcdInit(), 0u);
  lgLcdConnectContextA connect;
  connect.appFriendlyName = "Test Applet";
  ASSERT_EQ(sdk.lgLcdConnectA(&connect), 0u);
  lgLcdOpenContext open;
  open.connection = connect.connection;
  ASSERT_EQ(sdk.lgLcdOpen(&open), 0u);
  const LcdBitmap frame = Pattern(3);
  uint32_t word = 99;

  EXPECT_EQ(sdk.lgLcdUpdateBitmap(open.device, &frame), 0u);
  EXPECT_EQ(sdk.lgLcdReadSoftButtons(open.device, &word), 0u);

  EXPECT_EQ(Contents(target), ExpectedPgm(frame));
  EXPECT_EQ(word, 0u);
}

}  // namespace
}  // namespace qvo
