#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lcd/backends/lcd_backend.hpp"
#include "platform/clock.hpp"

namespace qvo {

// Offers the applet's screen to each LCD manager in turn; the first that opens it keeps it
// until the connection is dropped, or until it has lost its device while a manager before it
// answers (a g15daemon started later takes the keyboard from its hidraw node). When none
// answers, asking again waits a few seconds, so that managers that are not there do not slow
// the passes down; a caller whose managers are cheap to ask (a local port) may give a shorter
// wait. The same wait lies between two looks at the earlier managers.
class FirstAnsweringBackend final : public LcdBackend {
 public:
  static constexpr int64_t kRetryGapMs = 5000;

  explicit FirstAnsweringBackend(std::vector<std::unique_ptr<LcdBackend>> candidates,
                                 std::function<int64_t()> now = SteadyMilliseconds,
                                 int64_t retryGapMs = kRetryGapMs)
      : candidates_(std::move(candidates)), now_(std::move(now)), retryGapMs_(retryGapMs) {}

  uint32_t Start() override;
  void Stop() override;
  uint32_t OpenScreen(std::string_view appName) override;
  void CloseScreen() override;
  uint32_t ShowFrame(const LcdBitmap& bitmap) override;
  uint32_t BringToFront() override;
  uint32_t ReadButtons(uint32_t& buttons) override;

 private:
  LcdBackend* Active() const { return started_ ? candidates_[*started_].get() : nullptr; }
  std::optional<size_t> StartFrom(size_t first);
  bool TakeEarlierManager();

  std::vector<std::unique_ptr<LcdBackend>> candidates_;
  std::function<int64_t()> now_;
  int64_t retryGapMs_;
  std::optional<size_t> started_;
  std::optional<int64_t> lastFailure_;
  std::optional<int64_t> lastEarlierLook_;
  std::string appName_;
};

}  // namespace qvo
