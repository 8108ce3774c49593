#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/windows/wine_flavour.hpp"

namespace qvo::wine {

inline constexpr char kAppName[] = "Quorvane G15 Applet V0.27 by Tovrik";

// Every case of the build of this program's flavour, in the flavour's own prefix. The Linux
// build is the reference: given the same character, every build draws the same frame. The
// builds, the prefix, the helpers and the Linux references are made once per process.
class WineTest : public ::testing::Test {
 public:
  static const WineFlavour& Flavour();
  static const References& Refs();
  // A file in this flavour's working folder.
  static std::string Work(const std::string& name);

 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // A fake client of this flavour under Wine, ready (the case fails when it does not start).
  std::unique_ptr<FakeClient> StartWineClient(const std::vector<std::string>& options,
                                              const std::string& program = "");
  // An applet that runs until it is closed (at most 90 s).
  std::unique_ptr<ChildProcess> StartApplet(const std::vector<std::string>& environment,
                                            const std::string& exe,
                                            const std::vector<std::string>& options);
  // taskkill without /F closes the applet's windows: the loop ends. Returns the exit code.
  int StopApplet(ChildProcess& applet);
  // A copy of the applet with a DLL beside it, as the vendor's SDK is shipped: its exit code.
  int RunWithDll(const std::string& dll, const std::string& dir,
                 const std::vector<std::string>& environment,
                 const std::vector<std::string>& options);
  int RunWithStandin(const std::string& dir, const std::vector<std::string>& environment,
                     const std::vector<std::string>& options) {
    return RunWithDll(Flavour().Bin() + "/LogitechLcd.dll", dir, environment, options);
  }
};

// The calls the stand-in logged, in order, against the expected ones.
::testing::AssertionResult LogIs(const std::string& log, const std::vector<std::string>& expected);
std::vector<std::string> ExpectedConnectedLog();
std::vector<std::string> ExpectedUnconnectedLog(int attempts);

// Which of two clients (alpha, bravo) a frame shows as client 2, if any.
std::optional<std::string> ShowsSecondOfTwo(const std::string& frame);

}  // namespace qvo::wine
