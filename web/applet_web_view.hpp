#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.hpp"
#include "web/frame_exchange.hpp"
#include "web/web_address.hpp"
#include "web/web_server.hpp"

namespace qvo {

// The web view as the applet runs it (--web): it listens before the game starts, so that a
// port taken stops the applet before anything is started, and serves once the applet is
// confined, from before the loop until after it.
class AppletWebView {
 public:
  // Nothing when no address is asked for; an Error when the view cannot listen there.
  static Result<std::unique_ptr<AppletWebView>> Open(const std::optional<WebAddress>& address);
  // How many descriptors the view may hold at once (none when not asked for).
  static size_t DescriptorsHeld(const std::optional<WebAddress>& address);

  // Starts answering. A failure comes after the game started: the view is closed and the
  // applet goes on without it.
  Status Serve();
  const std::string& Url() const { return url_; }
  // The tap's other end, where the pages go and the presses come from: nothing once the view
  // could not serve.
  FrameExchange* Frames() { return server_ ? &frames_ : nullptr; }

 private:
  FrameExchange frames_;
  std::unique_ptr<WebServer> server_;
  std::string url_;
};

}  // namespace qvo
