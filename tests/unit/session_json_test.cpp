/*
 * Checks the text sent to web viewers, from single characters up to whole messages. Names start as
 * Windows-1252 bytes, become UTF-8 and are then escaped as JSON strings; the numbers of a client
 * are written around them as one object. That object appears again in the client list and in the
 * session event, so the later tests build on the same sample client.
 */
#include "web/session_json.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "session/cp1252_to_utf8.hpp"
#include "web/json_text.hpp"

namespace qvo {
namespace {

TEST(Cp1252ToUtf8, EveryKindOfByteBecomesItsCharacter) {
  // Bytes from 80 to 9F are where this code page departs from Latin-1, so they need a table; from
  // A0 on the code point equals the byte. The last row gives its length, since a NUL would end a
  // plain literal.
  const std::pair<std::string, std::string> cases[] = {
      {"Aldaricus", "Aldaricus"},
      {"\xFC", "\xC3\xBC"},      // ü
      {"\xDF", "\xC3\x9F"},      // ß
      {"\xFF", "\xC3\xBF"},      // ÿ
      {"\xA0", "\xC2\xA0"},      // no-break space
      {"\x80", "\xE2\x82\xAC"},  // €
      {"\x8A", "\xC5\xA0"},      // Š
      {"\x9F", "\xC5\xB8"},      // Ÿ
      {"\x99", "\xE2\x84\xA2"},  // ™
      {"\x81", "\xC2\x81"},      // undefined: the C1 control of that value
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [cp1252, utf8] : cases) {
    EXPECT_EQ(Cp1252ToUtf8(cp1252), utf8) << testing::PrintToString(cp1252);
  }
}

TEST(JsonString, EscapesWhatJsonAndMarkupNeedAndKeepsTheRest) {
  // Control characters come out as four hex digits even where JSON has a short form. JSON would
  // allow the angle brackets and the ampersand as they are; they are escaped so that the text
  // cannot close a script element around it.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\x01", R"("\u0001")"},
      {"\n\t", R"("\u000a\u0009")"},
      {"\x7F", R"("\u007f")"},
      {"</script>", R"("\u003c/script\u003e")"},
      {"a&b", R"("a\u0026b")"},
      {"\xC2\x81", R"("\u0081")"},                           // a C1 control
      {"\xC3\xBC\xE2\x82\xAC", "\"\xC3\xBC\xE2\x82\xAC\""},  // ü€ as they are
      {std::string("\0", 1), R"("\u0000")"},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(JsonString(text), json) << json;
}

SessionNumbers Numbers() {
  SessionNumbers n;
  n.pid = 4242;
  // Split in two because a hex escape takes in every hex digit that follows: unsplit, the d would
  // become part of the \x01.
  n.name =
      "A\"b\\c\x01"
      "d\xFC";
  n.level = 12;
  n.exp = 3400;
  n.hp = 40;
  n.hpMax = 50;
  n.mp = 10;
  n.mpMax = 20;
  // The 999 ms are cut off in the output, giving 3723 seconds. The rates are rounded instead:
  // 7199.6 becomes 7200 and 11602.3 becomes 11602.
  n.playMilliseconds = 3'723'999;
  n.expGained = 12000;
  n.expLost = 300;
  n.levelsGained = 2;
  n.expPerHourRecent = 7199.6;
  n.expPerHourSession = 11602.3;
  n.secondsToNextLevel = 1234;
  return n;
}

TEST(SessionJson, OneClientCarriesEveryFieldWithTheNameInUtf8) {
  EXPECT_EQ(SessionNumbersJson(Numbers(), true),
            "{\"pid\":4242,\"name\":\"A\\\"b\\\\c\\u0001d\xC3\xBC\",\"shown\":true,\"level\":12,"
            "\"exp\":3400,\"hp\":40,\"hpMax\":50,\"mp\":10,\"mpMax\":20,\"playSeconds\":3723,"
            "\"expGained\":12000,\"expLost\":300,\"levelsGained\":2,\"expPerHourRecent\":7200,"
            "\"expPerHourSession\":11602,\"secondsToNextLevel\":1234}");
}

TEST(SessionJson, RatesNotKnownYetAreNull) {
  SessionNumbers n = Numbers();
  n.expPerHourRecent.reset();
  // JSON has no number for infinity, so it must come out as null, just as an absent rate does.
  n.expPerHourSession = std::numeric_limits<double>::infinity();
  n.secondsToNextLevel.reset();
  const std::string json = SessionNumbersJson(n, false);
  EXPECT_NE(json.find("\"shown\":false"), std::string::npos) << json;
  // Searched for as one run up to the closing brace, which also fixes the order of the three
  // fields and their place at the end.
  EXPECT_NE(json.find("\"expPerHourRecent\":null,\"expPerHourSession\":null,"
                      "\"secondsToNextLevel\":null}"),
            std::string::npos)
      << json;
}

TEST(SessionJson, TheListMarksTheShownClient) {
  EXPECT_EQ(SessionListJson({}), "{\"clients\":[]}\n");
  SessionView view;
  view.clients = {Numbers(), Numbers()};
  // The two clients are otherwise equal; a pid of its own lets the second be found in the text.
  view.clients[1].pid = 7;
  // An index into clients, not a pid.
  view.shown = 1;
  const std::string json = SessionListJson(view);
  const size_t first = json.find("\"pid\":4242");
  const size_t second = json.find("\"pid\":7");
  ASSERT_LT(first, second) << json;
  // A false found between the two pids belongs to the first client.
  EXPECT_LT(json.find("\"shown\":false", first), second) << json;
  EXPECT_NE(json.find("\"shown\":true", second), std::string::npos) << json;
  EXPECT_EQ(json.substr(0, 12), "{\"clients\":[");
  EXPECT_EQ(json.substr(json.size() - 4), "}]}\n");
}

TEST(SessionEvent, CarriesTheShownClientAndItsSamples) {
  const SessionNumbers shown = Numbers();
  const std::vector<SessionSample> samples = {{1, 100, 40, 50, 10, 20}, {2, 150, 39, 50, 11, 20}};
  // The empty line closes an event in a server-sent event stream. A line break inside the JSON
  // would split its data line, so strings must carry it escaped.
  EXPECT_EQ(SessionEvent({&shown, false, samples}),
            "event: session\ndata: {\"client\":" + SessionNumbersJson(shown, true) +
                ",\"restart\":false,\"samples\":[[1,100,40,50,10,20],[2,150,39,50,11,20]]}\n\n");
  EXPECT_EQ(SessionEvent({nullptr, true, {}}),
            "event: session\ndata: {\"client\":null,\"restart\":true,\"samples\":[]}\n\n");
}

}  // namespace
}  // namespace qvo
