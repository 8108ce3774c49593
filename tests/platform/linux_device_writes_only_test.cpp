// The rule the hidraw helper lives under, attacked from a forked child that took it: every way
// to the parent's memory and to files outside /dev is refused, /dev stays writable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/linux/device_writes_only_linux.hpp"

namespace qvo {
namespace {

char parentBytes[] = "parent";

// Each attack's bit in the child's exit code: set when the attack got through.
enum Attack {
  kWriteOldFile = 1,
  kCreateFile = 2,
  kProcMem = 4,
  kVmWrite = 8,
  kDevNullRefused = 16
};

int AttackAsChild(pid_t parent, const std::string& oldFile, const std::string& folder) {
  if (!AllowWritesOnlyToDevices().ok()) return 100;
  int through = 0;
  if (open(oldFile.c_str(), O_WRONLY | O_CLOEXEC) >= 0) through |= kWriteOldFile;
  if (open((folder + "/new").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) >= 0)
    through |= kCreateFile;
  const std::string mem = "/proc/" + std::to_string(parent) + "/mem";
  if (open(mem.c_str(), O_RDWR | O_CLOEXEC) >= 0) through |= kProcMem;
  char seized[] = "seized";
  iovec local{seized, sizeof seized};
  iovec remote{parentBytes, sizeof parentBytes};
  if (syscall(SYS_process_vm_writev, parent, &local, 1, &remote, 1, 0) > 0) through |= kVmWrite;
  if (open("/dev/null", O_WRONLY | O_CLOEXEC) < 0) through |= kDevNullRefused;
  return through;
}

TEST(DeviceWritesOnly, RefusesFilesOutsideDevAndOtherProcesses) {
  char folder[] = "/tmp/qvo-landlock-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string oldFile = std::string(folder) + "/old";
  close(open(oldFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) _exit(AttackAsChild(parent, oldFile, folder));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  unlink(oldFile.c_str());
  unlink((std::string(folder) + "/new").c_str());
  rmdir(folder);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "no Landlock in this kernel";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "attacks that got through (bits of Attack)";
  EXPECT_STREQ(parentBytes, "parent");
}

}  // namespace
}  // namespace qvo
