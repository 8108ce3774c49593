#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "lcd/display.hpp"
#include "lcd/frame_exchange.hpp"
#include "platform/result.hpp"
#include "web/web_address.hpp"
#include "web/web_server.hpp"

namespace qvo {

// The web view as the applet runs it (--web): it listens before the game starts, so that a
// port taken stops the applet before anything is started, and serves once the applet is
// confined, from before the loop until the displays are shut down. As a display it hands the
// frames and sessions to the server's threads and takes back the presses made in the view.
class AppletWebView final : public Display {
 public:
  // Nothing when no address is asked for; an Error when the view cannot listen there.
  static Result<std::unique_ptr<AppletWebView>> Open(const std::optional<WebAddress>& address);
  // How many descriptors the view may hold at once (none when not asked for).
  static size_t DescriptorsHeld(const std::optional<WebAddress>& address);

  // Starts answering. A failure comes after the game started: the view is closed and the
  // applet goes on without it.
  Status Serve();
  const std::string& Url() const { return url_; }

  uint32_t Show(const LcdBitmap& frame, const SessionView* sessions) override;
  // Tells the viewers the applet has ended.
  void ShutDown() override;

 private:
  FrameExchange frames_;
  std::unique_ptr<WebServer> server_;
  std::string url_;
};

}  // namespace qvo
