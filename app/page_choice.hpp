#pragma once
#include <cstdint>

namespace qvo {

inline constexpr uint32_t kSwitchPageButton = 4;

// Which page shows a client: the stats page first, the session page after button 3.
enum class ClientPage { kStats, kSession };

// Button 3 alone switches between the two; any other word, several buttons together
// included, changes nothing. Called only in passes that show a client.
inline void FollowPageButton(ClientPage& page, uint32_t buttons) {
  if (buttons != kSwitchPageButton) return;
  page = page == ClientPage::kStats ? ClientPage::kSession : ClientPage::kStats;
}

}  // namespace qvo
