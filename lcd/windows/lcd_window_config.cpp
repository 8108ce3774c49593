#include "lcd/windows/lcd_window_view.hpp"

#include <string>

namespace qvo {
namespace {

constexpr UINT kScaleItem = 100;  // + the scale
constexpr int kMenuScales = 4;

// Each size with its digit as the access key: Config, then 3, gives the page at 3x.
HMENU MakeConfigMenu(int scale) {
  const HMENU menu = CreatePopupMenu();
  if (!menu) return nullptr;
  for (int s = 1; s <= kMenuScales; ++s) {
    const std::wstring label = L"&" + std::to_wstring(s) + L"\u00D7 size";
    AppendMenuW(menu, MF_STRING | (s == scale ? MF_CHECKED : 0), kScaleItem + static_cast<UINT>(s),
                label.c_str());
  }
  return menu;
}

}  // namespace

// "Config": the page's size, in a menu under the button.
void LcdWindowView::ShowConfigMenu() {
  const HMENU menu = MakeConfigMenu(layout_.scale);
  if (!menu) return;
  const LayoutBox button = layout_.Button(kWindowButtonCount - 1);
  POINT corner{button.x, button.y + button.height};
  ClientToScreen(window_, &corner);
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN, corner.x,
                     corner.y, 0, window_, nullptr));
  DestroyMenu(menu);
  SetFocus(window_);
  if (chosen > kScaleItem && chosen <= kScaleItem + kMenuScales) {
    SetScale(static_cast<int>(chosen - kScaleItem));
  }
}

}  // namespace qvo
