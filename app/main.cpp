#include <cstdio>
#include <string>
#include <vector>

#include "app/app_pages.hpp"
#include "app/command_line.hpp"
#include "app/main_loop.hpp"
#include "app/version.hpp"
#include "lcd/lcd_device.hpp"
#include "app/backend_factory.hpp"
#include "lcd/sdk/lcd_sdk_front.hpp"
#include "platform/platform_services.hpp"
#include "platform/process_control.hpp"

namespace {

using namespace qvo;

class ProcessLoopHost final : public LoopHost {
 public:
  void Sleep(int milliseconds) override { SleepMilliseconds(milliseconds); }
  bool StopRequested() override { return qvo::StopRequested(); }
  void ReportAccessDenied(int32_t pid) override { TellUser(AccessDeniedAdvice(pid)); }
};

int RunApplet(const Options& options) {
  if (const int verdict = CheckStartup()) return verdict == kStartupDeclined ? 0 : verdict;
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
  MainLoop loop(state, {scanner, *platform.memory, lcd, *platform.keyboard, host});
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
  if (parsed.options->version) {
    std::puts("qvo-lcd " QVO_VERSION);
    return 0;
  }
  return RunApplet(*parsed.options);
}
