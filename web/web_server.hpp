#pragma once
#include <memory>
#include <string>

#include "lcd/frame_exchange.hpp"
#include "platform/result.hpp"
#include "platform/server_socket.hpp"
#include "web/web_address.hpp"

namespace qvo {

inline constexpr int kMaxViewers = 64;          // live pages at once; more get 503
inline constexpr int kMaxConnections = 320;     // all connections at once
inline constexpr int kIdleTimeoutSeconds = 10;  // silent or not-reading connections end
// Descriptors the server may hold at once: the connections, one more accepted only to be
// closed, the listening socket, its event and wake-up descriptors, and some room.
inline constexpr int kMostServerDescriptors = kMaxConnections + 8;
// Connections one peer may hold (a local user on loopback, an address elsewhere): a quarter
// of all, so that no one peer can take every slot; more are closed as they come.
inline constexpr int kConnectionsPerPeer = kMaxConnections / 4;

struct WebServerConfig {
  WebAddress address;
  std::string token;  // empty: none asked for (loopback)
};

// The web view's HTTP side (libmicrohttpd, one event-driven thread, plus one thread that
// wakes waiting viewers when a frame arrives). The loop talks to it only through the
// FrameExchange.
class WebServer {
 public:
  // Loads the library and listens on the address, starting no thread: what can fail is done
  // before the game starts, and the threads start only under the applet's confinement.
  // An Error (the system's error number, 0 where there is none) when the address cannot be
  // served.
  static Result<std::unique_ptr<WebServer>> Open(const WebServerConfig& config,
                                                 FrameExchange& frames);
  virtual ~WebServer() = default;
  // Starts answering on the address Open listens on. Its threads never take SIGINT, SIGTERM
  // or SIGHUP, which are the main thread's to handle.
  virtual Status Serve() = 0;
  // Tells every viewer the applet has ended, then closes all connections.
  virtual void Stop() = 0;
  virtual int ViewerCount() const = 0;
  // The socket Open listens on, until Serve hands it to the library.
  virtual ServerSocket ListeningSocket() const = 0;
};

}  // namespace qvo
