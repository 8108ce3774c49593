/*
 * Draws through Graphics on a 160 by 43 canvas and compares the result with a picture built
 * separately as rows of characters. Each fixture test starts with its own Graphics and a fresh
 * black canvas. The usual path is to begin a drawing, whiten the canvas, set the mode, draw, end
 * the drawing and compare. Drawing calls need a successful BeginDrawing first and a target that is
 * still alive; several tests pin down that they otherwise do nothing. Many cases use the extreme
 * int values, because clipping must work out edges that do not fit in an int.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "render/graphics.hpp"
#include "unit/support/page_art.hpp"

namespace qvo {
namespace {

using test::Art;
using test::ArtBox;
using test::BlankArt;
using test::CanvasArt;
using test::CanvasMatchesArt;
using test::PaintArt;
using test::PlaceArt;

constexpr char kB = test::kBlackArt;
constexpr char kW = test::kWhiteArt;

// "H" in the page font, one character cell (advance 5, 9 rows) with the pen at its top left.
const Art kPageFontH = {
    ".....", ".....", "#..#.", "#..#.", "####.", "#..#.", "#..#.", ".....", ".....",
};

// "H" in the default font: a larger face, cell 10 wide and 18 rows high.
const Art kDefaultFontH = {
    "..........", "..........", "..........", "..........", "##....##..", "##....##..",
    "##....##..", "##....##..", "########..", "########..", "##....##..", "##....##..",
    "##....##..", "##....##..", "..........", "..........", "..........", "..........",
};

// An ArtBox holds its first and last column and row, both included, while FillBox takes a width
// and height: FillBox(10, 5, 6, 4) covers the ArtBox {10, 5, 15, 8}.
Art ArtWith(char background, const std::vector<ArtBox>& boxes, char ink) {
  Art art = BlankArt(background);
  for (const ArtBox& box : boxes) PaintArt(art, box, ink);
  return art;
}

// Places the whole patch, white cell pixels included, so over black it gives the picture of opaque
// text.
Art ArtWith(char background, const Art& patch, int left, int top) {
  Art art = BlankArt(background);
  PlaceArt(art, patch, left, top);
  return art;
}

// The shortest of `tries` timings of `work`.
std::chrono::nanoseconds FastestOf(int tries, const std::function<void()>& work) {
  // Starts at the largest duration so that the first timing replaces it. The minimum is kept
  // because interruptions by other work only lengthen a run.
  auto fastest = std::chrono::nanoseconds::max();
  for (int i = 0; i < tries; ++i) {
    const auto started = std::chrono::steady_clock::now();
    work();
    fastest = std::min(fastest, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now() - started));
  }
  return fastest;
}

// The members are built in the order they are declared: canvases refers into graphics, and canvas
// is made through canvases, so that order must stay.
class CanvasTest : public ::testing::Test {
 protected:
  Art Picture() const { return CanvasArt(canvases, canvas); }

  // Starts a drawing in the given mode on a canvas turned all white.
  void BeginOnWhite(int mode) {
    // A failed ASSERT here leaves only this helper, not the test that called it.
    ASSERT_TRUE(graphics.BeginDrawing(canvas));
    // Whitens before the mode is set, while BeginDrawing's mode 0 still holds. In invert mode the
    // fill would flip the pixels, and in outline mode it would paint only a border.
    graphics.FillBox(0, 0, 160, 43, kWhite);
    graphics.SetDrawingMode(mode);
  }

  Graphics graphics;
  CanvasStore& canvases = graphics.Canvases();
  CanvasHandle canvas = canvases.CreateCanvas(160, 43, 8);
  FontHandle pageFont = MakeFont("Small Fonts", 6);
};

TEST_F(CanvasTest, NewCanvasIsAllIndexZeroAndIndexZeroIsBlack) {
  ASSERT_NE(canvas, kNoCanvas);
  EXPECT_TRUE(canvases.IsCanvas(canvas));
  EXPECT_EQ(canvases.CanvasWidth(canvas), 160);
  EXPECT_EQ(canvases.CanvasHeight(canvas), 43);
  EXPECT_EQ(canvases.CanvasDepth(canvas), 8);
  const auto pixels = canvases.ReadCanvasPixels(canvas);
  ASSERT_TRUE(pixels.has_value());
  EXPECT_EQ(pixels->width, 160);
  EXPECT_EQ(pixels->height, 43);
  // 160 * 43 = 6880, one index a pixel with no padding between rows.
  ASSERT_EQ(pixels->indices.size(), 6880u);
  EXPECT_TRUE(std::all_of(pixels->indices.begin(), pixels->indices.end(),
                          [](uint8_t index) { return index == 0; }));
  // A new canvas is all index 0, so this entry is what makes it look black. White must be
  // somewhere in the table too, or it could not be shown exactly.
  EXPECT_EQ(pixels->colourTable[0], (Rgb{0, 0, 0}));
  const Rgb white{255, 255, 255};
  EXPECT_NE(std::find(pixels->colourTable.begin(), pixels->colourTable.end(), white),
            pixels->colourTable.end());
}

TEST_F(CanvasTest, FloodFillFromTheCornerWhitensANewCanvas) {
  ASSERT_TRUE(graphics.BeginDrawing(canvas));
  // Without a border colour the fill spreads over the seed's own colour. A new canvas has a single
  // colour, so the fill reaches all of it.
  graphics.FloodFill(0, 0, kNoColour, kWhite);
  graphics.EndDrawing();
  EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, BlankArt(kW)));
}

TEST_F(CanvasTest, BlackBoxThenWhiteInsetLeavesThe402PixelFrame) {
  BeginOnWhite(kTransparentText);
  graphics.FillBox(0, 0, 160, 43, kBlack);
  graphics.FillBox(1, 1, 158, 41, kWhite);
  // The inset leaves a frame one pixel wide: two rows of 160 and two columns of 41 make 320 + 82 =
  // 402, the count checked below.
  const Art expected = ArtWith(kB, {{1, 1, 158, 41}}, kW);
  EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, expected));
  int black = 0;
  for (const std::string& row : Picture())
    black += static_cast<int>(std::count(row.begin(), row.end(), kB));
  EXPECT_EQ(black, 402);
}

TEST_F(CanvasTest, FreedHandlesNeverNameACanvasAgain) {
  canvases.FreeCanvas(canvas);
  EXPECT_FALSE(canvases.IsCanvas(canvas));
  EXPECT_EQ(canvases.CanvasWidth(canvas), 0);
  EXPECT_EQ(canvases.CanvasHeight(canvas), 0);
  EXPECT_EQ(canvases.CanvasDepth(canvas), 0);
  EXPECT_FALSE(canvases.ReadCanvasPixels(canvas).has_value());
  EXPECT_FALSE(graphics.BeginDrawing(canvas));
  // Every second new canvas is freed again, so the store works with live and freed entries mixed.
  // The old handle must not come back in any round, or whoever still held it would draw on another
  // canvas.
  for (int i = 0; i < 200; ++i) {
    const CanvasHandle next = canvases.CreateCanvas(160, 43, 8);
    ASSERT_NE(next, kNoCanvas);
    EXPECT_NE(next, canvas);
    if (i % 2 == 0) canvases.FreeCanvas(next);
  }
  EXPECT_FALSE(canvases.IsCanvas(canvas));
  EXPECT_FALSE(canvases.IsCanvas(kNoCanvas));
  EXPECT_FALSE(graphics.BeginDrawing(kNoCanvas));
}

TEST_F(CanvasTest, FreeingAnotherHandleLeavesTheCanvasAlone) {
  const CanvasHandle other = canvases.CreateCanvas(160, 43, 8);
  canvases.FreeCanvas(other);
  // The second free of the same handle and the free of kNoCanvas must both pass without touching
  // the canvas still in use.
  canvases.FreeCanvas(other);
  canvases.FreeCanvas(kNoCanvas);
  EXPECT_TRUE(canvases.IsCanvas(canvas));
  EXPECT_TRUE(graphics.BeginDrawing(canvas));
}

// A canvas freed in the middle of a drawing must not be written through a stale target.
TEST_F(CanvasTest, DrawingCallsAfterTheTargetIsFreedTouchNothing) {
  ASSERT_TRUE(graphics.BeginDrawing(canvas));
  canvases.FreeCanvas(canvas);
  // Made right after the free, so it may take the place the old canvas had. Writing through a
  // pointer kept from before could then show up here.
  const CanvasHandle fresh = canvases.CreateCanvas(160, 43, 8);
  graphics.FloodFill(0, 0, kNoColour, kWhite);
  graphics.FillBox(0, 0, 160, 43, kWhite);
  graphics.DrawLine(0, 5, 160, 0, kWhite);
  // A live drawing would return 3 plus the text's width. Zero shows that the call saw no target.
  EXPECT_EQ(graphics.DrawText(3, 3, "H"), 0);
  EXPECT_EQ(graphics.TextWidth("H"), 0);
  graphics.EndDrawing();
  EXPECT_TRUE(CanvasMatchesArt(canvases, fresh, BlankArt(kB)));
}

TEST_F(CanvasTest, OneByOneBoxSetsExactlyItsPixelInEveryMode) {
  struct Case {
    Colour background;
    Colour paint;
    char expected;
  };
  // The third case tells painting from inverting: white on white stays white when painted, but
  // would turn black if the pixel were inverted.
  const Case cases[] = {{kWhite, kBlack, kB}, {kBlack, kWhite, kW}, {kWhite, kWhite, kW}};
  for (int mode = 0; mode <= 7; ++mode) {
    for (const Case& c : cases) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " paint " + std::to_string(c.paint));
      ASSERT_TRUE(graphics.BeginDrawing(canvas));
      // The background goes down in mode 0, before the mode under test can change how a large box
      // is drawn.
      graphics.FillBox(0, 0, 160, 43, c.background);
      graphics.SetDrawingMode(mode);
      graphics.FillBox(7, 4, 1, 1, c.paint);
      // These three lie off the canvas: one step before its first pixel, one step past its last,
      // and at the extreme coordinates. None may land on it.
      graphics.FillBox(-1, -1, 1, 1, c.paint);
      graphics.FillBox(160, 43, 1, 1, c.paint);
      graphics.FillBox(INT_MAX, INT_MIN, 1, 1, c.paint);
      graphics.EndDrawing();
      Art expected = BlankArt(c.background == kWhite ? kW : kB);
      PaintArt(expected, {7, 4, 7, 4}, c.expected);
      EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, expected));
    }
  }
}

TEST_F(CanvasTest, BoxesWithoutWidthOrHeightChangeNothing) {
  for (const int mode : {0, kTransparentText, kInvertShapes, kOutlineBoxes}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    BeginOnWhite(mode);
    graphics.FillBox(7, 4, 0, 5, kBlack);
    graphics.FillBox(7, 4, 5, 0, kBlack);
    graphics.FillBox(7, 4, 0, 0, kBlack);
    // Zero by one and one by zero come closest to the one pixel box, and must not be taken for it.
    graphics.FillBox(7, 4, 0, 1, kBlack);
    graphics.FillBox(7, 4, 1, 0, kBlack);
    graphics.EndDrawing();
    EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, BlankArt(kW)));
  }
}

// The covered boxes are what is left after clipping, with both corners included. An empty list
// means the canvas must stay as it was.
struct BoxCase {
  const char* name;
  int x;
  int y;
  int width;
  int height;
  std::vector<ArtBox> covered;
};

TEST_F(CanvasTest, FilledBoxCoversItsPixelsAndIsClippedAtEveryEdge) {
  // With x 150 and width 90 the box ends before column 240, so only columns 150 to 159 remain.
  // From row -1000 a height of 1005 ends before row 5, leaving rows 0 to 4. From column 100 the
  // largest width ends beyond INT_MAX, so the sum must not be made in an int. From INT_MIN the
  // same width ends at -1, still left of the canvas.
  const BoxCase cases[] = {
      {"plain", 10, 5, 6, 4, {{10, 5, 15, 8}}},
      {"one column", 7, 4, 1, 3, {{7, 4, 7, 6}}},
      {"one row", 7, 4, 3, 1, {{7, 4, 9, 4}}},
      {"whole canvas", 0, 0, 160, 43, {{0, 0, 159, 42}}},
      {"width 90 past right and bottom", 150, 40, 90, 10, {{150, 40, 159, 42}}},
      {"past left and top", -5, -5, 10, 10, {{0, 0, 4, 4}}},
      {"bottom-right pixel of a 2x2", 159, 42, 2, 2, {{159, 42, 159, 42}}},
      {"tall from far above", 100, -1000, 5, 1005, {{100, 0, 104, 4}}},
      {"largest size from the origin", 0, 0, INT_MAX, INT_MAX, {{0, 0, 159, 42}}},
      {"largest size from the middle", 100, 20, INT_MAX, INT_MAX, {{100, 20, 159, 42}}},
      {"largest size from the lowest corner", INT_MIN, INT_MIN, INT_MAX, INT_MAX, {}},
      {"largest size from the highest corner", INT_MAX, INT_MAX, INT_MAX, INT_MAX, {}},
      {"ends left of the canvas", -100, 10, 90, 3, {}},
      {"right of the canvas", 160, 0, 5, 5, {}},
      {"below the canvas", 0, 43, 5, 5, {}},
      {"above the canvas", 0, -5, 5, 5, {}},
  };
  for (const BoxCase& c : cases) {
    // Each box is drawn twice, with black given and with no colour. BeginDrawing sets the front
    // colour to black, so both must give the same picture.
    for (const std::optional<Colour> colour :
         {std::optional<Colour>(kBlack), std::optional<Colour>()}) {
      SCOPED_TRACE(std::string(c.name) + (colour ? ", black given" : ", default colour"));
      BeginOnWhite(kTransparentText);
      graphics.FillBox(c.x, c.y, c.width, c.height, colour);
      graphics.EndDrawing();
      EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, ArtWith(kW, c.covered, kB)));
    }
  }
}

TEST_F(CanvasTest, OutlineBoxDrawsOnlyItsClippedBorder) {
  // The border of the full box is clipped; the clipped box does not get a border of its own. For
  // the box at 150, 40 of 90 by 10, the right side is column 239 and the bottom row 49, both
  // outside, so only the top and left sides show. From column -5 with width 10 the left side is
  // lost, but the right one shows at column 4.
  const BoxCase cases[] = {
      {"plain", 10, 5, 6, 4, {{10, 5, 15, 5}, {10, 8, 15, 8}, {10, 5, 10, 8}, {15, 5, 15, 8}}},
      {"2x2", 10, 5, 2, 2, {{10, 5, 11, 6}}},
      {"one column", 10, 5, 1, 3, {{10, 5, 10, 7}}},
      {"one row", 10, 5, 3, 1, {{10, 5, 12, 5}}},
      {"1x1", 10, 5, 1, 1, {{10, 5, 10, 5}}},
      {"past right and bottom", 150, 40, 90, 10, {{150, 40, 159, 40}, {150, 40, 150, 42}}},
      {"past left", -5, 5, 10, 5, {{0, 5, 4, 5}, {0, 9, 4, 9}, {4, 5, 4, 9}}},
      {"largest size", 0, 0, INT_MAX, INT_MAX, {{0, 0, 159, 0}, {0, 0, 0, 42}}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    BeginOnWhite(kTransparentText | kOutlineBoxes);
    graphics.FillBox(c.x, c.y, c.width, c.height, kBlack);
    graphics.EndDrawing();
    EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, ArtWith(kW, c.covered, kB)));
  }
}

TEST_F(CanvasTest, OutlineBoxKeepsTheColoursInside) {
  BeginOnWhite(kTransparentText);
  // This mark lies strictly inside the outlined box, whose border runs along columns 10 and 15 and
  // rows 5 and 8. A filled box would wipe it out.
  graphics.FillBox(12, 6, 2, 1, kBlack);
  graphics.SetDrawingMode(kOutlineBoxes);
  graphics.FillBox(10, 5, 6, 4, kWhite);
  graphics.EndDrawing();
  // The white border vanishes into the white canvas; the black pixels inside stay.
  EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, ArtWith(kW, {{12, 6, 13, 6}}, kB)));
}

TEST_F(CanvasTest, InvertModeInvertsUnderBoxesAndLinesWhateverTheColour) {
  BeginOnWhite(kTransparentText);
  // The left half turns black so that shapes across column 80 meet both colours: columns 70 to 79
  // must turn white and 80 to 89 black.
  graphics.FillBox(0, 0, 80, 43, kBlack);
  graphics.SetDrawingMode(kInvertShapes);
  // The three shapes pass black, white and no colour in turn, yet all must invert alike.
  graphics.FillBox(70, 10, 20, 3, kBlack);
  graphics.DrawLine(70, 20, 20, 0, kWhite);
  graphics.DrawLine(75, 30, 0, 5);
  graphics.EndDrawing();
  Art expected = ArtWith(kW, {{0, 0, 79, 42}}, kB);
  for (const ArtBox& box :
       {ArtBox{70, 10, 79, 12}, ArtBox{70, 20, 79, 20}, ArtBox{75, 30, 75, 34}}) {
    PaintArt(expected, box, kW);
  }
  for (const ArtBox& box : {ArtBox{80, 10, 89, 12}, ArtBox{80, 20, 89, 20}})
    PaintArt(expected, box, kB);
  EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, expected));
}

// dx and dy are the distance from the start, not an end point, and may be negative.
struct LineCase {
  const char* name;
  int x;
  int y;
  int dx;
  int dy;
  std::vector<ArtBox> covered;
};

TEST_F(CanvasTest, LinesIncludeTheStartExcludeTheEndAndAreClipped) {
  // The end is left out in both directions: from 10 by 4 the line covers columns 10 to 13, and by
  // -4 columns 7 to 10. INT_MIN has no positive counterpart in an int, so a length must not simply
  // be negated. From INT_MAX by INT_MIN the excluded end is -1, so column 0 is still drawn and the
  // whole row is covered.
  const LineCase cases[] = {
      {"right", 10, 5, 4, 0, {{10, 5, 13, 5}}},
      {"left", 10, 5, -4, 0, {{7, 5, 10, 5}}},
      {"down", 10, 5, 0, 3, {{10, 5, 10, 7}}},
      {"up", 10, 5, 0, -3, {{10, 3, 10, 5}}},
      {"one step right", 10, 5, 1, 0, {{10, 5, 10, 5}}},
      {"one step left", 10, 5, -1, 0, {{10, 5, 10, 5}}},
      {"one step up", 10, 5, 0, -1, {{10, 5, 10, 5}}},
      {"no length", 10, 5, 0, 0, {}},
      {"rule under the title", 0, 9, 160, 0, {{0, 9, 159, 9}}},
      {"divider column", 123, 0, 0, 36, {{123, 0, 123, 35}}},
      {"grid row of width 90", 89, 18, 90, 0, {{89, 18, 159, 18}}},
      {"past the left edge", 3, 5, -10, 0, {{0, 5, 3, 5}}},
      {"past the top edge", 3, 5, 0, -10, {{3, 0, 3, 5}}},
      {"past the bottom edge", 3, 40, 0, 10, {{3, 40, 3, 42}}},
      {"from left of the canvas into it", -5, 5, 8, 0, {{0, 5, 2, 5}}},
      {"left of the canvas", -20, 5, 10, 0, {}},
      {"right of the canvas", 160, 5, 10, 0, {}},
      {"row above the canvas", 0, -1, 160, 0, {}},
      {"row below the canvas", 0, 43, 160, 0, {}},
      {"column right of the canvas", 160, 0, 0, 43, {}},
      {"largest length right", 150, 5, INT_MAX, 0, {{150, 5, 159, 5}}},
      {"largest length left", 5, 5, INT_MIN, 0, {{0, 5, 5, 5}}},
      {"largest length down", 5, 30, 0, INT_MAX, {{5, 30, 5, 42}}},
      {"largest length up", 5, 30, 0, INT_MIN, {{5, 0, 5, 30}}},
      {"lowest start, largest length", INT_MIN, 5, INT_MAX, 0, {}},
      {"highest start back across the canvas", INT_MAX, 5, INT_MIN, 0, {{0, 5, 159, 5}}},
      {"highest row back up across the canvas", 5, INT_MAX, 0, INT_MIN, {{5, 0, 5, 42}}},
  };
  for (const LineCase& c : cases) {
    for (const std::optional<Colour> colour :
         {std::optional<Colour>(kBlack), std::optional<Colour>()}) {
      SCOPED_TRACE(std::string(c.name) + (colour ? ", black given" : ", default colour"));
      BeginOnWhite(kTransparentText);
      graphics.DrawLine(c.x, c.y, c.dx, c.dy, colour);
      graphics.EndDrawing();
      EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, ArtWith(kW, c.covered, kB)));
    }
  }
}

TEST_F(CanvasTest, DrawingALineLeavesTheDrawingStateAsItWas) {
  // The mode and font set here differ from those BeginDrawing gives, so a line that reset them
  // would be noticed.
  BeginOnWhite(kTransparentText);
  graphics.SetDrawingFont(pageFont);
  // A copy, so the lines drawn next cannot change the values compared with.
  const DrawingState before = graphics.Drawing();
  // White is not the front colour, so this catches a line that leaves the colour it was given
  // behind in the state.
  graphics.DrawLine(0, 9, 160, 0, kWhite);
  graphics.DrawLine(4, 4, 0, 3, kBlack);
  const DrawingState after = graphics.Drawing();
  EXPECT_EQ(after.target, before.target);
  EXPECT_EQ(after.frontColour, before.frontColour);
  EXPECT_EQ(after.backColour, before.backColour);
  EXPECT_EQ(after.drawingMode, before.drawingMode);
  EXPECT_EQ(after.font, before.font);
}

// Diagonals step along their longer axis; a huge one costs no more than the canvas.
TEST_F(CanvasTest, DiagonalLinesCoverTheirStepsAndHugeOnesAreClippedQuickly) {
  struct Case {
    int x, y, dx, dy;
    std::vector<std::pair<int, int>> black;
  };
  // In the third case y rises by half a pixel a step and is rounded down: 2, 2.5, 3 and 3.5 give
  // rows 2, 2, 3 and 3. In the last case the first two steps lie at -2 and -1, outside, and the
  // line enters at 0, 0.
  const Case cases[] = {
      {0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {10, 5, -3, 3, {{10, 5}, {9, 6}, {8, 7}}},
      {2, 2, 4, 2, {{2, 2}, {3, 2}, {4, 3}, {5, 3}}},
      {-2, -2, 4, 4, {{0, 0}, {1, 1}}},
  };
  for (const Case& c : cases) {
    // Begins again without ending the previous drawing, which wipes out the line of the case
    // before.
    BeginOnWhite(0);
    graphics.DrawLine(c.x, c.y, c.dx, c.dy, kBlack);
    Art expected = BlankArt(kW);
    for (const auto& [px, py] : c.black)
      expected[static_cast<size_t>(py)][static_cast<size_t>(px)] = kB;
    EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, expected))
        << c.x << "," << c.y << " by " << c.dx << "," << c.dy;
  }
  // Against lines across the canvas, timed in the same run: clipped, a huge line costs about
  // as much; unclipped, its 2^31 steps would cost millions of times more.
  BeginOnWhite(0);
  const auto acrossTheCanvas = FastestOf(5, [&] {
    graphics.DrawLine(0, 0, 160, 43, kBlack);
    graphics.DrawLine(159, 42, -160, -43, kBlack);
  });
  BeginOnWhite(0);
  const auto drawHugeLines = [&] {
    // These have 2^31 - 1 steps along x and one less along y. The second is the mirror of the
    // first and starts from the opposite corner, so clipping is tried in both directions.
    graphics.DrawLine(0, 0, INT_MAX, INT_MAX - 1, kBlack);
    graphics.DrawLine(159, 42, -INT_MAX, INT_MIN + 2, kBlack);
  };
  // A factor of 1000 leaves wide room for timing noise, yet stays far below the millions an
  // unclipped line would take.
  const auto limit = 1000 * acrossTheCanvas;
  auto huge = FastestOf(1, drawHugeLines);
  // A busy machine can stop the test in any one try: a few more before calling it slow.
  for (int retry = 0; retry < 4 && huge >= limit; ++retry)
    huge = std::min(huge, FastestOf(1, drawHugeLines));
  EXPECT_LT(huge, limit) << huge.count() << " ns against " << acrossTheCanvas.count()
                         << " ns across the canvas";
  // Integer steps of a slope just under 1: (k, k - 1) after the start.
  for (const auto& [px, py] :
       std::vector<std::pair<int, int>>{{0, 0}, {42, 41}, {159, 42}, {158, 42}}) {
    // The first line gives 42, 41 because row 42 * (2^31 - 2) / (2^31 - 1) rounds down to 41. The
    // second starts at 159, 42 and after one step is at 158, still in row 42. Index 0 is black.
    EXPECT_EQ(canvases.Find(canvas)->At(px, py), 0) << px << "," << py;
  }
  // A line of slope exactly 1 would pass through here. The pixel must still be white, index 255,
  // which shows that clipping kept the true slope.
  EXPECT_EQ(canvases.Find(canvas)->At(42, 42), 255);
}

TEST_F(CanvasTest, FloodFillWithABorderFillsEverythingInsideIt) {
  BeginOnWhite(kTransparentText);
  graphics.SetDrawingMode(kOutlineBoxes);
  // The border runs along columns 10 and 21 and rows 5 and 12, and the seed below lies inside it.
  graphics.FillBox(10, 5, 12, 8, kBlack);
  graphics.SetDrawingMode(kTransparentText);
  graphics.FillBox(14, 8, 3, 2, 0x808080);  // another colour inside the border
  // With a border colour given, only that colour stops the fill, so the grey box is painted over
  // as well. Fill and border are both black and merge into one solid box.
  graphics.FloodFill(12, 7, kBlack, kBlack);
  graphics.EndDrawing();
  EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, ArtWith(kW, {{10, 5, 21, 12}}, kB)));
}

TEST_F(CanvasTest, FloodFillWithoutBorderCoversOnlyTheSeedColour) {
  BeginOnWhite(kTransparentText);
  // The line keeps the fill from 0, 0 in columns 0 to 39, so the right part must stay white.
  graphics.DrawLine(40, 0, 0, 43, kBlack);        // splits the canvas
  graphics.FillBox(5, 5, 3, 3, kBlack);           // an island of another colour
  graphics.FloodFill(0, 0, kNoColour, 0x404040);  // grey: a third colour
  graphics.FloodFill(40, 0, kBlack, kBlack);      // seed on the border: nothing
  graphics.FloodFill(-1, 0, kNoColour, kBlack);   // seed outside the canvas: nothing
  graphics.FloodFill(0, 43, kNoColour, kBlack);
  graphics.EndDrawing();
  const Art picture = Picture();
  for (int y = 0; y < 43; ++y) {
    for (int x = 0; x < 160; ++x) {
      const bool island = x >= 5 && x <= 7 && y >= 5 && y <= 7;
      // Column 40 and the island keep their black, the rest of the left part is grey, and
      // everything to the right is white. The seeds that fill nothing leave no trace in this
      // picture.
      const char expected = x == 40 || island ? kB : (x < 40 ? test::kOtherArt : kW);
      ASSERT_EQ(picture[static_cast<size_t>(y)][static_cast<size_t>(x)], expected)
          << "x " << x << " y " << y;
    }
  }
}

TEST_F(CanvasTest, TextIsAnchoredAtTheCellTopLeftInEitherTextMode) {
  struct Case {
    const char* name;
    int mode;
    Colour background;
    Art expected;
  };
  const Case cases[] = {
      // Only glyph pixels are painted: black on black changes nothing.
      {"transparent over black", kTransparentText, kBlack, BlankArt(kB)},
      {"transparent over white", kTransparentText, kWhite, ArtWith(kW, kPageFontH, 3, 2)},
      // The cell is painted white first, then the glyph.
      {"opaque over black", 0, kBlack, ArtWith(kB, kPageFontH, 3, 2)},
      {"opaque over white", 0, kWhite, ArtWith(kW, kPageFontH, 3, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(graphics.BeginDrawing(canvas));
    graphics.FillBox(0, 0, 160, 43, c.background);
    graphics.SetDrawingFont(pageFont);
    graphics.SetDrawingMode(c.mode);
    // The pen starts at 3 and the character is 5 wide, so the call returns 8, where the next text
    // would go on.
    EXPECT_EQ(graphics.DrawText(3, 2, "H"), 8);
    graphics.EndDrawing();
    EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, c.expected));
  }
}

TEST_F(CanvasTest, OpaqueTextPaintsEveryCellOfTheText) {
  ASSERT_TRUE(graphics.BeginDrawing(canvas));
  graphics.SetDrawingFont(pageFont);
  // No mode is set, so the text is opaque as BeginDrawing leaves it. The second cell starts at 20
  // + 5 = 25, and the two together must make a white block without a gap.
  graphics.DrawText(20, 30, "HH");
  graphics.EndDrawing();
  Art expected = BlankArt(kB);
  PlaceArt(expected, kPageFontH, 20, 30);
  PlaceArt(expected, kPageFontH, 25, 30);
  EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, expected));
}

TEST_F(CanvasTest, BeginDrawingResetsFontToTheLargerDefaultAndModeToOpaque) {
  ASSERT_TRUE(graphics.BeginDrawing(canvas));
  graphics.SetDrawingFont(pageFont);
  // Font and mode are both moved off their defaults, so the second BeginDrawing has something to
  // reset.
  graphics.SetDrawingMode(kTransparentText | kOutlineBoxes);
  EXPECT_EQ(graphics.TextWidth("H"), 5);
  graphics.EndDrawing();

  ASSERT_TRUE(graphics.BeginDrawing(canvas));
  EXPECT_EQ(graphics.Drawing().drawingMode, 0);
  EXPECT_EQ(graphics.Drawing().frontColour, kBlack);
  EXPECT_EQ(graphics.Drawing().backColour, kWhite);
  EXPECT_EQ(graphics.TextWidth("H"), 10);
  // 1 + 10 = 11: the returned position uses the width of the default font again.
  EXPECT_EQ(graphics.DrawText(1, 1, "H"), 11);
  graphics.FillBox(30, 30, 4, 4, kWhite);  // filled, not outlined
  graphics.EndDrawing();
  Art expected = ArtWith(kB, kDefaultFontH, 1, 1);
  PaintArt(expected, {30, 30, 33, 33}, kW);
  EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, expected));
}

TEST_F(CanvasTest, SetDrawingFontZeroKeepsTheFontAndMinusOneSelectsTheDefault) {
  ASSERT_TRUE(graphics.BeginDrawing(canvas));
  graphics.SetDrawingFont(pageFont);
  // kNoFont, as a failed MakeFont returns it, must not disturb the font in use. The width stays 5
  // until kDefaultFont is asked for by its own value.
  graphics.SetDrawingFont(kNoFont);
  EXPECT_EQ(graphics.TextWidth("H"), 5);
  graphics.SetDrawingFont(kDefaultFont);
  EXPECT_EQ(graphics.TextWidth("H"), 10);
}

TEST_F(CanvasTest, DrawTextReturnsXPlusTextWidthAndEmptyTextDrawsNothing) {
  struct Case {
    FontHandle font;
    int x;
    const char* text;
  };
  // The cases mix both fonts, starts left of the canvas, text running past the right edge and a
  // character above 127. The returned position counts the full width even where the text is
  // clipped.
  const Case cases[] = {
      {pageFont, 5, ""},           {pageFont, -7, ""},           {kDefaultFont, 5, ""},
      {pageFont, 5, "H"},          {pageFont, 1, "Skill.: 12"},  {pageFont, -30, "Aldaricus"},
      {pageFont, 150, "14:05:09"}, {kDefaultFont, 40, "Lvl:45"}, {pageFont, 0, "F\xFCr"},
  };
  for (const Case& c : cases) {
    for (const int mode : {0, kTransparentText}) {
      SCOPED_TRACE(std::string("text '") + c.text + "' at " + std::to_string(c.x) + " mode " +
                   std::to_string(mode));
      ASSERT_TRUE(graphics.BeginDrawing(canvas));
      graphics.FillBox(0, 0, 160, 43, kBlack);
      graphics.SetDrawingFont(c.font);
      graphics.SetDrawingMode(mode);
      const int width = graphics.TextWidth(c.text);
      EXPECT_EQ(graphics.DrawText(c.x, 20, c.text), c.x + width);
      // Only an empty text has width 0, so every character in these cases must advance the pen.
      EXPECT_EQ(width == 0, std::string(c.text).empty());
      graphics.EndDrawing();
      if (std::string(c.text).empty()) {
        // Opaque mode paints a cell for each character, so a text without characters must leave
        // the black canvas alone.
        EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, BlankArt(kB)));
      }
    }
  }
}

TEST_F(CanvasTest, TextEndsAtItsFirstZeroByte) {
  ASSERT_TRUE(graphics.BeginDrawing(canvas));
  graphics.SetDrawingFont(pageFont);
  // The length is given because a view made from the bare literal would already stop at the zero
  // byte. Four bytes are passed, yet only the first "H" counts, so the width is 5.
  EXPECT_EQ(graphics.TextWidth(std::string_view("H\0HH", 4)), 5);
  EXPECT_EQ(graphics.DrawText(3, 2, std::string_view("H\0HH", 4)), 8);
  graphics.EndDrawing();
  EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, ArtWith(kB, kPageFontH, 3, 2)));
}

// Text running past an edge shows exactly the part of the whole text that lies on the canvas.
TEST_F(CanvasTest, TextIsClippedAtEveryEdge) {
  const std::string text = "Hg\xFC\xCCW";  // a descender, an umlaut, a glyph left of its pen
  BeginOnWhite(0);
  graphics.SetDrawingFont(pageFont);
  const int width = graphics.TextWidth(text);
  // Drawn once well inside the canvas, this is the full picture the clipped ones are cut from.
  graphics.DrawText(40, 15, text);
  graphics.EndDrawing();
  const Art whole = Picture();
  // The starts cut the text at the left and top, leave only its last two columns, cut it at the
  // right, cut it at the bottom, and leave just a corner of it at the bottom right.
  const int positions[][2] = {{-4, -3}, {-width + 2, 10}, {160 - 5, 0}, {30, 43 - 4}, {157, 40}};
  for (const auto& position : positions) {
    const int x = position[0];
    const int y = position[1];
    SCOPED_TRACE("at " + std::to_string(x) + ", " + std::to_string(y));
    BeginOnWhite(0);
    graphics.SetDrawingFont(pageFont);
    EXPECT_EQ(graphics.DrawText(x, y, text), x + width);
    graphics.EndDrawing();
    // A pixel at col, row of the clipped picture comes from col + 40 - x, row + 15 - y of the
    // whole one. For the start -4, -3 the region therefore begins at 44, 18.
    const Art shifted = test::RegionArt(whole, 40 - x, 15 - y, 160, 43);
    Art expected = BlankArt(kW);
    for (size_t row = 0; row < expected.size(); ++row) {
      for (size_t col = 0; col < expected[row].size(); ++col) {
        // Only ink is carried over. Anything else in the region leaves the white background as it
        // is.
        if (shifted[row][col] == kB) expected[row][col] = kB;
      }
    }
    EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, expected));
  }
}

TEST_F(CanvasTest, TextAtExtremeCoordinatesDrawsNothingAndDoesNotOverflow) {
  const std::string text = "\xCCH";  // the first glyph starts left of its pen
  ASSERT_TRUE(graphics.BeginDrawing(canvas));
  graphics.SetDrawingFont(pageFont);
  const int width = graphics.TextWidth(text);
  // INT_MAX - width is the largest start whose returned position still fits in an int, so the
  // expected value does not overflow either.
  const int positions[][2] = {{INT_MIN, 5}, {INT_MAX - width, 5}, {5, INT_MAX},
                              {5, INT_MIN}, {INT_MIN, INT_MIN},   {INT_MAX - width, INT_MAX}};
  for (const int mode : {0, kTransparentText}) {
    graphics.SetDrawingMode(mode);
    for (const auto& position : positions) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " at " + std::to_string(position[0]) + ", " +
                   std::to_string(position[1]));
      // The position is exact even though nothing is visible: it comes from the width, not from
      // the pixels painted.
      EXPECT_EQ(graphics.DrawText(position[0], position[1], text), position[0] + width);
    }
  }
  graphics.EndDrawing();
  EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, BlankArt(kB)));
}

// Every drawing call is tried with no drawing in progress: before the first BeginDrawing,
// after EndDrawing, and after a BeginDrawing that failed on a freed handle.
TEST_F(CanvasTest, CallsOutsideADrawingChangeNothingAndTextCallsReturnZero) {
  const CanvasHandle freed = canvases.CreateCanvas(160, 43, 8);
  canvases.FreeCanvas(freed);
  // The order matters: "never began" describes a new Graphics and must run before the states that
  // call BeginDrawing.
  const std::vector<std::pair<const char*, std::function<void()>>> idleStates = {
      {"never began", [] {}},
      {"after EndDrawing",
       [&] {
         graphics.BeginDrawing(canvas);
         graphics.EndDrawing();
       }},
      {"after a failed BeginDrawing",
       [&] {
         // A valid drawing is begun first, so the failed call has to drop that target and not
         // leave it in use.
         graphics.BeginDrawing(canvas);
         EXPECT_FALSE(graphics.BeginDrawing(freed));
       }},
  };
  for (const auto& [name, enterState] : idleStates) {
    SCOPED_TRACE(name);
    enterState();
    EXPECT_EQ(graphics.Drawing().target, nullptr);
    // A font is chosen without a drawing too, and the width asked below must still be 0.
    graphics.SetDrawingFont(pageFont);
    graphics.SetDrawingMode(0);
    graphics.FloodFill(0, 0, kNoColour, kWhite);
    graphics.FillBox(0, 0, 160, 43, kWhite);
    graphics.FillBox(5, 5, 1, 1, kWhite);
    graphics.FillBox(5, 5, 3, 3);
    graphics.DrawLine(0, 9, 160, 0, kWhite);
    EXPECT_EQ(graphics.DrawText(10, 10, "H"), 0);
    // Within a drawing, empty text returns its x, here 10. Outside one it must return 0 like the
    // rest.
    EXPECT_EQ(graphics.DrawText(10, 10, ""), 0);
    EXPECT_EQ(graphics.TextWidth("Aldaricus"), 0);
    // The same canvas serves all three states and is never cleared, so one stray pixel would fail
    // the later rounds as well.
    EXPECT_TRUE(CanvasMatchesArt(canvases, canvas, BlankArt(kB)));
  }
}

TEST(MakeFont, PageFontIsTheSmallFaceAndBadRequestsGiveNoFont) {
  // The pixel height is points times dots per inch over 72: 6 * 96 / 72 = 8 and 6 * 120 / 72 = 10.
  // The third is 3 * 108 / 72 = 4.5, which becomes 5.
  EXPECT_EQ(FontPixelHeight(6, 96), 8);
  EXPECT_EQ(FontPixelHeight(6, 120), 10);
  EXPECT_EQ(FontPixelHeight(3, 108), 5);  // 4.5 rounds away from zero
  const FontFace* face = FaceOf(MakeFont("Small Fonts", 6));
  ASSERT_NE(face, nullptr);
  // Size 6 gives 8 pixels, the same as the 96 dots per inch case above.
  EXPECT_EQ(face->pixelSize, 8);
  EXPECT_NE(face, FaceOf(kDefaultFont));
  EXPECT_EQ(MakeFont("", 6), kNoFont);
  EXPECT_EQ(MakeFont("Small Fonts", 0), kNoFont);
  // kNoFont has no face, so code that takes a face from a handle must expect null.
  EXPECT_EQ(FaceOf(kNoFont), nullptr);
}

}  // namespace
}  // namespace qvo
