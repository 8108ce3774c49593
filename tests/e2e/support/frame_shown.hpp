#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/e2e/support/lcd_frames.hpp"

namespace qvo::e2e {

// The end of a wait for EXPECTED: with the art of it and of the last frame seen when it was
// not seen.
inline ::testing::AssertionResult Seen(const FrameWait& wait, const LcdFrame& expected) {
  if (wait.matched) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected frame:\n"
                                       << FrameArt(expected) << "last frame seen:\n"
                                       << (wait.last ? FrameArt(*wait.last) : "(none)\n");
}

// Polls the PGM file at PATH until it shows EXPECTED, clock aside.
inline ::testing::AssertionResult ShowsWithin(const std::string& path, const LcdFrame& expected,
                                              std::chrono::milliseconds timeout) {
  return Seen(
      WaitForFrame(
          path, [&](const LcdFrame& frame) { return SameButClock(frame, expected); }, timeout),
      expected);
}

}  // namespace qvo::e2e
