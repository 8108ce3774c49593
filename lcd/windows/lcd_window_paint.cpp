#include "lcd/windows/lcd_window_view.hpp"

namespace qvo {
namespace {

// The look of a G15's lit LCD: dark pixels on a pale backlight, in a dark bezel.
constexpr RGBQUAD kPaper{226, 214, 198, 0};  // blue, green, red
constexpr RGBQUAD kInk{44, 24, 18, 0};
constexpr COLORREF kBezel = RGB(48, 52, 60);

struct OneBitInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[2];
};

OneBitInfo PageInfo() {
  OneBitInfo info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = kLcdWidth;
  info.header.biHeight = -kLcdHeight;  // top row first
  info.header.biPlanes = 1;
  info.header.biBitCount = 1;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 2;
  info.colours[0] = kPaper;
  info.colours[1] = kInk;
  return info;
}

RECT AsRect(const LayoutBox& box) { return {box.x, box.y, box.x + box.width, box.y + box.height}; }

}  // namespace

// Packs the newest frame (a byte of 128 or more is lit) into the DIB's bits; only the page is
// drawn again.
void LcdWindowView::TakeFrame() {
  LcdPixels pixels;
  if (frames_.CopyFrame(pixels) == 0) return;
  bits_.fill(0);
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] < 128) continue;
    const size_t row = i / kLcdWidth, column = i % kLcdWidth;
    bits_[row * kRowBytes + column / 8] |= static_cast<uint8_t>(0x80u >> (column % 8));
  }
  const RECT page = AsRect(layout_.Page());
  InvalidateRect(window_, &page, FALSE);
}

// Whole-number scale and COLORONCOLOR: each LCD pixel becomes a square of equal screen pixels.
void LcdWindowView::Paint() {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(window_, &paint);
  const LayoutBox page = layout_.Page();
  const OneBitInfo info = PageInfo();
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, page.x, page.y, page.width, page.height, 0, 0, kLcdWidth, kLcdHeight,
                bits_.data(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
  EndPaint(window_, &paint);
}

void LcdWindowView::EraseAroundPage(HDC dc) {
  RECT client;
  GetClientRect(window_, &client);
  const RECT page = AsRect(layout_.Page());
  const int saved = SaveDC(dc);
  ExcludeClipRect(dc, page.left, page.top, page.right, page.bottom);
  const HBRUSH bezel = CreateSolidBrush(kBezel);
  FillRect(dc, &client, bezel);
  DeleteObject(bezel);
  RestoreDC(dc, saved);
}

}  // namespace qvo
