#include "pages/status_page.hpp"

#include <string>

namespace qvo {

void DrawStatusPage(Graphics& graphics, CanvasHandle canvas, const StatusPageInputs& inputs) {
  graphics.BeginDrawing(canvas);
  graphics.SetDrawingFont(inputs.pageFont);
  graphics.SetDrawingMode(kTransparentText);
  graphics.FloodFill(0, 0, kNoColour, kWhite);
  graphics.DrawText(1, 1, "Quorvane - Display " + inputs.appVersion);
  graphics.DrawText(1, 10, "by Tovrik - F\xFCr QuorvaneClient " + inputs.clientVersion);
  graphics.DrawText(1, 20, "Komfort Version in Vorbereitung");
  graphics.DrawText(1, 30, "Kein Quorvane-Client gestartet.");
  graphics.EndDrawing();
}

}  // namespace qvo
