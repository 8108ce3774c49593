#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "render/graphics.hpp"
#include "session/session_numbers.hpp"

namespace qvo {

// Everything the session page shows, held by value and rounded to what it shows, so that the
// page is drawn again only when a shown figure changes.
struct SessionPageInputs {
  std::string name;
  std::optional<int64_t> expPerHour;          // over the last ten minutes
  std::optional<int64_t> secondsToNextLevel;  // none while nothing was gained
  std::optional<int64_t> playSeconds;         // none before the session started
  int32_t levelsGained = 0;
  FontHandle pageFont = kNoFont;
  LocalTime time;  // the local time in the title row
  friend bool operator==(const SessionPageInputs&, const SessionPageInputs&) = default;
};

// The page's figures from a client's session; without one, the name alone.
SessionPageInputs SessionPageInputsOf(const std::string& name,
                                      const std::optional<SessionNumbers>& session,
                                      FontHandle pageFont, const LocalTime& time);

// "1.234.567": German thousands separators.
std::string GroupedNumber(int64_t value);
// "h:mm:ss", hours as many as there are; beyond 999 hours "> 999 h".
std::string DurationText(int64_t seconds);

void DrawSessionPage(Graphics& graphics, CanvasHandle canvas, const SessionPageInputs& inputs);

}  // namespace qvo
