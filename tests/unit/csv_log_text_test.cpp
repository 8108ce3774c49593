// The log's text: CSV fields, names in UTF-8, times and the file's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/csv_row.hpp"
#include "app/log_time_texts.hpp"
#include "session/cp1252_to_utf8.hpp"

namespace qvo {
namespace {

TEST(CsvRow, QuotesOnlyFieldsThatNeedItAndDoublesTheirQuotes) {
  struct Case {
    std::vector<std::string> fields;
    std::string row;
  };
  const Case cases[] = {
      {{"plain", "42"}, "plain,42\r\n"},
      {{"a,b"}, "\"a,b\"\r\n"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
      {{"\""}, "\"\"\"\"\r\n"},
      {{"two\nlines", "cr\rhere"}, "\"two\nlines\",\"cr\rhere\"\r\n"},
      {{"", "", ""}, ",,\r\n"},
      {{" padded "}, " padded \r\n"},  // spaces belong to the field
      {{std::string("nul\0byte", 8)}, std::string("nul\0byte\r\n", 10)},
      {{"=1+1", "-5"}, "=1+1,-5\r\n"},  // data, not formulas: nothing is added to a value
  };
  for (const Case& c : cases) EXPECT_EQ(CsvRow(c.fields), c.row) << c.row;
}

TEST(Cp1252ToUtf8, ConvertsEveryByteToOneCharacter) {
  struct Case {
    std::string cp1252;
    std::string utf8;
  };
  const Case cases[] = {
      {"Aldaricus", "Aldaricus"},
      {"M\xFCller", "M\xC3\xBCller"},                            // ü
      {"\xE9\xDF\xFF\xA0", "\xC3\xA9\xC3\x9F\xC3\xBF\xC2\xA0"},  // é ß ÿ no-break space
      {"\x80", "\xE2\x82\xAC"},                                  // €
      {"\x85\x99", "\xE2\x80\xA6\xE2\x84\xA2"},                  // … ™
      {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},                          // Š Ÿ
      // The five undefined bytes become the C1 controls of their number, as Windows does.
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"a,\"\n", "a,\"\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8) << c.cp1252;
}

TEST(Cp1252ToUtf8, GivesDistinctValidUtf8ForAllBytes) {
  std::vector<std::string> seen;
  for (int byte = 1; byte < 256; ++byte) {
    const std::string utf8 = Cp1252ToUtf8(std::string(1, static_cast<char>(byte)));
    ASSERT_FALSE(utf8.empty()) << byte;
    const auto lead = static_cast<unsigned char>(utf8[0]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : 2;
    EXPECT_EQ(utf8.size(), length) << byte;
    for (size_t i = 1; i < utf8.size(); ++i) {
      EXPECT_EQ(static_cast<unsigned char>(utf8[i]) & 0xC0, 0x80) << byte;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), utf8), 0) << "byte " << byte << " repeats";
    seen.push_back(utf8);
  }
}

TEST(LogTimeTexts, IsoUtcTimesToTheSecond) {
  struct Case {
    int64_t unixSeconds;
    const char* iso;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1797538503, "2026-12-17T20:15:03Z"},
      {951782400, "2000-02-29T00:00:00Z"},  // a leap day
      {1798761599, "2026-12-31T23:59:59Z"},
      {4102444800, "2100-01-01T00:00:00Z"},  // beyond 32-bit seconds
  };
  for (const Case& c : cases) EXPECT_EQ(IsoUtcTime(c.unixSeconds), c.iso) << c.unixSeconds;
}

TEST(LogTimeTexts, FileNameCarriesTheLocalStartTime) {
  EXPECT_EQ(LogFileName({2026, 12, 17, {21, 15, 3}}), "qvo-lcd-20261217-211503.csv");
  EXPECT_EQ(LogFileName({2027, 1, 2, {0, 0, 9}}), "qvo-lcd-20270102-000009.csv");
}

}  // namespace
}  // namespace qvo
