/*
 * Runs a table of web requests through JudgeRequest under three policies, bound to loopback, to
 * one LAN address and to every address. The status is compared for each row, the route and button
 * number only where the request is served. Some rows fix which refusal wins when a request is
 * wrong in two ways. A second test holds SameSecret to exact equality of bytes and length.
 */
#include "web/request_rules.hpp"

#include <gtest/gtest.h>

namespace qvo {
namespace {

const WebPolicy kLoopback{"127.0.0.1", 8715, ""};
const WebPolicy kLan{"192.168.1.20", 8715, "s3cret"};
const WebPolicy kEverywhere{"0.0.0.0", 8715, "s3cret"};

// One request, the policy it is judged under and the verdict due. The policy is held by reference,
// so it has to outlive the table, as the constants above do.
struct RuleCase {
  const char* what;
  const WebPolicy& policy;
  // In order: method, path, Host, token, and whether the header that a button press must carry was
  // there.
  WebRequest request;
  int status;
  // Rows that expect a refusal leave this and the button out, and the loop compares neither for
  // them.
  WebRoute route = WebRoute::kPage;
  // 0 stands for no button. Buttons 1 to 4 exist, so /button/0, /button/5 and /button/12 give 404.
  int button = 0;
};

TEST(JudgeRequest, ServesItsFiveRoutesAndRefusesEverythingElse) {
  // The token is judged before the path: /nope without it on the LAN gives 403, not 404, so the
  // answer does not tell which paths exist. Paths match whole, so /session.json/x is 404 although
  // it begins like a route, and a known path with the wrong method is 405.
  const RuleCase cases[] = {
      {"page", kLoopback, {"GET", "/", "127.0.0.1:8715", "", false}, 200, WebRoute::kPage},
      {"events",
       kLoopback,
       {"GET", "/events", "localhost:8715", "", false},
       200,
       WebRoute::kEvents},
      {"png", kLoopback, {"GET", "/frame.png", "127.0.0.1", "", false}, 200, WebRoute::kFramePng},
      {"session numbers",
       kLoopback,
       {"GET", "/session.json", "127.0.0.1:8715", "", false},
       200,
       WebRoute::kSessionJson},
      {"button 1",
       kLoopback,
       {"POST", "/button/1", "127.0.0.1:8715", "", true},
       200,
       WebRoute::kButton,
       1},
      {"button 4",
       kLoopback,
       {"POST", "/button/4", "[::1]:8715", "", true},
       200,
       WebRoute::kButton,
       4},
      {"upper-case name", kLoopback, {"GET", "/", "LOCALHOST:8715", "", false}, 200},
      {"unknown path", kLoopback, {"GET", "/index.html", "127.0.0.1:8715", "", false}, 404},
      {"no file serving",
       kLoopback,
       {"GET", "/../../etc/passwd", "127.0.0.1:8715", "", false},
       404},
      {"button 0", kLoopback, {"POST", "/button/0", "127.0.0.1:8715", "", true}, 404},
      {"button 5", kLoopback, {"POST", "/button/5", "127.0.0.1:8715", "", true}, 404},
      {"button 12", kLoopback, {"POST", "/button/12", "127.0.0.1:8715", "", true}, 404},
      {"page by POST", kLoopback, {"POST", "/", "127.0.0.1:8715", "", true}, 405},
      {"events by HEAD", kLoopback, {"HEAD", "/events", "127.0.0.1:8715", "", false}, 405},
      {"png by PUT", kLoopback, {"PUT", "/frame.png", "127.0.0.1:8715", "", false}, 405},
      {"session numbers by POST",
       kLoopback,
       {"POST", "/session.json", "127.0.0.1:8715", "", true},
       405},
      {"session numbers, another name",
       kLoopback,
       {"GET", "/session.json", "evil.example:8715", "", false},
       403},
      {"session numbers, a path beside it",
       kLoopback,
       {"GET", "/session.json/x", "127.0.0.1:8715", "", false},
       404},
      {"button by GET", kLoopback, {"GET", "/button/2", "127.0.0.1:8715", "", true}, 405},
      {"button without header", kLoopback, {"POST", "/button/2", "127.0.0.1:8715", "", false}, 403},
      {"rebinding name", kLoopback, {"GET", "/", "evil.example:8715", "", false}, 403},
      {"loopback-looking name",
       kLoopback,
       {"GET", "/", "127.0.0.1.evil.example:8715", "", false},
       403},
      {"wrong port", kLoopback, {"GET", "/", "127.0.0.1:8716", "", false}, 403},
      {"empty port", kLoopback, {"GET", "/", "127.0.0.1:", "", false}, 403},
      {"no Host", kLoopback, {"GET", "/", "", "", false}, 403},
      {"LAN with token", kLan, {"GET", "/", "192.168.1.20:8715", "s3cret", false}, 200},
      {"LAN from loopback",
       kLan,
       {"GET", "/events", "127.0.0.1:8715", "s3cret", false},
       200,
       WebRoute::kEvents},
      {"LAN without token", kLan, {"GET", "/", "192.168.1.20:8715", "", false}, 403},
      {"LAN wrong token", kLan, {"GET", "/", "192.168.1.20:8715", "s3creT", false}, 403},
      {"LAN token prefix", kLan, {"GET", "/", "192.168.1.20:8715", "s3cre", false}, 403},
      {"LAN token too long", kLan, {"GET", "/", "192.168.1.20:8715", "s3crett", false}, 403},
      {"LAN other address", kLan, {"GET", "/", "192.168.1.21:8715", "s3cret", false}, 403},
      {"LAN session numbers without token",
       kLan,
       {"GET", "/session.json", "192.168.1.20:8715", "", false},
       403},
      {"LAN session numbers",
       kLan,
       {"GET", "/session.json", "192.168.1.20:8715", "s3cret", false},
       200,
       WebRoute::kSessionJson},
      {"LAN missing token, unknown path",
       kLan,
       {"GET", "/nope", "192.168.1.20:8715", "", false},
       403},
      {"LAN button",
       kLan,
       {"POST", "/button/3", "192.168.1.20:8715", "s3cret", true},
       200,
       WebRoute::kButton,
       3},
      {"everywhere: an address", kEverywhere, {"GET", "/", "10.1.2.3:8715", "s3cret", false}, 200},
      {"everywhere: a name", kEverywhere, {"GET", "/", "evil.example:8715", "s3cret", false}, 403},
  };
  for (const RuleCase& c : cases) {
    const WebVerdict verdict = JudgeRequest(c.request, c.policy);
    // EXPECT rather than ASSERT, so that one wrong row does not hide the rows after it.
    EXPECT_EQ(verdict.status, c.status) << c.what;
    if (c.status != 200) continue;
    EXPECT_EQ(verdict.route, c.route) << c.what;
    EXPECT_EQ(verdict.button, c.button) << c.what;
  }
}

TEST(SameSecret, EqualOnlyWhenEveryByteAndTheLengthMatch) {
  EXPECT_TRUE(SameSecret("abc", "abc"));
  EXPECT_FALSE(SameSecret("abd", "abc"));
  EXPECT_FALSE(SameSecret("ab", "abc"));
  EXPECT_FALSE(SameSecret("abcd", "abc"));
  EXPECT_FALSE(SameSecret("", "abc"));
  // The length is given because a view made from the bare literal would end at the NUL and be
  // "ab", the case already tested above.
  EXPECT_FALSE(SameSecret(std::string_view("ab\0", 3), "abc"));
}

}  // namespace
}  // namespace qvo
