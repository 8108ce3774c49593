#pragma once
#include <string_view>

namespace qvo {

// The one page of the web view: the LCD drawn from /events, four soft buttons, no external
// assets. ?theme=lcd (default) or ?theme=transparent for stream overlays.
std::string_view ViewPageHtml();

}  // namespace qvo
