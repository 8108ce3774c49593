/*
 * Checks which texts ParseWebAddress accepts as a port or a dotted IPv4 address with a port, and
 * which hosts IsLoopbackIpv4 counts as this machine's own.
 */
#include "web/web_address.hpp"

#include <gtest/gtest.h>

namespace qvo {
namespace {

TEST(ParseWebAddress, APortAloneListensOnLoopback) {
  const auto address = ParseWebAddress("8715");
  ASSERT_TRUE(address);
  EXPECT_EQ(address->host, "127.0.0.1");
  EXPECT_EQ(address->port, 8715);
}

TEST(ParseWebAddress, TakesADottedAddressBeforeThePort) {
  // Ports 1 and 65535 are the two ends of the accepted range.
  const struct {
    const char* text;
    const char* host;
    uint16_t port;
  } cases[] = {{"0.0.0.0:1", "0.0.0.0", 1},
               {"192.168.1.20:65535", "192.168.1.20", 65535},
               {"127.0.0.2:80", "127.0.0.2", 80}};
  for (const auto& c : cases) {
    const auto address = ParseWebAddress(c.text);
    ASSERT_TRUE(address) << c.text;
    EXPECT_EQ(address->host, c.host) << c.text;
    EXPECT_EQ(address->port, c.port) << c.text;
  }
}

TEST(ParseWebAddress, RefusesWhatIsNotAnAddressAndAPort) {
  for (const char* text :
       {"", "0", "65536", "-1", "80x", "080", ":80", "1.2.3:80", "1.2.3.4.5:80", "256.0.0.1:80",
        "01.2.3.4:80", "localhost:80", "[::1]:80", "1.2.3.4:", "1.2.3.4", " 80", "1..3.4:80"}) {
    EXPECT_FALSE(ParseWebAddress(text)) << "'" << text << "'";
  }
}

TEST(IsLoopbackIpv4, OnlyTheWhole127Network) {
  EXPECT_TRUE(IsLoopbackIpv4("127.0.0.1"));
  EXPECT_TRUE(IsLoopbackIpv4("127.255.3.4"));
  EXPECT_FALSE(IsLoopbackIpv4("127.0.0"));
  EXPECT_FALSE(IsLoopbackIpv4("1127.0.0.1"));
  EXPECT_FALSE(IsLoopbackIpv4("0.0.0.0"));
  EXPECT_FALSE(IsLoopbackIpv4("127.evil.example"));
}

}  // namespace
}  // namespace qvo
