#pragma once
#include <string>

#include "render/graphics.hpp"

namespace qvo {

// Everything the status page shows, held by value: two equal inputs draw the same page.
struct StatusPageInputs {
  FontHandle pageFont = kNoFont;
  std::string appVersion;
  std::string clientVersion;
  friend bool operator==(const StatusPageInputs&, const StatusPageInputs&) = default;
};

void DrawStatusPage(Graphics& graphics, CanvasHandle canvas, const StatusPageInputs& inputs);

}  // namespace qvo
