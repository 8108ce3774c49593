#include "app/client_index.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace qvo {
namespace {

enum class Event { kScan, kButtons };

// One rule applied to a table: a scan that found `count` clients, or the button word
// `buttons` read with `count` clients known.
struct IndexCase {
  Event event;
  int32_t last;
  int32_t current;
  int32_t count;
  uint32_t buttons;
  int32_t expectedLast;
  int32_t expectedCurrent;
};

constexpr Event kScan = Event::kScan;
constexpr Event kButtons = Event::kButtons;

TEST(ClientIndex, FollowsTheScanAndTheSoftButtons) {
  // Rows grouped by rule, several to a line.
  // clang-format off
  const IndexCase cases[] = {
      // a scan: more shows the last one found; same keeps it; fewer moves one down, not clamped
      {kScan, 0, 1, 2, 0, 2, 2},   {kScan, 2, 1, 5, 0, 5, 5},
      {kScan, 2, 2, 2, 0, 2, 2},   {kScan, 3, 1, 3, 0, 3, 1},
      {kScan, 2, 2, 1, 0, 1, 1},   {kScan, 3, 3, 1, 0, 1, 2},   {kScan, 5, 5, 2, 0, 2, 4},
      {kScan, 2, 1, 1, 0, 1, 1},   {kScan, 3, 0, 1, 0, 1, 0},   {kScan, 3, -2, 2, 0, 2, -2},
      // button 1: previous, never below 1
      {kButtons, 3, 1, 3, 1, 3, 1}, {kButtons, 3, 0, 3, 1, 3, 1}, {kButtons, 3, 3, 3, 1, 3, 2},
      {kButtons, 3, 5, 3, 1, 3, 4},
      // button 2: next, never above the count, and at least 1 on the status page
      {kButtons, 3, 2, 3, 2, 3, 3}, {kButtons, 3, 3, 3, 2, 3, 3}, {kButtons, 3, 5, 3, 2, 3, 3},
      {kButtons, 0, 1, 0, 2, 0, 1}, {kButtons, 0, 0, 0, 2, 0, 1},
      // no button, several, 3 or 4 alone: nothing changes
      {kButtons, 3, 2, 3, 0, 3, 2}, {kButtons, 3, 2, 3, 3, 3, 2}, {kButtons, 3, 2, 3, 4, 3, 2},
      {kButtons, 3, 2, 3, 8, 3, 2}, {kButtons, 3, 2, 3, 0x0F, 3, 2},
      {kButtons, 3, 2, 3, 0x11, 3, 2},
  };
  // clang-format on
  for (const IndexCase& c : cases) {
    ClientTable clients;
    clients.lastClientCount = c.last;
    clients.currentClient = c.current;
    clients.clientCount = c.count;
    if (c.event == kScan) {
      FollowScan(clients);
    } else {
      FollowButtons(clients, c.buttons);
    }
    const auto trace = ::testing::Message()
                       << (c.event == kScan ? "scan" : "buttons ") << c.buttons << ": last "
                       << c.last << ", current " << c.current << ", count " << c.count;
    EXPECT_EQ(clients.lastClientCount, c.expectedLast) << trace;
    EXPECT_EQ(clients.currentClient, c.expectedCurrent) << trace;
    EXPECT_EQ(clients.clientCount, c.count) << trace;
  }
}

TEST(ClientIndex, TheShownPidIsTheCurrentSlotsWhenThereIsOne) {
  ClientTable clients;
  clients.clientPids[1] = 11;
  clients.clientPids[2] = 22;
  clients.clientPids[kMaxClients] = 99;
  const struct {
    int32_t current;
    std::optional<int32_t> pid;
  } cases[] = {{1, 11},
               {2, 22},
               {kMaxClients, 99},
               {3, std::nullopt},
               {0, std::nullopt},
               {-1, std::nullopt},
               {kMaxClients + 1, std::nullopt}};
  for (const auto& c : cases) {
    clients.currentClient = c.current;
    EXPECT_EQ(ShownClientPid(clients), c.pid) << "current " << c.current;
  }
}

// Slots above the count keep PIDs of earlier scans; only slots 1..count are this scan's.
TEST(ClientIndex, OnlyThePidsInTheSlotsUpToTheCountAreClientsOfTheLastScan) {
  ClientTable clients;
  clients.clientPids[1] = 11;
  clients.clientPids[2] = 22;
  clients.clientPids[3] = 33;
  clients.clientPids[kMaxClients] = 99;
  const struct {
    int32_t count;
    int32_t pid;
    bool client;
  } cases[] = {{3, 33, true},
               {2, 33, false},
               {2, 22, true},
               {1, 22, false},
               {1, 11, true},
               {0, 11, false},
               {3, 0, false},
               {kMaxClients, 99, true},
               {kMaxClients - 1, 99, false},
               {-1, 11, false},
               {kMaxClients + 5, 99, true}};
  for (const auto& c : cases) {
    clients.clientCount = c.count;
    EXPECT_EQ(IsClientOfLastScan(clients, c.pid), c.client)
        << "count " << c.count << ", pid " << c.pid;
  }
}

}  // namespace
}  // namespace qvo
