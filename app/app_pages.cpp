/*
 * Picks what one page needs out of the application state and passes such inputs on to the drawing
 * code. A mode that is neither the status nor the session page gets the stats page.
 */
#include "app/app_pages.hpp"

namespace qvo {

PageInputs PageInputsOf(PageMode mode, const AppState& state, const LocalTime& time,
                        const std::optional<SessionNumbers>& session) {
  if (mode == PageMode::kStatusPage) {
    return StatusPageInputs{state.pageFont, state.appVersion, state.clientVersion};
  }
  if (mode == PageMode::kSessionPage) {
    return SessionPageInputsOf(state.stats.name, session, state.pageFont, time);
  }
  return StatsPageInputs{state.stats, state.clients.currentClient, state.levels, state.pageFont,
                         time};
}

void AppPages::DrawPage(const PageInputs& inputs, CanvasHandle canvas) {
  qvo::DrawPage(graphics_, canvas, inputs);
}

}  // namespace qvo
