// The Linux memory reader against a real process: a forked child holds known bytes at the
// same addresses as its parent.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "platform/linux/process_memory_linux.hpp"

namespace qvo {
namespace {

// A child that keeps a copy of this process's memory until it is killed.
class FrozenChild {
 public:
  FrozenChild() {
    pid_ = fork();
    if (pid_ == 0) {
      pause();
      _exit(0);
    }
  }
  ~FrozenChild() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

uint64_t AddressOf(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

TEST(LinuxProcessMemory, GatheredReadsFillEveryPieceOrReportTheFirstMissingOne) {
  static const std::array<char, 8> kFirst = {'q', 'v', 'o', '-', 'l', 'c', 'd', '!'};
  static const uint32_t kSecond = 0x01020304;
  const long pageSize = sysconf(_SC_PAGESIZE);
  void* hole =
      mmap(nullptr, static_cast<size_t>(pageSize), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(hole, MAP_FAILED);
  const FrozenChild child;
  LinuxProcessMemory memory;
  ASSERT_EQ(memory.Open(child.Pid()), MemoryError::kNone);

  std::array<char, 8> first{};
  uint32_t second = 0;
  const std::array<MemoryPiece, 2> both{{{AddressOf(kFirst.data()), first.data(), first.size()},
                                         {AddressOf(&kSecond), &second, sizeof second}}};
  EXPECT_EQ(memory.ReadAll(both), MemoryError::kNone);
  EXPECT_EQ(first, kFirst);
  EXPECT_EQ(second, kSecond);

  char byte = 0;
  const std::array<MemoryPiece, 2> oneMissing{
      {{AddressOf(kFirst.data()), first.data(), 1}, {AddressOf(hole), &byte, 1}}};
  EXPECT_EQ(memory.ReadAll(oneMissing), MemoryError::kUnreadable);

  memory.Close();
  EXPECT_EQ(memory.ReadAll(both), MemoryError::kNoProcess);
  munmap(hole, static_cast<size_t>(pageSize));
}

// Opening asks the kernel nothing; the access check and the first read tell a live process
// from one that has ended.
TEST(LinuxProcessMemory, TheAccessCheckTellsWhatOpeningDoesNot) {
  pid_t ended = -1;
  {
    const FrozenChild child;
    ended = child.Pid();
    LinuxProcessMemory memory;
    ASSERT_EQ(memory.Open(child.Pid()), MemoryError::kNone);
    EXPECT_EQ(memory.CheckAccess(), MemoryError::kNone);
  }
  LinuxProcessMemory memory;
  EXPECT_EQ(memory.Open(ended), MemoryError::kNone);
  EXPECT_EQ(memory.CheckAccess(), MemoryError::kNoProcess);
  uint32_t value = 0;
  EXPECT_EQ(memory.Read(AddressOf(&value), &value, sizeof value), MemoryError::kNoProcess);
}

}  // namespace
}  // namespace qvo
