#include <optional>
#include <vector>

#include "app/backend_factory.hpp"
#include "lcd/sdk/file_backend.hpp"
#include "lcd/sdk/g15daemon_backend.hpp"
#include "lcd/sdk/lcd_sdk.hpp"
#include "lcd/sdk/logitech_backend.hpp"
#include "lcd/sdk/none_backend.hpp"
#include "platform/platform_services.hpp"
#include "platform/tcp_socket.hpp"

namespace qvo {
namespace {

constexpr int kRetryGapMs = 5000;
constexpr size_t kNoneStarted = static_cast<size_t>(-1);

// Offers the applet's screen to each LCD manager in turn; the first that opens it keeps it
// until the connection is dropped. When none answers, asking again waits a few seconds, so
// that managers that are not there do not slow the passes down.
class FirstAnsweringBackend final : public LcdBackend {
 public:
  explicit FirstAnsweringBackend(std::vector<std::unique_ptr<LcdBackend>> candidates)
      : candidates_(std::move(candidates)) {}

  uint32_t Start() override;
  void Stop() override;
  uint32_t OpenScreen(std::string_view appName) override;
  void CloseScreen() override {
    if (LcdBackend* backend = Active()) backend->CloseScreen();
  }
  uint32_t ShowFrame(const LcdBitmap& bitmap, uint32_t priority) override {
    LcdBackend* backend = Active();
    return backend ? backend->ShowFrame(bitmap, priority) : kLcdServiceNotActive;
  }
  uint32_t BringToFront() override {
    LcdBackend* backend = Active();
    return backend ? backend->BringToFront() : kLcdServiceNotActive;
  }
  uint32_t ReadButtons(uint32_t& buttons) override {
    LcdBackend* backend = Active();
    return backend ? backend->ReadButtons(buttons) : kLcdServiceNotActive;
  }

 private:
  LcdBackend* Active() const {
    return started_ < candidates_.size() ? candidates_[started_].get() : nullptr;
  }
  size_t StartFrom(size_t first);

  std::vector<std::unique_ptr<LcdBackend>> candidates_;
  size_t started_ = kNoneStarted;
  std::optional<int64_t> lastFailure_;
};

size_t FirstAnsweringBackend::StartFrom(size_t first) {
  for (size_t i = first; i < candidates_.size(); ++i) {
    if (candidates_[i]->Start() == kLcdSuccess) return i;
  }
  return kNoneStarted;
}

uint32_t FirstAnsweringBackend::Start() {
  if (lastFailure_ && SteadyMilliseconds() - *lastFailure_ < kRetryGapMs) {
    return kLcdServerUnavailable;
  }
  started_ = StartFrom(0);
  if (Active()) return kLcdSuccess;
  lastFailure_ = SteadyMilliseconds();
  return kLcdServerUnavailable;
}

// A manager that starts but cannot show the screen (the vendor's software without an LCD)
// gives way to the next one.
uint32_t FirstAnsweringBackend::OpenScreen(std::string_view appName) {
  uint32_t result = kLcdServerUnavailable;
  while (LcdBackend* backend = Active()) {
    result = backend->OpenScreen(appName);
    if (result == kLcdSuccess) return result;
    backend->Stop();
    started_ = StartFrom(started_ + 1);
  }
  lastFailure_ = SteadyMilliseconds();
  return result;
}

void FirstAnsweringBackend::Stop() {
  if (LcdBackend* backend = Active()) backend->Stop();
  started_ = kNoneStarted;
}

// The vendor's software first: it is what a Windows user with a G15 has.
std::unique_ptr<LcdBackend> ChooseAutomatically() {
  std::vector<std::unique_ptr<LcdBackend>> candidates;
  candidates.push_back(std::make_unique<LogitechBackend>());
  candidates.push_back(std::make_unique<G15DaemonBackend>());
  return std::make_unique<FirstAnsweringBackend>(std::move(candidates));
}

}  // namespace

// There is no terminal preview on Windows: the applet has no console.
std::unique_ptr<LcdBackend> MakeLcdBackend(const Options& options, SoftButtonKeys*) {
  switch (options.lcd) {
    case LcdChoice::kFile:
      return std::make_unique<FileBackend>(options.framePath, TellUser);
    case LcdChoice::kG15Daemon:
      return std::make_unique<G15DaemonBackend>();
    case LcdChoice::kVendorDll:
      return std::make_unique<LogitechBackend>();
    case LcdChoice::kAuto:
      return ChooseAutomatically();
    default:
      return std::make_unique<NoneBackend>();
  }
}

}  // namespace qvo
