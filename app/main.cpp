#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_pages.hpp"
#include "app/command_line.hpp"
#include "app/launch_loop_host.hpp"
#include "app/main_loop.hpp"
#include "app/version.hpp"
#include "client/client_layout.hpp"
#include "lcd/sdk/lcd_sdk_front.hpp"
#include "platform/launched_command.hpp"
#include "platform/platform_services.hpp"
#include "platform/process_confinement.hpp"
#include "platform/process_control.hpp"
#include "platform/replace_file.hpp"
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

// The game's command, started before the system-call filter that would refuse it; without
// one (nothing started), stop signals end the loop.
Result<std::unique_ptr<LaunchedCommand>> StartCommandIfAny(const Options& options) {
  if (options.command.empty()) {
    InstallStopHandlers();
    return std::unique_ptr<LaunchedCommand>();
  }
  return LaunchCommand(options.command);
}

#ifdef QVO_HAS_WEB
// The web view, when asked for: listens before the game starts, so that a port taken stops
// the applet before anything is started, and serves once the applet is confined, from before
// the loop until after it.
class WebSide {
 public:
  static size_t DescriptorsHeld(const Options& options) {
    return options.web ? static_cast<size_t>(kMostServerDescriptors) : 0;
  }
  bool Open(const Options& options) {
    if (!options.web) return true;
    StartedView view = OpenWebView(*options.web, frames_);
    if (!view.server) {
      std::fprintf(stderr, "qvo-lcd: web view: %s\n", view.error.c_str());
      return false;
    }
    server_ = std::move(view.server);
    url_ = view.url;
    return true;
  }
  // A failure here comes after the game started: the applet goes on without the view.
  void Serve() {
    if (!server_) return;
    if (std::string error; !server_->Serve(error)) {
      TellUser("web view: " + error);
      server_.reset();
      return;
    }
    std::printf("Web view: %s\n", url_.c_str());
    std::fflush(stdout);
  }
  PageTap* Tap(CanvasStore& canvases) {
    if (server_) tap_.emplace(canvases, frames_);
    return tap_ ? &*tap_ : nullptr;
  }

 private:
  FrameExchange frames_;
  std::unique_ptr<WebServer> server_;
  std::string url_;
  std::optional<FrameTap> tap_;
};
#else
class WebSide {
 public:
  static size_t DescriptorsHeld(const Options&) { return 0; }
  bool Open(const Options&) { return true; }
  void Serve() {}
  PageTap* Tap(CanvasStore&) { return nullptr; }
};
#endif

// No thread exists before the confinement, which covers only the calling thread and the
// threads it starts later.
int RunApplet(const Options& options) {
  LimitPrivileges();
  WebSide web;
  if (!web.Open(options)) return 1;
  Result<std::unique_ptr<LaunchedCommand>> launch = StartCommandIfAny(options);
  if (!launch.ok()) {
    TellUser(launch.error().message);
    return launch.error().code;
  }
  const std::unique_ptr<LaunchedCommand> launched = std::move(*launch);
  const bool writesFrameFile = options.lcd == LcdChoice::kFile;
  if (const Status refused = RefuseWritesToOtherProcesses(writesFrameFile); !refused.ok()) {
    TellUser(refused.error().message);
  }
  web.Serve();
  Result<PlatformServices> started = StartPlatform(!launched, WebSide::DescriptorsHeld(options));
  if (!started.ok()) return started.error().code;
  PlatformServices& platform = *started;
  AppState state;
  Graphics graphics;
  const SystemClock clock;
  AppPages pages(graphics, state);
  const auto backend = RowOf(SystemLcdChoices(), options.lcd)
                           .make({options.framePath, platform.softButtonKeys});
  LcdSdkFront sdk(*backend);
  LcdConnection lcd(sdk, graphics.Canvases(), LcdAppName(state.appVersion));
  ClientScanner scanner(*platform.processes, *platform.memory,
                        [](int32_t pid) { TellUser(UnreadableClientAdvice(pid)); });
  ProcessLoopHost processHost;
  std::optional<LaunchLoopHost> launchHost;
  if (launched) launchHost.emplace(processHost, *launched, state.clients);
  LoopHost& host = launchHost ? static_cast<LoopHost&>(*launchHost) : processHost;
  MainLoop loop(state, {scanner, *platform.memory, graphics.Canvases(), pages, clock, lcd,
                        *platform.keyboard, host, web.Tap(graphics.Canvases())});
  loop.Run(options.passes, options.passIntervalMs);
  return launched ? launched->ExitStatus().value_or(0) : 0;
}

int RefuseUsage(const std::string& program, const std::string& error) {
  std::fprintf(stderr, "qvo-lcd: %s\n%s", error.c_str(),
               UsageText(program, SystemLcdChoices()).c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 0 ? argv[0] : "qvo-lcd";
  const LcdChoiceTable choices = SystemLcdChoices();
  const ParseResult parsed =
      ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), choices);
  if (!parsed.options) return RefuseUsage(program, parsed.error);
  const Options& options = *parsed.options;
  if (options.help) {
    std::fputs(UsageText(program, choices).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts("qvo-lcd " QVO_VERSION);
    return 0;
  }
  if (const auto unavailable = UnavailableLcdChoice(options, choices)) {
    return RefuseUsage(program, *unavailable);
  }
  if (options.lcd == LcdChoice::kFile && IsFolder(options.framePath)) {
    std::fprintf(stderr, "qvo-lcd: --lcd file:%s names a folder; give the path of a file to "
                 "write the frames to\n", options.framePath.c_str());
    return 2;
  }
#ifndef QVO_HAS_WEB
  if (options.web) return RefuseUsage(program, "--web is not available in this build");
#endif
  return RunApplet(options);
}
