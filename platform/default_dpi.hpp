#pragma once

namespace qvo {

// Windows' 100 % scale: the dots per inch that font points and window sizes are given at.
inline constexpr int kDefaultDpi = 96;

}  // namespace qvo
