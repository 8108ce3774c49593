#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lcd/display.hpp"
#include "platform/result.hpp"
#include "web/web_address.hpp"

namespace qvo {

// The web view as the applet runs it (--web), one of its displays. It listens before the game
// starts, so that a port taken stops the applet before anything is started, and answers once
// served. On Linux a process of its own serves it, which holds no capability and runs under a
// stricter system-call filter: the applet's process, which may read other processes, never
// parses network input. On Windows (no such capability) the applet's own threads serve it.
class WebViewDisplay : public Display {
 public:
  using Tell = std::function<void(const std::string&)>;
  // Nothing when no address is asked for; an Error (its code the exit code) when the view
  // cannot listen there or its process cannot start. Before any thread starts. `tell` hears,
  // once, that the view ended; the applet goes on without it.
  static Result<std::unique_ptr<WebViewDisplay>> Open(const std::optional<WebAddress>& address,
                                                      Tell tell);
  // How many descriptors the view may hold at once in the applet's process (none when not
  // asked for).
  static size_t DescriptorsHeld(const std::optional<WebAddress>& address);

  // Starts answering. A failure comes after the game started: the applet goes on without the
  // view, which then shows nothing.
  virtual Status Serve() = 0;
  virtual const std::string& Url() const = 0;
};

}  // namespace qvo
