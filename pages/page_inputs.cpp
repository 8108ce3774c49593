#include "pages/page_inputs.hpp"

namespace qvo {
namespace {

struct PageOnCanvas {
  Graphics& graphics;
  CanvasHandle canvas;
  void operator()(const StatsPageInputs& inputs) const { DrawStatsPage(graphics, canvas, inputs); }
  void operator()(const StatusPageInputs& inputs) const {
    DrawStatusPage(graphics, canvas, inputs);
  }
  void operator()(const SessionPageInputs& inputs) const {
    DrawSessionPage(graphics, canvas, inputs);
  }
};

}  // namespace

void DrawPage(Graphics& graphics, CanvasHandle canvas, const PageInputs& inputs) {
  std::visit(PageOnCanvas{graphics, canvas}, inputs);
}

}  // namespace qvo
