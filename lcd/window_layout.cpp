#include "lcd/window_layout.hpp"

#include <algorithm>

#include "lcd/lcd_bitmap.hpp"

namespace qvo {
namespace {

// In pixels at 96 DPI.
constexpr int kMargin = 8;
constexpr int kButtonHeight = 24;
constexpr int kSoftButtonWidth = 40;
constexpr int kConfigButtonWidth = 64;
constexpr int kButtonGap = 8;

}  // namespace

int WindowLayout::Physical(int logical) const {
  return (logical * dpi + kDefaultDpi / 2) / kDefaultDpi;
}

// Soft buttons from the left; "Config" after a double gap.
int WindowLayout::RowWidth() const {
  return Physical(4 * (kSoftButtonWidth + kButtonGap) + kButtonGap + kConfigButtonWidth);
}

int WindowLayout::ClientWidth() const {
  return std::max(kLcdWidth * scale, RowWidth()) + 2 * Physical(kMargin);
}

int WindowLayout::ClientHeight() const {
  return kLcdHeight * scale + 3 * Physical(kMargin) + Physical(kButtonHeight);
}

LayoutBox WindowLayout::Page() const {
  const int width = kLcdWidth * scale;
  return {(ClientWidth() - width) / 2, Physical(kMargin), width, kLcdHeight * scale};
}

// Edges placed in 96-DPI units first, so that rounding never lets two buttons touch.
LayoutBox WindowLayout::Button(int index) const {
  int left = index * (kSoftButtonWidth + kButtonGap);
  int right = left + kSoftButtonWidth;
  if (index >= 4) {
    left += kButtonGap;
    right = left + kConfigButtonWidth;
  }
  const int row = (ClientWidth() - RowWidth()) / 2;
  const int y = kLcdHeight * scale + 2 * Physical(kMargin);
  return {row + Physical(left), y, Physical(right) - Physical(left), Physical(kButtonHeight)};
}

int DefaultScale(int dpi) {
  return std::clamp((2 * dpi + kDefaultDpi / 2) / kDefaultDpi, 1, kLargestScale);
}

int ScaleFittingClient(int width, int height, int dpi) {
  int scale = kLargestScale;
  while (scale > 1) {
    const WindowLayout layout{scale, dpi};
    if (layout.ClientWidth() <= width && layout.ClientHeight() <= height) break;
    --scale;
  }
  return scale;
}

}  // namespace qvo
