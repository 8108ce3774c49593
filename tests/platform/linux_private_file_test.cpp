// The log file's creation against the real file system: links, names taken, rights, a full
// disk and a read-only one. Mounts tmpfs, so it runs in namespaces of its own (isolated.sh).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/private_file.hpp"

namespace qvo {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// instead of throwing.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test a temporary folder of its own, and removes it afterwards together with whatever
// was mounted below it.
class PrivateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qvo-private-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array and is
    // copied to folder_ only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // Mounts go first: a folder that is still a mount point cannot be removed. MNT_DETACH takes
    // the mount out of the tree even if something still uses it.
    for (const fs::path& mounted : mounts_) umount2(mounted.c_str(), MNT_DETACH);
    fs::remove_all(folder_);
  }
  // A tmpfs of `options` at a new folder below the test's.
  fs::path Mount(const std::string& name, unsigned long flags, const char* options) {
    const fs::path at = folder_ / name;
    fs::create_directory(at);
    // EXPECT, because an ASSERT cannot return from a function that has a result. After a failed
    // mount the test goes on in the plain folder.
    EXPECT_EQ(mount("qvo_test", at.c_str(), "tmpfs", flags, options), 0) << std::strerror(errno);
    mounts_.push_back(at);
    return at;
  }

  fs::path folder_;
  std::vector<fs::path> mounts_;
};

TEST_F(PrivateFileTest, MakesANewFileForTheUserAloneWhateverTheUmask) {
  // The two masks err in opposite directions. 0 takes away nothing, so surplus rights in the
  // requested mode would show; 0277 takes away the owner's write bit, so a requested 0600 alone
  // would end as 0400.
  for (const mode_t umaskValue : {mode_t{0}, mode_t{0277}}) {
    const std::string name = "log-" + std::to_string(umaskValue) + ".csv";
    const mode_t before = umask(umaskValue);
    auto file = CreatePrivateFile(folder_, name);
    // The umask belongs to the whole process, so it is put back before an ASSERT can leave the
    // test.
    umask(before);
    ASSERT_TRUE(file.ok()) << file.error().message;
    const Appended appended = (*file)->Append("a,b\r\n");
    EXPECT_TRUE(appended.status.ok());
    EXPECT_EQ(appended.bytes, 5u);
    EXPECT_TRUE((*file)->Append("c\r\n").status.ok());
    struct stat status {};
    ASSERT_EQ(stat((folder_ / name).c_str(), &status), 0);
    // 07777 also covers the set-id and sticky bits, so none of those may be set either.
    EXPECT_EQ(status.st_mode & 07777, 0600u) << "umask " << umaskValue;
    EXPECT_EQ(status.st_uid, geteuid());
    EXPECT_EQ(Contents(folder_ / name), "a,b\r\nc\r\n");
  }
}

TEST_F(PrivateFileTest, NeverOpensANameThatIsTakenByAFileOrALink) {
  std::ofstream(folder_ / "taken.csv") << "earlier run";
  std::ofstream(folder_ / "victim") << "not yours";
  fs::create_symlink(folder_ / "victim", folder_ / "to-file.csv");
  // The dangling link is the subtle case: an open that creates without O_EXCL would follow it and
  // make the file it points to.
  fs::create_symlink(folder_ / "nothing-yet", folder_ / "dangling.csv");
  fs::create_directory(folder_ / "elsewhere");
  fs::create_directory_symlink(folder_ / "elsewhere", folder_ / "to-folder.csv");
  for (const char* name : {"taken.csv", "to-file.csv", "dangling.csv", "to-folder.csv"}) {
    auto file = CreatePrivateFile(folder_, name);
    ASSERT_FALSE(file.ok()) << name;
    EXPECT_EQ(file.error().code, EEXIST) << name;
    EXPECT_NE(file.error().message.find(name), std::string::npos) << file.error().message;
    EXPECT_NE(file.error().message.find("exists already"), std::string::npos)
        << file.error().message;
  }
  // The error alone is not enough: these checks show that nothing was truncated, written or
  // created through the links before the refusal.
  EXPECT_EQ(Contents(folder_ / "taken.csv"), "earlier run");
  EXPECT_EQ(Contents(folder_ / "victim"), "not yours");
  EXPECT_FALSE(fs::exists(folder_ / "nothing-yet")) << "a link's target was created";
  EXPECT_TRUE(fs::is_empty(folder_ / "elsewhere"));
}

TEST_F(PrivateFileTest, AFolderThatIsNotThereOrNoFolderIsAnError) {
  struct Case {
    fs::path folder;
    int code;
  };
  std::ofstream(folder_ / "plain") << "x";
  // The two codes differ because a missing path gives ENOENT, while a regular file in the folder's
  // place gives ENOTDIR.
  for (const Case& c : {Case{folder_ / "missing", ENOENT}, Case{folder_ / "plain", ENOTDIR}}) {
    auto file = CreatePrivateFile(c.folder, "log.csv");
    ASSERT_FALSE(file.ok()) << c.folder;
    EXPECT_EQ(file.error().code, c.code) << c.folder;
    EXPECT_NE(file.error().message.find(c.folder.string()), std::string::npos)
        << file.error().message;
  }
}

TEST_F(PrivateFileTest, AReadOnlyFolderIsAnError) {
  // A read-only mount refuses root too, which removing the write permission from a folder would
  // not.
  const fs::path readOnly = Mount("read-only", MS_RDONLY, "size=64k");
  auto file = CreatePrivateFile(readOnly, "log.csv");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().code, EROFS);
  EXPECT_NE(file.error().message.find("cannot create"), std::string::npos) << file.error().message;
}

// A folder that a link at the given path leads to is the folder meant, but only when it is the
// user's own: another user's folder at a shared path (/tmp/logs) is refused.
TEST_F(PrivateFileTest, AnotherUsersFolderIsRefusedAndTheUsersOwnIsTakenThroughALink) {
  fs::create_directory(folder_ / "own");
  fs::create_directory_symlink(folder_ / "own", folder_ / "link-to-own");
  EXPECT_TRUE(CreatePrivateFile(folder_ / "link-to-own", "log.csv").ok());
  EXPECT_TRUE(fs::exists(folder_ / "own" / "log.csv"));

  fs::create_directory(folder_ / "stranger");
  // Everybody may write here, so a refusal can only come from who owns the folder, not from its
  // permission bits.
  fs::permissions(folder_ / "stranger", fs::perms::all);
  // Giving a folder away needs privilege. Without it the rest is skipped, but the checks on the
  // user's own folder above have already run.
  if (chown((folder_ / "stranger").c_str(), 4321, 4321) != 0) {
    GTEST_SKIP() << "cannot give a folder to another user here (" << std::strerror(errno)
                 << "): the refusal is not tried";
  }
  fs::create_directory_symlink(folder_ / "stranger", folder_ / "link-to-stranger");
  for (const char* given : {"stranger", "link-to-stranger"}) {
    auto file = CreatePrivateFile(folder_ / given, "log.csv");
    ASSERT_FALSE(file.ok()) << given;
    EXPECT_EQ(file.error().code, EPERM);
    EXPECT_NE(file.error().message.find("another user"), std::string::npos) << file.error().message;
  }
  // The refusal must come before the file is made: not even an empty log may be left behind.
  EXPECT_TRUE(fs::is_empty(folder_ / "stranger"));
}

TEST_F(PrivateFileTest, AFullDiskTakesWhatFitsAndSaysWhy) {
  const fs::path small = Mount("small", 0, "size=16k");
  auto file = CreatePrivateFile(small, "log.csv");
  ASSERT_TRUE(file.ok()) << file.error().message;
  // 64 KiB against a 16 KiB file system, so the append has to run out of space whatever the page
  // size.
  const std::string block(64 * 1024, 'x');
  const Appended appended = (*file)->Append(block);
  ASSERT_FALSE(appended.status.ok());
  EXPECT_EQ(appended.status.error().code, ENOSPC);
  EXPECT_LT(appended.bytes, block.size());
  // The count returned with the error must match what reached the file: if 16384 bytes fitted,
  // bytes is 16384, neither 0 nor the 65536 asked for.
  EXPECT_EQ(fs::file_size(small / "log.csv"), appended.bytes) << "what it said it wrote";
}

}  // namespace
}  // namespace qvo
