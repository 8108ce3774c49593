#include <cstdio>
#include <string>
#include <vector>

#include "app/app_pages.hpp"
#include "app/backend_factory.hpp"
#include "app/command_line.hpp"
#include "app/main_loop.hpp"
#include "app/version.hpp"
#include "client/client_layout.hpp"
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
  PlatformStart started = StartPlatform(kClientExecutable);
  if (!started.services) return started.exitCode;
  InstallStopHandlers();
  PlatformServices& platform = *started.services;
  AppState state;
  Graphics graphics;
  const SystemClock clock;
  AppPages pages(graphics, state);
  const auto backend = MakeLcdBackend(options, platform.softButtonKeys);
  LcdSdkFront sdk(*backend);
  LcdConnection lcd(sdk, graphics.Canvases(), LcdAppName(state.appVersion));
  ClientScanner scanner(*platform.processes);
  ProcessLoopHost host;
  MainLoop loop(state, {scanner, *platform.memory, graphics.Canvases(), pages, clock, lcd,
                        *platform.keyboard, host});
  loop.Run(options.passes, options.passIntervalMs);
  return 0;
}

int RefuseUsage(const std::string& program, const std::string& error) {
  std::fprintf(stderr, "qvo-lcd: %s\n%s", error.c_str(), UsageText(program).c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 0 ? argv[0] : "qvo-lcd";
  const ParseResult parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) return RefuseUsage(program, parsed.error);
  const Options& options = *parsed.options;
  if (options.help) {
    std::fputs(UsageText(program).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts("qvo-lcd " QVO_VERSION);
    return 0;
  }
  if (!ServesLcdChoice(options.lcd)) {
    return RefuseUsage(program, "--lcd " + LcdChoiceName(options.lcd) +
                                    " is not available on this operating system");
  }
  return RunApplet(options);
}
