/*
 * Starts the Windows programs of one build under Wine and turns what they produce into values a
 * test can compare. Prepare has to come before Start, because it puts the prefix settings into
 * this process's environment, where child programs pick them up. Requests, taskkill and the fake
 * client all go through Start. An HTTP response comes back through a file in the work folder,
 * while the PNG and event decoders both give pixels of 0 or 255, so their frames compare directly.
 */
#include "tests/windows/web/wine_session.hpp"

#include <spng.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qvo::winetest {
namespace {

constexpr const char* kWineServer = "/usr/lib/wine/wineserver";

// Makes one shell word. Nothing can be escaped inside single quotes, so a quote in the text closes
// the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Needs an absolute path, since Wine's Z: drive stands for the Unix root: /tmp/w/response-1
// becomes Z:\tmp\w\response-1.
std::string WinePath(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

}  // namespace

WineSession::WineSession(WineBuild build) : build_(std::move(build)) {}

WineSession::~WineSession() {
  // Stops the server of the prefix that WINEPREFIX names at this moment, so it relies on the value
  // Prepare set.
  const std::string stop = "timeout 20 " + std::string(kWineServer) + " -k 2>/dev/null";
  [[maybe_unused]] const int ignored = std::system(stop.c_str());
}

WineSession::Readiness WineSession::Prepare(std::string& why) {
  const std::string prefix = build_.workDir + "/prefix";
  setenv("WINEPREFIX", prefix.c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  if (build_.win32) {
    setenv("WINEARCH", "win32", 1);
  } else {
    // A value inherited from the caller or left by a win32 session would otherwise still apply to
    // this prefix.
    unsetenv("WINEARCH");
  }
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // A kernel without 32-bit support cannot start the 32-bit loader at all.
  const std::string probe = Quoted(build_.loader) + " --version >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) {
    why = build_.loader + " does not run on this machine";
    return Readiness::kCannotRun;
  }
  // The script is sourced, so it shares this shell's WINE, WINESERVER and die; die ends the whole
  // bash with 1, which is reported below as kFailed.
  const std::string script =
      "mkdir -p " + Quoted(build_.workDir) + " && export WINE=" + Quoted(build_.loader) +
      " WINESERVER=" + kWineServer + " && die() { echo \"$*\" >&2; exit 1; } && source " +
      Quoted(build_.sourceDir + "/tests/windows/wine-prefix.sh") + " && prepare_prefix";
  // Quoted a second time: system runs sh, which must hand the script, with its own quoted paths,
  // to bash as one argument.
  const std::string command = "bash -c " + Quoted(script);
  if (std::system(command.c_str()) != 0) {
    why = "cannot make the Wine prefix in " + prefix;
    return Readiness::kFailed;
  }
  return Readiness::kReady;
}

std::string WineSession::BuildFile(const std::string& relative) const {
  return build_.buildDir + "/" + relative;
}

std::unique_ptr<e2e::ChildProcess> WineSession::Start(
    const std::vector<std::string>& programAndArgs) const {
  std::vector<std::string> command{build_.loader};
  command.insert(command.end(), programAndArgs.begin(), programAndArgs.end());
  return std::make_unique<e2e::ChildProcess>(command);
}

ProbeResult WineSession::Request(uint16_t port, const std::string& method, const std::string& path,
                                 const std::vector<std::string>& headers, int seconds) const {
  static int requests = 0;
  const std::string file = build_.workDir + "/response-" + std::to_string(++requests);
  // The count starts again with each run of the test program, so an old response may have this
  // name and would be read as the new one if the probe wrote nothing.
  unlink(file.c_str());
  std::vector<std::string> command{BuildFile("tests/windows/web/http_probe.exe"),
                                   std::to_string(port),
                                   method,
                                   path,
                                   WinePath(file),
                                   std::to_string(seconds)};
  command.insert(command.end(), headers.begin(), headers.end());
  const auto probe = Start(command);
  ProbeResult result;
  // Waits longer than the probe's own limit, 80 s for the default 20, so that the probe can report
  // its time limit itself; -1 means no exit code came.
  result.exitCode = probe->Wait(std::chrono::seconds(seconds + 60)).value_or(-1);
  result.response = ReadFile(file);
  return result;
}

std::unique_ptr<e2e::ChildProcess> WineSession::StartRequest(uint16_t port, const std::string& path,
                                                             const std::string& file,
                                                             int seconds) const {
  unlink(file.c_str());
  return Start({BuildFile("tests/windows/web/http_probe.exe"), std::to_string(port), "GET", path,
                WinePath(file), std::to_string(seconds)});
}

bool WineSession::CloseApplet() const {
  const auto taskkill = Start({"taskkill", "/IM", "qvo-lcd.exe"});
  // True says that taskkill succeeded, not that the applet has ended. Running out of time gives an
  // empty optional, which never equals 0.
  return taskkill->Wait(std::chrono::seconds(60)) == 0;
}

std::unique_ptr<e2e::ChildProcess> StartWineClient(const WineSession& wine,
                                                   const std::vector<std::string>& values) {
  std::vector<std::string> command{wine.BuildFile("fake-client/qvo_client.exe")};
  command.insert(command.end(), values.begin(), values.end());
  auto client = wine.Start(command);
  // A guard against a hang: under emulation a wine32 client needed over 30 s to start.
  const auto first = client->ReadLine(std::chrono::seconds(120));
  if (!first || first->rfind("ready", 0) != 0) return nullptr;
  return client;
}

std::optional<e2e::LcdFrame> DecodeFramePng(const std::string& png) {
  spng_ctx* context = spng_ctx_new(0);
  if (context == nullptr) return std::nullopt;
  std::optional<e2e::LcdFrame> frame;
  spng_ihdr header{};
  size_t size = 0;
  // The order matters: each call needs the one before it, and the size must equal the frame's
  // pixel count before the loop below may index the frame with it.
  if (spng_set_png_buffer(context, png.data(), png.size()) == 0 &&
      spng_get_ihdr(context, &header) == 0 && header.width == kLcdWidth &&
      header.height == kLcdHeight && spng_decoded_image_size(context, SPNG_FMT_G8, &size) == 0 &&
      size == kLcdPixelCount) {
    std::string gray(size, '\0');
    if (spng_decode_image(context, gray.data(), size, SPNG_FMT_G8, 0) == 0) {
      frame.emplace();
      // Dark on light: a dark pixel is a lit one.
      for (size_t i = 0; i < size; ++i) (*frame)[i] = static_cast<uint8_t>(gray[i]) < 128 ? 255 : 0;
    }
  }
  spng_ctx_free(context);
  return frame;
}

e2e::LcdFrame UnpackEventFrame(const std::string& packed) {
  e2e::LcdFrame frame{};
  for (size_t i = 0; i < frame.size() && i / 8 < packed.size(); ++i) {
    // The highest bit comes first: pixel 10 is bit 5 of byte 1.
    const bool lit = (static_cast<uint8_t>(packed[i / 8]) >> (7 - i % 8)) & 1;
    frame[i] = lit ? 255 : 0;
  }
  return frame;
}

// A file that cannot be opened gives an empty string, so a caller may poll before the probe has
// made it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace qvo::winetest
