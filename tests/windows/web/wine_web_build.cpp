/*
 * Makes HTTP requests from a Windows process under Wine, closes the applet, and decodes the frames
 * the web view serves as PNG or packed bits. Programs start through the inherited session, and
 * each response passes through a file that is removed before its probe starts.
 */
#include "tests/windows/web/wine_web_build.hpp"

#include <unistd.h>

#include "tests/support/png/decoded_png.hpp"

namespace qvo::wine {

// A loader path without wine64 anywhere in it selects a 32-bit prefix: /usr/lib/wine/wine does,
// /usr/lib/wine/wine64 does not. The base is built first, so it reads workDir before the move
// empties it.
WineWebBuild::WineWebBuild(const std::string& loader, std::string buildDir, std::string workDir)
    : WineSession(loader, loader.find("wine64") == std::string::npos, workDir + "/prefix"),
      buildDir_(std::move(buildDir)),
      workDir_(std::move(workDir)) {}

WineWebBuild::~WineWebBuild() { KillServer(); }

std::string WineWebBuild::BuildFile(const std::string& relative) const {
  return buildDir_ + "/" + relative;
}

ProbeResult WineWebBuild::Request(uint16_t port, const std::string& method, const std::string& path,
                                  const std::vector<std::string>& headers, int seconds) const {
  // Shared by all objects of this class in the process, so two of them with the same work folder
  // still use different response files.
  static int requests = 0;
  const std::string file = workDir_ + "/response-" + std::to_string(++requests);
  unlink(file.c_str());
  std::vector<std::string> arguments{std::to_string(port), method, path, WinPath(file),
                                     std::to_string(seconds)};
  arguments.insert(arguments.end(), headers.begin(), headers.end());
  const auto probe = Start(BuildFile("tests/windows/web/http_probe.exe"), arguments);
  ProbeResult result;
  // The additional 60 s let the probe reach its own limit first and exit with its own code; -1
  // stands for no exit code.
  result.exitCode = probe->Wait(std::chrono::seconds(seconds + 60)).value_or(-1);
  result.response = ReadFile(file);
  return result;
}

std::unique_ptr<e2e::ChildProcess> WineWebBuild::StartRequest(uint16_t port,
                                                              const std::string& path,
                                                              const std::string& file,
                                                              int seconds) const {
  unlink(file.c_str());
  return Start(BuildFile("tests/windows/web/http_probe.exe"),
               {std::to_string(port), "GET", path, WinPath(file), std::to_string(seconds)});
}

bool WineWebBuild::CloseApplet() const {
  return RunProgram("taskkill", {"/IM", "qvo-lcd.exe"}, 60s).code == 0;
}

std::unique_ptr<e2e::ChildProcess> StartWineClient(const WineWebBuild& wine,
                                                   const std::vector<std::string>& values) {
  auto client = wine.Start(wine.BuildFile("fake-client/qvo_client.exe"), values);
  // A guard against a hang: under emulation a wine32 client needed over 30 s to start.
  const auto first = client->ReadLine(std::chrono::seconds(120));
  // Compares the start of the line only, so a carriage return after the word does no harm. Any
  // other first line, or none in time, gives nullptr.
  if (!first || first->rfind("ready", 0) != 0) return nullptr;
  return client;
}

std::optional<e2e::LcdFrame> DecodeFramePng(const std::string& png) {
  const auto decoded = test::DecodePng(png);
  // The buffer's size is checked too, because the loop below reads one grey byte for each pixel of
  // the frame.
  if (!decoded || decoded->width != kLcdWidth || decoded->height != kLcdHeight ||
      decoded->grey.size() != kLcdPixelCount) {
    return std::nullopt;
  }
  e2e::LcdFrame frame{};
  // Dark on light: a dark pixel is a lit one.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = decoded->grey[i] < 128 ? 255 : 0;
  return frame;
}

e2e::LcdFrame UnpackEventFrame(const std::string& packed) {
  e2e::LcdFrame frame{};
  // Packed data that is too short leaves the remaining pixels at 0, and bytes past the frame are
  // ignored.
  for (size_t i = 0; i < frame.size() && i / 8 < packed.size(); ++i) {
    const bool lit = (static_cast<uint8_t>(packed[i / 8]) >> (7 - i % 8)) & 1;
    frame[i] = lit ? 255 : 0;
  }
  return frame;
}

}  // namespace qvo::wine
