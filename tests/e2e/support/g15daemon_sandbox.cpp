#include "tests/e2e/support/g15daemon_sandbox.hpp"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/e2e/support/child_process.hpp"

namespace qvo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kPbmHeader[] = "P4\n160 43\n";
constexpr size_t kPbmRowBytes = kLcdWidth / 8;
// start waits ~5 s for the port, stop up to 8 s for the daemon and as long for the port.
constexpr auto kScriptTimeout = 30s;

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The virtual keyboard's picture: P4, row-major, most significant bit leftmost, 1 = lit.
std::optional<LcdFrame> ReadPbmFrame(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  const std::string header = kPbmHeader;
  if (bytes.size() != header.size() + kPbmRowBytes * kLcdHeight ||
      bytes.compare(0, header.size(), header) != 0) {
    return std::nullopt;
  }
  LcdFrame frame;
  for (size_t i = 0; i < frame.size(); ++i) {
    const size_t x = i % kLcdWidth;
    const size_t y = i / kLcdWidth;
    const auto packed = static_cast<uint8_t>(bytes[header.size() + y * kPbmRowBytes + x / 8]);
    frame[i] = (packed >> (7 - x % 8)) & 1 ? 255 : 0;
  }
  return frame;
}

std::set<std::string> SocketInodesOf(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code error;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.starts_with("socket:[") && target.ends_with("]")) {
      inodes.insert(target.substr(8, target.size() - 9));
    }
  }
  return inodes;
}

}  // namespace

bool IsConnectedToDaemon(pid_t pid) {
  constexpr char kDaemonPortHex[] = "3CBE";  // 15550
  constexpr char kEstablished[] = "01";
  const std::set<std::string> inodes = SocketInodesOf(pid);
  std::istringstream table(ReadWholeFile("/proc/net/tcp"));
  std::string line;
  std::getline(table, line);  // column titles
  while (std::getline(table, line)) {
    // Columns: slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode.
    std::istringstream fields(line);
    std::string skip, remote, state, inode;
    fields >> skip >> skip >> remote >> state >> skip >> skip >> skip >> skip >> skip >> inode;
    if (remote.ends_with(std::string(":") + kDaemonPortHex) && state == kEstablished &&
        inodes.contains(inode)) {
      return true;
    }
  }
  return false;
}

G15DaemonSandbox::G15DaemonSandbox(std::string script, std::string libraryDir, std::string dir)
    : script_(std::move(script)), libraryDir_(std::move(libraryDir)), dir_(std::move(dir)) {}

bool G15DaemonSandbox::Start(std::chrono::milliseconds clockDelay) {
  std::vector<std::string> environment;
  if (clockDelay.count() > 0) {
    environment.push_back("QVO_VG15_CLOCK_DELAY_MS=" + std::to_string(clockDelay.count()));
  }
  return RunScript(environment, "start", true);
}

bool G15DaemonSandbox::Stop() {
  // A frozen daemon could not take the signals stop sends.
  Signal(SIGCONT);
  return RunScript({}, "stop", false);
}

bool G15DaemonSandbox::RunScript(const std::vector<std::string>& environment,
                                 const std::string& command, bool withLibrary) const {
  std::vector<std::string> line{"/usr/bin/env"};
  line.insert(line.end(), environment.begin(), environment.end());
  line.insert(line.end(), {"/bin/bash", script_, command, dir_});
  if (withLibrary) line.push_back(libraryDir_);
  ChildProcess run(line);
  return run.Wait(kScriptTimeout) == 0;
}

// Only a process that carries this sandbox's directory counts: a PID left in the file after a
// kill may belong to someone else by now.
std::optional<pid_t> G15DaemonSandbox::Pid() const {
  pid_t pid = 0;
  try {
    pid = std::stoi(ReadWholeFile(dir_ + "/g15daemon.pid"));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (pid <= 0) return std::nullopt;
  const std::string environment = ReadWholeFile("/proc/" + std::to_string(pid) + "/environ");
  const std::string dir = std::filesystem::weakly_canonical(dir_).string();
  const std::string mark = "QVO_VG15_DIR=" + dir + '\0';
  if (environment.find(mark) == std::string::npos) return std::nullopt;
  return pid;
}

void G15DaemonSandbox::Signal(int signal) const {
  if (const auto pid = Pid()) kill(*pid, signal);
}

void G15DaemonSandbox::HoldKeys(uint32_t bits) const {
  // Replaced in one step, so the keyboard never reads half a number.
  const std::string temporary = dir_ + "/keys.new";
  std::ofstream(temporary) << bits << '\n';
  std::filesystem::rename(temporary, dir_ + "/keys");
}

uint64_t G15DaemonSandbox::FramesDrawn() const {
  try {
    return std::stoull(ReadWholeFile(dir_ + "/frames"));
  } catch (const std::exception&) {
    return 0;
  }
}

std::optional<LcdFrame> G15DaemonSandbox::Lcd() const { return ReadPbmFrame(dir_ + "/lcd.pbm"); }

FrameWait G15DaemonSandbox::WaitForLcd(const std::function<bool(const LcdFrame&)>& wanted,
                                       std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  FrameWait wait;
  do {
    if (auto frame = Lcd()) {
      wait.last = frame;
      if (wanted(*frame)) {
        wait.matched = true;
        return wait;
      }
    }
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return wait;
}

}  // namespace qvo::e2e
