#pragma once

namespace qvo {

// The wait after each pass: ten passes a second.
inline constexpr int kPassMilliseconds = 100;

}  // namespace qvo
