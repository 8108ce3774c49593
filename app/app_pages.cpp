#include "app/app_pages.hpp"

#include "render/stats_page.hpp"
#include "render/status_page.hpp"

namespace qvo {

void AppPages::DrawPage(PageMode mode, const LocalTime& time, CanvasHandle canvas) {
  switch (mode) {
    case PageMode::kStatsPage:
      DrawStatsPage(graphics_, canvas,
                    {state_.stats, state_.clients.currentClient, state_.levels, state_.pageFont,
                     time});
      return;
    case PageMode::kStatusPage:
      DrawStatusPage(graphics_, canvas,
                     {state_.pageFont, state_.appVersion, state_.clientVersion});
      return;
  }
}

}  // namespace qvo
