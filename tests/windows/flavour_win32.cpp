// The 32-bit build (mingw-i686) under wine32, in a WINEARCH=win32 prefix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/windows/wine_flavour.hpp"

namespace qvo::wine {
const Flavour kFlavour = Flavour::kWin32;

namespace {

// The probe that decides whether the 32-bit cases run must tell a program this kernel cannot
// run from one it can: an ELF for another machine (e_machine patched to ARM) is refused with
// "Exec format error" anywhere.
TEST(Probe32Bit, TellsAProgramTheKernelRefusesFromOneItRuns) {
  const std::string probe = TheBuilds().source + "/tests/windows/probe-32bit.sh";
  const std::string foreign = WineFlavour(kFlavour).Work() + "/foreign-machine";
  std::filesystem::create_directories(WineFlavour(kFlavour).Work());
  std::filesystem::copy_file("/bin/true", foreign,
                             std::filesystem::copy_options::overwrite_existing);
  {
    std::fstream elf(foreign, std::ios::in | std::ios::out | std::ios::binary);
    elf.seekp(18);
    elf.write("\x28\x00", 2);
  }
  EXPECT_EQ(RunCommand({probe, foreign}, 30s).code, 77) << "refused: skipped";
  EXPECT_EQ(RunCommand({probe, "/bin/true"}, 30s).code, 0) << "runs: runnable";
}

}  // namespace
}  // namespace qvo::wine
