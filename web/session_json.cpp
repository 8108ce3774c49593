/*
 * Turns session numbers and plot samples into JSON text, and wraps an update as a Server-Sent
 * Event. JsonObject joins the fields, SessionNumbersJson uses it for one client, and both the
 * client list and the event embed that result as it is. Values reach the builder as finished JSON,
 * so quoting and escaping happen before Field is called.
 */
#include "web/session_json.hpp"

#include <cmath>
#include <string_view>

#include "session/cp1252_to_utf8.hpp"
#include "web/json_text.hpp"

namespace qvo {
namespace {

std::optional<int64_t> Rounded(std::optional<double> value) {
  // llround has no defined result for NaN or infinity, so these count as no value. Halves round
  // away from zero: 2.5 gives 3.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return std::llround(*value);
}

// Builds one object field by field. Appends only: chains of operator+ on strings make GCC 12
// warn falsely at -O3 (-Wrestrict).
class JsonObject {
 public:
  // Neither name nor value is escaped here. A text value must come through JsonString first, while
  // true, null and nested objects go in bare.
  JsonObject& Field(std::string_view name, std::string_view value) {
    // Empty text marks the first field, which also opens the brace, so Close needs at least one
    // Field before it.
    text_ += text_.empty() ? "{\"" : ",\"";
    text_ += name;
    text_ += "\":";
    text_ += value;
    return *this;
  }
  JsonObject& Field(std::string_view name, int64_t value) {
    return Field(name, std::to_string(value));
  }
  std::string Close() {
    text_ += '}';
    // Moves the text out, so the builder is spent afterwards.
    return std::move(text_);
  }

 private:
  std::string text_;
};

}  // namespace

std::string SessionNumbersJson(const SessionNumbers& n, bool shown) {
  return JsonObject()
      .Field("pid", n.pid)
      .Field("name", JsonString(Cp1252ToUtf8(n.name)))
      .Field("shown", shown ? "true" : "false")
      .Field("level", n.level)
      .Field("exp", n.exp)
      .Field("hp", n.hp)
      .Field("hpMax", n.hpMax)
      .Field("mp", n.mp)
      .Field("mpMax", n.mpMax)
      .Field("playSeconds", n.playMilliseconds / 1000)
      .Field("expGained", n.expGained)
      .Field("expLost", n.expLost)
      .Field("levelsGained", n.levelsGained)
      .Field("expPerHourRecent", JsonInteger(Rounded(n.expPerHourRecent)))
      .Field("expPerHourSession", JsonInteger(Rounded(n.expPerHourSession)))
      .Field("secondsToNextLevel", JsonInteger(n.secondsToNextLevel))
      .Close();
}

std::string SessionListJson(const SessionView& sessions) {
  std::string json = "{\"clients\":[";
  for (size_t i = 0; i < sessions.clients.size(); ++i) {
    if (i > 0) json += ',';
    // An empty shown equals no index, so then no client is marked.
    json += SessionNumbersJson(sessions.clients[i], sessions.shown == i);
  }
  json += "]}\n";
  return json;
}

std::string SamplesJson(const std::vector<SessionSample>& samples) {
  std::string json = "[";
  for (const SessionSample& s : samples) {
    if (json.size() > 1) json += ',';
    const int64_t values[] = {s.second, s.expGained, s.hp, s.hpMax, s.mp, s.mpMax};
    json += '[';
    for (const int64_t value : values) {
      // A number ends in a digit, so a bracket at the end means the row has just been opened.
      if (json.back() != '[') json += ',';
      json += std::to_string(value);
    }
    json += ']';
  }
  json += ']';
  return json;
}

std::string SessionEvent(const SessionUpdate& update) {
  // The JSON must stay on one line, since a line break would end the data field; the blank line
  // added last makes the browser dispatch the event.
  std::string event = "event: session\ndata: ";
  event += JsonObject()
               .Field("client", update.shown ? SessionNumbersJson(*update.shown, true) : "null")
               .Field("restart", update.restart ? "true" : "false")
               .Field("samples", SamplesJson(update.samples))
               .Close();
  event += "\n\n";
  return event;
}

}  // namespace qvo
