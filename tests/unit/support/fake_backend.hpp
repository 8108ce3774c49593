/*
 * Stands in for an LCD backend in tests: each override appends a short name to one shared list, so
 * the order of calls can be checked across methods, and those with a result return the value set
 * beforehand, 0 by default.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lcd/backends/lcd_backend.hpp"

namespace qvo::test {

// A backend that records what the front passes on and answers as scripted.
class FakeBackend final : public LcdBackend {
 public:
  uint32_t Start() override { return Log("start", startResult); }
  void Stop() override { Log("stop", 0); }
  uint32_t OpenScreen(std::string_view appName) override {
    openedAs = appName;
    return Log("open", openResult);
  }
  void CloseScreen() override { Log("close", 0); }
  uint32_t ShowFrame(const LcdBitmap& bitmap) override {
    // Keeps the first pixel only; -1 means that no frame has come yet.
    shownPixel = bitmap.pixels[0];
    return Log("show", showResult);
  }
  uint32_t BringToFront() override { return Log("front", frontResult); }
  uint32_t ReadButtons(uint32_t& buttons) override {
    // Written even when buttonsResult is set to an error.
    buttons = buttonWord;
    return Log("buttons", buttonsResult);
  }

  uint32_t startResult = 0;
  uint32_t openResult = 0;
  uint32_t showResult = 0;
  uint32_t frontResult = 0;
  uint32_t buttonsResult = 0;
  uint32_t buttonWord = 0;
  std::vector<std::string> calls;
  std::string openedAs;
  int shownPixel = -1;

 private:
  uint32_t Log(const char* name, uint32_t result) {
    calls.emplace_back(name);
    return result;
  }
};

}  // namespace qvo::test
