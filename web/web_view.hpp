#pragma once
#include <memory>
#include <string>

#include "web/web_server.hpp"

namespace qvo {

struct StartedView {
  std::unique_ptr<WebServer> server;
  std::string url;  // what the player opens
};

// Readies the view on the address: listens, but answers only once its server's Serve is
// called. Any address but loopback gets a random token that every request must carry; the URL
// holds it.
Result<StartedView> OpenWebView(const WebAddress& address, FrameExchange& frames);

}  // namespace qvo
