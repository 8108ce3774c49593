#include "web/view_page.hpp"

namespace qvo {
namespace {
// web/view_page.html, as bytes. The page reads its theme and token from its own address and
// sends nothing of them back into the markup, so no request text ever reaches the document.
#include "web/view_page_html.inc"
}  // namespace

std::string_view ViewPageHtml() { return {kViewPageBytes, sizeof kViewPageBytes}; }

}  // namespace qvo
