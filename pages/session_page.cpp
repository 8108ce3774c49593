#include "pages/session_page.hpp"

#include <cmath>
#include <cstdio>

#include "pages/stats_page.hpp"

namespace qvo {
namespace {

// The em dash of Windows-1252, for a figure not known yet.
constexpr const char* kNoFigure = "\x97";
constexpr int kValueRight = 157;  // values end one pixel inside the frame
constexpr int64_t kLongestHours = 999;

void DrawRow(Graphics& graphics, int y, const std::string& label, const std::string& value) {
  graphics.DrawText(2, y, label);
  graphics.DrawText(kValueRight - graphics.TextWidth(value), y, value);
}

std::string Figure(const std::optional<int64_t>& value, std::string (*text)(int64_t)) {
  return value ? text(*value) : kNoFigure;
}

void DrawFigures(Graphics& graphics, const SessionPageInputs& inputs) {
  DrawRow(graphics, 10, "EP/h (10 Min.)", Figure(inputs.expPerHour, GroupedNumber));
  DrawRow(graphics, 18,
          "N\xE4"
          "chste Stufe in",
          Figure(inputs.secondsToNextLevel, DurationText));
  DrawRow(graphics, 26, "Spielzeit", Figure(inputs.playSeconds, DurationText));
  char levels[16];
  std::snprintf(levels, sizeof levels, "+%d", static_cast<int>(inputs.levelsGained));
  DrawRow(graphics, 34, "Stufen", levels);
}

std::optional<int64_t> Rounded(const std::optional<double>& value) {
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return std::llround(*value);
}

}  // namespace

SessionPageInputs SessionPageInputsOf(const std::string& name,
                                      const std::optional<SessionNumbers>& session,
                                      FontHandle pageFont, const LocalTime& time) {
  SessionPageInputs inputs{name, {}, {}, {}, 0, pageFont, time};
  if (!session) return inputs;
  inputs.name = session->name;
  inputs.expPerHour = Rounded(session->expPerHourRecent);
  inputs.secondsToNextLevel = session->secondsToNextLevel;
  inputs.playSeconds = session->playMilliseconds / 1000;
  inputs.levelsGained = session->levelsGained;
  return inputs;
}

std::string GroupedNumber(int64_t value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string grouped = value < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
    grouped += digits[i];
  }
  return grouped;
}

std::string DurationText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  if (seconds / 3600 > kLongestHours) return "> 999 h";
  char text[24];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

void DrawSessionPage(Graphics& graphics, CanvasHandle canvas, const SessionPageInputs& inputs) {
  graphics.BeginDrawing(canvas);
  graphics.SetDrawingFont(inputs.pageFont);
  graphics.SetDrawingMode(kTransparentText);
  DrawPageTitle(graphics, inputs.name, inputs.time, 9);
  DrawFigures(graphics, inputs);
  graphics.EndDrawing();
}

}  // namespace qvo
