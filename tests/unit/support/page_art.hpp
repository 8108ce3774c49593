#pragma once
// Canvases as readable art: one string per row, '#' black, '.' white, '?' any other colour.
// Golden pages and small expected regions are written in this form, and a mismatch prints
// both pictures so the difference can be seen rather than decoded from pixel indices.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "render/canvas_store.hpp"

namespace qvo::test {

using Art = std::vector<std::string>;

inline constexpr char kBlackArt = '#';
inline constexpr char kWhiteArt = '.';
inline constexpr char kOtherArt = '?';

inline char ArtOf(const Rgb& rgb) {
  const int sum = rgb.red + rgb.green + rgb.blue;
  if (sum == 0) return kBlackArt;
  if (sum == 3 * 255) return kWhiteArt;
  return kOtherArt;
}

// The whole canvas, top row first; empty when the handle names no canvas.
inline Art CanvasArt(const CanvasStore& canvases, CanvasHandle canvas) {
  const auto pixels = canvases.ReadCanvasPixels(canvas);
  if (!pixels) return {};
  Art art(static_cast<size_t>(pixels->height),
          std::string(static_cast<size_t>(pixels->width), ' '));
  for (int y = 0; y < pixels->height; ++y) {
    for (int x = 0; x < pixels->width; ++x) {
      const uint8_t index = pixels->indices[static_cast<size_t>(y) * pixels->width + x];
      art[static_cast<size_t>(y)][static_cast<size_t>(x)] = ArtOf(pixels->colourTable[index]);
    }
  }
  return art;
}

// The width x height region whose top-left pixel is (left, top); cells off the canvas read ' '.
inline Art RegionArt(const Art& whole, int left, int top, int width, int height) {
  Art region(static_cast<size_t>(height), std::string(static_cast<size_t>(width), ' '));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int wy = top + y;
      const int wx = left + x;
      if (wy < 0 || wy >= static_cast<int>(whole.size())) continue;
      if (wx < 0 || wx >= static_cast<int>(whole[static_cast<size_t>(wy)].size())) continue;
      region[static_cast<size_t>(y)][static_cast<size_t>(x)] =
          whole[static_cast<size_t>(wy)][static_cast<size_t>(wx)];
    }
  }
  return region;
}

// Building expected pictures: a blank canvas-sized picture, boxes painted into it and
// small pictures placed on it, each clipped to the picture.
struct ArtBox {
  int left;
  int top;
  int right;   // inclusive
  int bottom;  // inclusive
};

inline Art BlankArt(char colour, int width = 160, int height = 43) {
  return Art(static_cast<size_t>(height), std::string(static_cast<size_t>(width), colour));
}

inline void PaintArt(Art& art, const ArtBox& box, char colour) {
  for (int y = std::max(box.top, 0); y <= box.bottom && y < static_cast<int>(art.size()); ++y) {
    std::string& row = art[static_cast<size_t>(y)];
    for (int x = std::max(box.left, 0); x <= box.right && x < static_cast<int>(row.size()); ++x) {
      row[static_cast<size_t>(x)] = colour;
    }
  }
}

inline void PlaceArt(Art& art, const Art& patch, int left, int top) {
  for (size_t y = 0; y < patch.size(); ++y) {
    for (size_t x = 0; x < patch[y].size(); ++x) {
      PaintArt(art,
               {left + static_cast<int>(x), top + static_cast<int>(y), left + static_cast<int>(x),
                top + static_cast<int>(y)},
               patch[y][x]);
    }
  }
}

// Rows numbered so a coordinate in the failure message can be found in the picture.
inline std::string NumberedArt(const Art& art, int firstRow) {
  std::ostringstream out;
  for (size_t y = 0; y < art.size(); ++y) {
    out.width(4);
    out << firstRow + static_cast<int>(y) << ' ' << art[y] << '\n';
  }
  return out.str();
}

inline ::testing::AssertionResult ArtMatches(const Art& expected, const Art& actual, int left,
                                             int top) {
  int differing = 0;
  std::string first;
  const size_t rows = std::max(expected.size(), actual.size());
  for (size_t y = 0; y < rows; ++y) {
    const std::string want = y < expected.size() ? expected[y] : std::string();
    const std::string got = y < actual.size() ? actual[y] : std::string();
    for (size_t x = 0; x < std::max(want.size(), got.size()); ++x) {
      const char w = x < want.size() ? want[x] : ' ';
      const char g = x < got.size() ? got[x] : ' ';
      if (w == g) continue;
      if (differing++ == 0) {
        first = "(x " + std::to_string(left + static_cast<int>(x)) + ", y " +
                std::to_string(top + static_cast<int>(y)) + "): expected '" + w + "', got '" + g +
                "'";
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << differing << " pixel(s) differ, first at " << first << "\nexpected:\n"
         << NumberedArt(expected, top) << "actual:\n"
         << NumberedArt(actual, top);
}

// The whole canvas against art covering the whole canvas.
inline ::testing::AssertionResult CanvasMatchesArt(const CanvasStore& canvases, CanvasHandle canvas,
                                                   const Art& expected) {
  return ArtMatches(expected, CanvasArt(canvases, canvas), 0, 0);
}

// The region under the art, its top-left pixel at (left, top), against the art.
inline ::testing::AssertionResult CanvasRegionMatchesArt(const CanvasStore& canvases,
                                                         CanvasHandle canvas, int left, int top,
                                                         const Art& expected) {
  const int height = static_cast<int>(expected.size());
  const int width = expected.empty() ? 0 : static_cast<int>(expected.front().size());
  const Art actual = RegionArt(CanvasArt(canvases, canvas), left, top, width, height);
  return ArtMatches(expected, actual, left, top);
}

}  // namespace qvo::test
