#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_pages.hpp"
#include "app/character_log.hpp"
#include "app/command_line.hpp"
#include "app/launch_loop_host.hpp"
#include "app/log_time_texts.hpp"
#include "app/main_loop.hpp"
#include "app/version.hpp"
#include "client/client_layout.hpp"
#include "lcd/lcd_connection.hpp"
#include "lcd/lcd_sdk_front.hpp"
#include "platform/launched_command.hpp"
#include "platform/platform_services.hpp"
#include "platform/private_file.hpp"
#include "platform/process_confinement.hpp"
#include "platform/process_control.hpp"
#include "platform/replace_file.hpp"
#include "web/web_view_display.hpp"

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

// The CSV log of --log, made before the game starts and before the system-call filter, under
// which the applet may open no file for writing; writing to one already open stays allowed.
Result<std::unique_ptr<CharacterLog>> StartLogIfAsked(const Options& options) {
  if (!options.logFolder) return std::unique_ptr<CharacterLog>();
  const std::string& folder = *options.logFolder;
  const std::string name = LogFileName(LocalCalendarTime(SystemClock().UnixSeconds()));
  Result<std::unique_ptr<AppendFile>> file = CreatePrivateFile(folder, name);
  if (!file.ok()) return file.error();
  const bool separated = folder.ends_with('/') || folder.ends_with('\\');
  auto log = std::make_unique<CharacterLog>(std::move(*file),
                                            folder + (separated ? "" : "/") + name, TellUser);
  if (const Status header = log->WriteHeader(); !header.ok()) return header.error();
  return log;
}

// A view that cannot serve after the game started leaves the applet without it.
void ServeWebView(std::unique_ptr<WebViewDisplay>& view) {
  if (!view) return;
  if (const Status served = view->Serve(); !served.ok()) {
    TellUser("web view: " + served.error().message);
    view.reset();
    return;
  }
  std::printf("Web view: %s\n", view->Url().c_str());
  std::fflush(stdout);
}

// The kernel's refusals are what the applet promises: without them it does not run.
Error Unconfined(const Error& error) {
  return Error{1, error.message +
                      "; the applet does not run without its confinement (see README, "
                      "'Linux permissions')"};
}

// What start-up made before the loop: the view's port, the log, the game.
struct Started {
  std::unique_ptr<WebViewDisplay> web;
  std::unique_ptr<CharacterLog> log;
  std::unique_ptr<LaunchedCommand> launched;
};

// In the order the confinement needs: what it would refuse comes before it, and it is tried
// before the game starts. The web view's process is started once the trial passed, so that a
// system that refuses the filter is told as such. No thread exists before it, since it covers only
// the calling thread and the threads it starts later. An error's message is for the user, its code
// the exit code.
Result<Started> StartUnderConfinement(const Options& options) {
  LimitPrivileges();
  const Confinement confinement{options.lcd == LcdChoice::kFile ? options.framePath : "",
                                !options.command.empty()};
  if (const Status tried = CheckConfinement(confinement); !tried.ok()) {
    return Unconfined(tried.error());
  }
  Result<std::unique_ptr<WebViewDisplay>> web = WebViewDisplay::Open(options.web, TellUser);
  if (!web.ok()) return Error{web.error().code, "web view: " + web.error().message};
  Result<std::unique_ptr<CharacterLog>> log = StartLogIfAsked(options);
  if (!log.ok()) return Error{1, "--log: " + log.error().message};
  Result<std::unique_ptr<LaunchedCommand>> launched = StartCommandIfAny(options);
  if (!launched.ok()) return launched.error();
  if (options.lcd == LcdChoice::kHidraw || options.lcd == LcdChoice::kAuto) {
    const std::string named = options.lcd == LcdChoice::kHidraw ? options.framePath : "";
    if (const Status kept = KeepLcdNodeReachable(named); !kept.ok()) TellUser(kept.error().message);
  }
  if (const Status refused = RefuseWritesToOtherProcesses(confinement); !refused.ok()) {
    return Unconfined(refused.error());
  }
  return Started{std::move(*web), std::move(*log), std::move(*launched)};
}

int RunApplet(const Options& options) {
  Result<Started> started = StartUnderConfinement(options);
  if (!started.ok()) {
    TellUser(started.error().message);
    return started.error().code;
  }
  auto& [web, log, launched] = *started;
  ServeWebView(web);
  Result<PlatformServices> services =
      StartPlatform(!launched, WebViewDisplay::DescriptorsHeld(options.web));
  if (!services.ok()) return services.error().code;
  PlatformServices& platform = *services;
  AppState state;
  Graphics graphics;
  const SystemClock clock;
  AppPages pages(graphics);
  const auto backend =
      RowOf(SystemLcdChoices(), options.lcd).make({options.framePath, platform.softButtonKeys});
  LcdSdkFront sdk(*backend);
  LcdConnection lcd(sdk, LcdAppName(state.appVersion));
  ClientScanner scanner(*platform.processes, *platform.memory,
                        [](int32_t pid) { TellUser(UnreadableClientAdvice(pid)); });
  ProcessLoopHost processHost;
  std::optional<LaunchLoopHost> launchHost;
  if (launched) launchHost.emplace(processHost, *launched, state.clients);
  LoopHost& host = launchHost ? static_cast<LoopHost&>(*launchHost) : processHost;
  std::vector<Display*> displays{&lcd};
  if (web) displays.push_back(web.get());
  MainLoop loop(state, {scanner, *platform.memory, graphics.Canvases(), pages, clock, displays,
                        *platform.keyboard, host, log.get()});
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
    std::fprintf(stderr,
                 "qvo-lcd: --lcd file:%s names a folder; give the path of a file to "
                 "write the frames to\n",
                 options.framePath.c_str());
    return 2;
  }
  return RunApplet(options);
}
