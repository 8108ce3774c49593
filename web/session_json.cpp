#include "web/session_json.hpp"

#include <cmath>

#include "web/json_text.hpp"

namespace qvo {
namespace {

std::optional<int64_t> Rounded(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return std::llround(*value);
}

std::string Field(const char* name, const std::string& value) {
  return std::string("\"") + name + "\":" + value;
}

std::string Field(const char* name, int64_t value) { return Field(name, std::to_string(value)); }

}  // namespace

std::string SessionNumbersJson(const SessionNumbers& n, bool shown) {
  return "{" + Field("pid", n.pid) + "," + Field("name", JsonString(Utf8FromCp1252(n.name))) + "," +
         Field("shown", shown ? "true" : "false") + "," + Field("level", n.level) + "," +
         Field("exp", n.exp) + "," + Field("hp", n.hp) + "," + Field("hpMax", n.hpMax) + "," +
         Field("mp", n.mp) + "," + Field("mpMax", n.mpMax) + "," +
         Field("playSeconds", n.playMilliseconds / 1000) + "," + Field("expGained", n.expGained) +
         "," + Field("expLost", n.expLost) + "," + Field("levelsGained", n.levelsGained) + "," +
         Field("expPerHourRecent", JsonInteger(Rounded(n.expPerHourRecent))) + "," +
         Field("expPerHourSession", JsonInteger(Rounded(n.expPerHourSession))) + "," +
         Field("secondsToNextLevel", JsonInteger(n.secondsToNextLevel)) + "}";
}

std::string SessionListJson(const SessionView& sessions) {
  std::string json = "{\"clients\":[";
  for (size_t i = 0; i < sessions.clients.size(); ++i) {
    if (i > 0) json += ",";
    json += SessionNumbersJson(sessions.clients[i], sessions.shown == i);
  }
  return json + "]}\n";
}

std::string SamplesJson(const std::vector<SessionSample>& samples) {
  std::string json = "[";
  for (const SessionSample& s : samples) {
    if (json.size() > 1) json += ",";
    json += "[" + std::to_string(s.second) + "," + std::to_string(s.expGained) + "," +
            std::to_string(s.hp) + "," + std::to_string(s.hpMax) + "," + std::to_string(s.mp) +
            "," + std::to_string(s.mpMax) + "]";
  }
  return json + "]";
}

std::string SessionEvent(const SessionUpdate& update) {
  const std::string client = update.shown ? SessionNumbersJson(*update.shown, true) : "null";
  return "event: session\ndata: {" + Field("client", client) + "," +
         Field("restart", update.restart ? "true" : "false") + "," +
         Field("samples", SamplesJson(update.samples)) + "}\n\n";
}

}  // namespace qvo
