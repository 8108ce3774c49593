// The 64-bit build (mingw-x86_64) under wine64.
#include "tests/windows/wine_flavour.hpp"

namespace qvo::wine {
const Flavour kFlavour = Flavour::kWin64;
}  // namespace qvo::wine
