#pragma once
#include <string>

#include "app/page_choice.hpp"
#include "app/version.hpp"
#include "client/character_stats.hpp"
#include "client/client_table.hpp"
#include "client/level_table.hpp"
#include "render/font.hpp"

namespace qvo {

inline constexpr const char* kAppVersion = "V" QVO_VERSION;
inline constexpr const char* kClientVersion = "V1.158";

// The name the applet's screen has in the LCD manager.
inline std::string LcdAppName(const std::string& appVersion) {
  return "Quorvane G15 Applet " + appVersion + " by Tovrik";
}

// Everything the loop keeps between passes, made once at start-up.
struct AppState {
  std::string appVersion = kAppVersion;
  std::string clientVersion = kClientVersion;
  FontHandle pageFont = MakeFont("Small Fonts", 6);
  LevelTable levels = MakeLevelTable();
  ClientTable clients;
  CharacterStats stats;
  ClientPage clientPage = ClientPage::kStats;
};

}  // namespace qvo
