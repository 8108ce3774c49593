#pragma once
#include <variant>

#include "pages/session_page.hpp"
#include "pages/stats_page.hpp"
#include "pages/status_page.hpp"

namespace qvo {

// One of the applet's pages with everything it shows: a page drawn from equal inputs is the
// same page, so the inputs are also the key under which a drawn page is kept.
using PageInputs = std::variant<StatsPageInputs, StatusPageInputs, SessionPageInputs>;

void DrawPage(Graphics& graphics, CanvasHandle canvas, const PageInputs& inputs);

}  // namespace qvo
