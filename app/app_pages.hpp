#pragma once
#include <optional>

#include "app/app_state.hpp"
#include "pages/page_inputs.hpp"
#include "platform/clock.hpp"
#include "render/graphics.hpp"
#include "session/session_numbers.hpp"

namespace qvo {

enum class PageMode { kStatsPage, kStatusPage, kSessionPage };

// What the page of that mode shows now: the stats page the shown character, its client number
// and the clock to the second; the status page only the fixed version texts; the session page
// the shown client's session, given here.
PageInputs PageInputsOf(PageMode mode, const AppState& state, const LocalTime& time,
                        const std::optional<SessionNumbers>& session = std::nullopt);

// Draws a page of the applet on a canvas.
class PageDrawer {
 public:
  virtual ~PageDrawer() = default;
  virtual void DrawPage(const PageInputs& inputs, CanvasHandle canvas) = 0;
};

// The applet's pages, drawn with the applet's graphics.
class AppPages final : public PageDrawer {
 public:
  explicit AppPages(Graphics& graphics) : graphics_(graphics) {}
  void DrawPage(const PageInputs& inputs, CanvasHandle canvas) override;

 private:
  Graphics& graphics_;
};

}  // namespace qvo
