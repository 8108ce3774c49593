#include "app/page_key.hpp"

namespace qvo {

// The status page shows only the fixed version texts; the stats page the character, the
// client number and the clock to the second.
bool PageKey::Matches(PageMode mode, const AppState& state, const LocalTime& time) const {
  if (mode != mode_) return false;
  if (mode == PageMode::kStatusPage) return true;
  return time == time_ && state.clients.currentClient == currentClient_ && state.stats == stats_;
}

void PageKey::Take(PageMode mode, const AppState& state, const LocalTime& time) {
  mode_ = mode;
  stats_ = state.stats;
  currentClient_ = state.clients.currentClient;
  time_ = time;
}

}  // namespace qvo
