#pragma once
#include <cstddef>

namespace qvo {

// Raises the soft open-file limit, where the hard limit allows, as far as the process list's
// kept name files need beside a reserve for the rest of the applet and what other parts hold
// at once (the web view's connections). Returns how many name files the list may keep.
// Changes the whole process: called once, where the platform is started.
size_t RaiseOpenFileLimit(size_t descriptorsOthersHold);

}  // namespace qvo
