#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_pages.hpp"
#include "app/command_line.hpp"
#include "app/main_loop.hpp"
#include "lcd/lcd_device.hpp"
#include "app/backend_factory.hpp"
#include "lcd/sdk/lcd_sdk_front.hpp"
#include "platform/platform_services.hpp"
#include "platform/process_control.hpp"
#ifdef QVO_HAS_WEB
#include "app/frame_tap.hpp"
#include "web/web_view.hpp"
#endif

namespace {

using namespace qvo;

class ProcessLoopHost final : public LoopHost {
 public:
  void Sleep(int milliseconds) override { SleepMilliseconds(milliseconds); }
  bool StopRequested() override { return qvo::StopRequested(); }
  void ReportAccessDenied(int32_t pid) override { TellUser(AccessDeniedAdvice(pid)); }
};

#ifdef QVO_HAS_WEB
// The web view, when asked for: serves from before the loop until after it.
class WebSide {
 public:
  bool Start(const Options& options) {
    if (!options.web) return true;
    StartedView view = StartWebView(*options.web, frames_);
    if (!view.server) {
      std::fprintf(stderr, "qvo-lcd: web view: %s\n", view.error.c_str());
      return false;
    }
    server_ = std::move(view.server);
    std::printf("Web view: %s\n", view.url.c_str());
    std::fflush(stdout);
    return true;
  }
  PageTap* Tap(PageDrawer& pages, CanvasStore& canvases) {
    if (server_) tap_.emplace(pages, canvases, frames_);
    return tap_ ? &*tap_ : nullptr;
  }

 private:
  FrameExchange frames_;
  std::unique_ptr<WebServer> server_;
  std::optional<FrameTap> tap_;
};
#else
class WebSide {
 public:
  bool Start(const Options&) { return true; }
  PageTap* Tap(PageDrawer&, CanvasStore&) { return nullptr; }
};
#endif

int RunApplet(const Options& options) {
  if (const int verdict = CheckStartup()) return verdict == kStartupDeclined ? 0 : verdict;
  WebSide web;
  if (!web.Start(options)) return 1;
  InstallStopHandlers();
  PlatformServices platform = MakePlatformServices();
  AppState state;
  Graphics graphics;
  SystemClock clock;
  AppPages pages(graphics, state, clock);
  const auto backend = MakeLcdBackend(options, platform.softButtonKeys);
  LcdSdkFront sdk(*backend);
  LcdDevice device(sdk, graphics.Canvases());
  LcdConnection lcd(device, graphics.Canvases(), pages, state.appVersion);
  ClientScanner scanner(*platform.processes);
  ProcessLoopHost host;
  PageTap* tap = web.Tap(pages, graphics.Canvases());
  MainLoop loop(state, {scanner, *platform.memory, lcd, *platform.keyboard, host, tap});
  loop.Run(options.passes, options.passIntervalMs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 0 ? argv[0] : "qvo-lcd";
  const ParseResult parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::fprintf(stderr, "qvo-lcd: %s\n%s", parsed.error.c_str(), UsageText(program).c_str());
    return 2;
  }
  if (parsed.options->help) {
    std::fputs(UsageText(program).c_str(), stdout);
    return 0;
  }
#ifndef QVO_HAS_WEB
  if (parsed.options->web) {
    std::fputs("qvo-lcd: --web is not available in this build\n", stderr);
    return 2;
  }
#endif
  if (parsed.options->version) {
    std::puts(kAppVersion);
    return 0;
  }
  return RunApplet(*parsed.options);
}
