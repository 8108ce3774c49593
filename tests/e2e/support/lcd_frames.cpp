#include "tests/e2e/support/lcd_frames.hpp"

#include <fstream>
#include <iterator>
#include <thread>

#include "app/app_pages.hpp"
#include "app/app_state.hpp"
#include "app/lcd_frame.hpp"

namespace qvo::e2e {
namespace {

constexpr char kPgmHeader[] = "P5\n160 43\n255\n";

LcdFrame DrawFrame(const AppState& state, PageMode mode,
                   const std::optional<SessionNumbers>& session = std::nullopt) {
  Graphics graphics;
  AppPages pages(graphics);
  const CanvasHandle canvas = graphics.Canvases().CreateCanvas(kLcdWidth, kLcdHeight, 8);
  pages.DrawPage(PageInputsOf(mode, state, {12, 0, 0}, session), canvas);
  LcdBitmap bitmap;
  CanvasToLcdBitmap(graphics.Canvases(), canvas, bitmap);
  return bitmap.pixels;
}

bool InClock(size_t index) {
  const size_t x = index % kLcdWidth;
  const size_t y = index / kLcdWidth;
  return x >= 124 && x <= 158 && y >= 1 && y <= 8;
}

}  // namespace

std::optional<LcdFrame> ReadPgmFrame(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const std::string header = kPgmHeader;
  if (bytes.size() != header.size() + kLcdPixelCount ||
      bytes.compare(0, header.size(), header) != 0) {
    return std::nullopt;
  }
  LcdFrame frame;
  for (size_t i = 0; i < frame.size(); ++i) {
    frame[i] = static_cast<uint8_t>(255 - static_cast<uint8_t>(bytes[header.size() + i]));
  }
  return frame;
}

CharacterStats FakeDefaults(const std::string& name) {
  return {name, 45, 617, 1000, 880, 1000, 880658, 12, 154, 87};
}

LcdFrame ExpectedStatusFrame() { return DrawFrame(AppState{}, PageMode::kStatusPage); }

LcdFrame ExpectedStatsFrame(const CharacterStats& stats, int32_t currentClient) {
  AppState state;
  state.stats = stats;
  state.clients.currentClient = currentClient;
  return DrawFrame(state, PageMode::kStatsPage);
}

LcdFrame ExpectedSessionFrame(const SessionNumbers& session) {
  return DrawFrame(AppState{}, PageMode::kSessionPage, session);
}

LcdFrame AsLit(const LcdFrame& frame) {
  LcdFrame lit;
  for (size_t i = 0; i < frame.size(); ++i) lit[i] = frame[i] >= 128 ? 255 : 0;
  return lit;
}

bool SameButClock(const LcdFrame& a, const LcdFrame& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && !InClock(i)) return false;
  }
  return true;
}

std::string FrameArt(const LcdFrame& frame) {
  std::string art;
  for (size_t i = 0; i < frame.size(); ++i) {
    art += frame[i] >= 128 ? '#' : '.';
    if (i % kLcdWidth == kLcdWidth - 1) art += '\n';
  }
  return art;
}

FrameWait WaitForFrame(const std::string& path, const std::function<bool(const LcdFrame&)>& wanted,
                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  FrameWait wait;
  do {
    if (auto frame = ReadPgmFrame(path)) {
      wait.last = frame;
      if (wanted(*frame)) {
        wait.matched = true;
        return wait;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return wait;
}

}  // namespace qvo::e2e
