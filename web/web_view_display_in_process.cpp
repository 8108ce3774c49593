/*
 * Fits an AppletWebView to the display interface by forwarding each call to it, and supplies the
 * interface's static functions. The wrapper adds no state or thread of its own.
 */
#include "web/applet_web_view.hpp"
#include "web/web_view_display.hpp"

namespace qvo {
namespace {

// Windows: the view's threads in the applet's process, fed through its frame exchange.
class InProcessWebView final : public WebViewDisplay {
 public:
  // Takes sole ownership; the view must not be null, as no method checks it.
  explicit InProcessWebView(std::unique_ptr<AppletWebView> view) : view_(std::move(view)) {}

  Status Serve() override { return view_->Serve(); }
  const std::string& Url() const override { return view_->Url(); }
  uint32_t Show(const LcdBitmap& frame, const SessionView* sessions) override {
    return view_->Show(frame, sessions);
  }
  void ShutDown() override { view_->ShutDown(); }

 private:
  std::unique_ptr<AppletWebView> view_;
};

}  // namespace

Result<std::unique_ptr<WebViewDisplay>> WebViewDisplay::Open(
    const std::optional<WebAddress>& address, Tell) {
  Result<std::unique_ptr<AppletWebView>> view = AppletWebView::Open(address);
  if (!view.ok()) return view.error();
  // Success with a null view becomes a null display. Wrapping it instead would look like a working
  // display and crash on the first call.
  if (!*view) return std::unique_ptr<WebViewDisplay>();
  return std::unique_ptr<WebViewDisplay>(std::make_unique<InProcessWebView>(std::move(*view)));
}

size_t WebViewDisplay::DescriptorsHeld(const std::optional<WebAddress>& address) {
  return AppletWebView::DescriptorsHeld(address);
}

}  // namespace qvo
