#pragma once
#include <cstdint>

#include "app/app_pages.hpp"
#include "app/app_state.hpp"
#include "platform/clock.hpp"

namespace qvo {

// What a page shows beyond what is fixed at start-up. A pass whose page would show the same
// as the page on the LCD can hand that page on again instead of drawing it anew.
class PageKey {
 public:
  bool Matches(PageMode mode, const AppState& state, const LocalTime& time) const;
  void Take(PageMode mode, const AppState& state, const LocalTime& time);

 private:
  PageMode mode_ = PageMode::kStatusPage;
  CharacterStats stats_;
  int32_t currentClient_ = 0;
  LocalTime time_;
};

}  // namespace qvo
