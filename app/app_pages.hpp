#pragma once
#include "app/app_state.hpp"
#include "platform/clock.hpp"
#include "render/graphics.hpp"

namespace qvo {

enum class PageMode { kStatsPage, kStatusPage };

// Draws a page of the applet on a canvas.
class PageDrawer {
 public:
  virtual ~PageDrawer() = default;
  virtual void DrawPage(PageMode mode, const LocalTime& time, CanvasHandle canvas) = 0;
};

// The applet's pages, drawn from its state.
class AppPages final : public PageDrawer {
 public:
  AppPages(Graphics& graphics, const AppState& state) : graphics_(graphics), state_(state) {}
  void DrawPage(PageMode mode, const LocalTime& time, CanvasHandle canvas) override;

 private:
  Graphics& graphics_;
  const AppState& state_;
};

}  // namespace qvo
