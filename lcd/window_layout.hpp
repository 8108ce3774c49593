#pragma once

#include "platform/default_dpi.hpp"

namespace qvo {

// A rectangle in a window's client area, in physical pixels.
struct LayoutBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const LayoutBox&) const = default;
};

inline constexpr int kLargestScale = 16;
inline constexpr int kWindowButtonCount = 5;  // soft buttons 1-4, then "Config"

// The LCD window's client area: the page at a whole-number scale (each LCD pixel a square of
// scale x scale screen pixels), with the row of buttons under it. Margins and buttons follow
// the monitor's DPI; the page follows only the scale.
struct WindowLayout {
  int scale = 2;
  int dpi = kDefaultDpi;

  LayoutBox Page() const;
  // 0-3: soft buttons 1-4; 4: "Config".
  LayoutBox Button(int index) const;
  int ClientWidth() const;
  int ClientHeight() const;

 private:
  int Physical(int logical) const;
  int RowWidth() const;
};

// Twice the LCD's size at 100 % display scaling, about the same size on screen at others.
int DefaultScale(int dpi);
// The largest whole-number scale whose layout fits in the given client area (at least 1).
int ScaleFittingClient(int width, int height, int dpi);

}  // namespace qvo
