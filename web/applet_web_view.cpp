#include "web/applet_web_view.hpp"

#include "web/web_view.hpp"

namespace qvo {

Result<std::unique_ptr<AppletWebView>> AppletWebView::Open(
    const std::optional<WebAddress>& address) {
  if (!address) return std::unique_ptr<AppletWebView>();
  auto view = std::make_unique<AppletWebView>();
  Result<StartedView> started = OpenWebView(*address, view->frames_);
  if (!started.ok()) return Error{1, started.error().message};
  view->server_ = std::move(started->server);
  view->url_ = started->url;
  return view;
}

size_t AppletWebView::DescriptorsHeld(const std::optional<WebAddress>& address) {
  return address ? static_cast<size_t>(kMostServerDescriptors) : 0;
}

Status AppletWebView::Serve() {
  if (const Status served = server_->Serve(); !served.ok()) {
    server_.reset();
    return Error{1, served.error().message};
  }
  return {};
}

uint32_t AppletWebView::Show(const LcdBitmap& frame, const SessionView* sessions) {
  if (HoldsPage(frame)) frames_.Publish(frame.pixels);
  if (sessions) frames_.PublishSessions(*sessions);
  return frames_.TakeButtons();
}

void AppletWebView::ShutDown() {
  if (server_) server_->Stop();
}

}  // namespace qvo
