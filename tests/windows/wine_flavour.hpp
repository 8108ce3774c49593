#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/support/child_process.hpp"
#include "tests/e2e/support/lcd_frames.hpp"
#include "tests/windows/support/wine_session.hpp"

namespace qvo::wine {

using namespace std::chrono_literals;
using e2e::ChildProcess;
using e2e::LcdFrame;

enum class Flavour { kWin64, kWin32 };
// The build this program tests: set by the file of its flavour.
extern const Flavour kFlavour;

// The folders and programs of the builds under test.
struct Builds {
  std::string source;
  std::string linuxApplet;
  std::string linuxClient;
  std::string linuxGaugeTexts;
  std::string virtualG15Dir;
  std::string x86_64;
  std::string i686;
};
const Builds& TheBuilds();

// The Wine side of one flavour: its build, loader and prefix, in BUILD/wine-tests.
class WineFlavour : public WineSession {
 public:
  explicit WineFlavour(Flavour flavour);

  const std::string& Name() const { return name_; }
  bool Is64() const { return !Is32(); }
  const std::string& Build() const { return build_; }
  const std::string& OtherBuild() const { return otherBuild_; }
  const std::string& Work() const { return work_; }
  const std::string& Bin() const { return bin_; }
  std::string Applet() const { return build_ + "/qvo-lcd.exe"; }
  std::string Client() const { return build_ + "/fake-client/qvo_client.exe"; }

  // The applet, 3 passes with its LCD in the PGM file at OUT. Returns its exit code.
  int WindowsFrame(const std::string& out, const std::vector<std::string>& options = {}) const;

  // box_watcher.exe and the LCD DLL stand-in with its faulty variants, in BIN (built again
  // when their source is newer). An error text when the compiler failed.
  std::optional<std::string> BuildHelpers() const;
  // A Wine server that stays for the whole process, and the applet once started through it.
  // An error text when the applet did not answer.
  std::optional<std::string> WarmUp() const;

 private:
  std::optional<std::string> Compile(const std::string& compiler, const std::string& source,
                                     const std::string& out,
                                     const std::vector<std::string>& flags) const;

  std::string name_, build_, otherBuild_, compiler_, otherCompiler_, work_, bin_;
};

// A fake client, under Wine or native, that reads its orders from its standard input; ended
// by the end of that input.
class FakeClient {
 public:
  explicit FakeClient(std::vector<std::string> command);
  ~FakeClient();
  bool Started() const { return started_; }
  const std::string& Failure() const { return failure_; }
  pid_t Pid() const { return process_->Pid(); }
  void Send(const std::string& line) { process_->WriteLine(line); }
  // Ends it; its exit code, or nothing when it did not end in time.
  std::optional<int> Stop();

 private:
  std::unique_ptr<ChildProcess> process_;
  bool started_ = false;
  bool stopped_ = false;
  std::string failure_;
};

// What each test client holds; the Linux and the Windows fake client take the same options.
const std::vector<std::string>& AlphaOptions();
const std::vector<std::string>& BravoOptions();
const std::vector<std::string>& DecoyOptions();

// The Linux applet's frames, the reference every build must draw.
struct References {
  std::string dir;
  std::string Path(const std::string& name) const { return dir + "/ref-" + name + ".pgm"; }
};
// Draws ref-status, ref-alpha-1, ref-alpha-hp500, ref-bravo-1 and (with a decoy client
// started first) ref-alpha-2 and ref-bravo-2 into DIR, unless they are there and newer than the
// Linux applet and client. An error text on failure.
std::optional<std::string> MakeLinuxReferences(const std::string& dir);
// One run of the Linux applet over whatever clients run now.
std::optional<std::string> LinuxFrame(const std::string& out);

// Frame comparisons on PGM files, with the art of both for a failure.
::testing::AssertionResult SameFrame(const std::string& seen, const std::string& expected);
::testing::AssertionResult SameButClock(const std::string& seen, const std::string& expected);
std::string FileArt(const std::string& path);
// Art with the clock (columns 124..158 of rows 1..8) blanked.
std::string WithoutClock(const std::string& art);

}  // namespace qvo::wine
