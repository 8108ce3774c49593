#pragma once
#include <string>
#include <vector>

#include "session/session_numbers.hpp"
#include "web/session_history.hpp"

namespace qvo {

// One client's numbers as a JSON object (the fields docs/web-view.md documents).
std::string SessionNumbersJson(const SessionNumbers& numbers, bool shown);

// /session.json: {"clients": [...]} with every client of the pass, in the pass's order.
std::string SessionListJson(const SessionView& sessions);

// Samples as [[second, expGained, hp, hpMax, mp, mpMax], ...].
std::string SamplesJson(const std::vector<SessionSample>& samples);

// What the page learns of the shown client: its numbers (null when none is shown) and the
// plot's samples, either all of them (restart: the page drops what it has) or the ones after
// what it has.
struct SessionUpdate {
  const SessionNumbers* shown = nullptr;
  bool restart = true;
  std::vector<SessionSample> samples;
};

// One Server-Sent Event of type "session" carrying the update as JSON.
std::string SessionEvent(const SessionUpdate& update);

}  // namespace qvo
