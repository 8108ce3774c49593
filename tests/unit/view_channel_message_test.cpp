// The messages between the applet and its web view's process: what one side encodes the other
// decodes unchanged, and a message of the wrong shape decodes to nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "web/view_channel_message.hpp"

namespace qvo {
namespace {

// Gives neighbouring fields different values (hp 1000 and hpMax 1001, mp 880 and mpMax 881), so an
// encoder and decoder that disagree on their order fail the comparison. The negative exp checks
// that the sign survives.
SessionNumbers Client(int32_t pid, std::string name) {
  SessionNumbers client;
  client.pid = pid;
  client.name = std::move(name);
  client.level = 45;
  client.exp = -617;
  client.hp = 1000;
  client.hpMax = 1001;
  client.mp = 880;
  client.mpMax = 881;
  // This and expGained are larger than 32 bits can hold (4294967295 at most), so a field cut to
  // four bytes would come back changed.
  client.playMilliseconds = 1234567890123;
  client.expGained = 9876543210;
  client.expLost = 17;
  client.levelsGained = 3;
  client.expPerHourRecent = 1.5;
  client.secondsToNextLevel = 3600;
  return client;
}

TEST(ViewChannelMessage, SessionsFramesAndButtonsComeBackUnchanged) {
  // The second name has a zero byte in the middle. Its explicit length of 7 keeps the bytes after
  // it, which a plain literal would lose, and shows that names travel by length and not up to a
  // terminator. The last name is exactly at the bound and must not be cut.
  const SessionView views[] = {
      {},
      {{Client(11, "Ada")}, 0},
      {{Client(11, "Ada"), Client(12, std::string("G\xfc\0nter", 7))}, std::nullopt},
      {{Client(13, std::string(kLongestClientName, 'x'))}, 0},
  };
  for (const SessionView& view : views) {
    EXPECT_EQ(DecodeSessions(EncodeSessions(view)), view);
  }
  ViewPixels pixels{};
  // The cast wraps at 256 (i = 37 gives 259, stored as 3), and neighbouring bytes differ, so a
  // shifted or reordered frame is noticed.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(DecodeFrame(EncodeFrame(pixels)), pixels);
  EXPECT_EQ(DecodeButtons(EncodeButtons(0b1010)), 0b1010u);
  // Bit 0 stands for button 1, so the four buttons are the low four bits: 0xFFFFFFF1 & 0xF is 1.
  EXPECT_EQ(DecodeButtons(EncodeButtons(0xFFFFFFF1u)), 1u) << "only buttons 1 to 4";
}

// Too many clients or too long a name is cut to what the decoder takes.
TEST(ViewChannelMessage, AViewOverTheBoundsIsCutToThem) {
  SessionView many;
  for (int i = 0; i < 300; ++i) many.clients.push_back(Client(i, "C"));
  // Index 299 is valid before the cut and points past the kept clients after it. The view must
  // then show none, not some other client.
  many.shown = 299;
  const auto decoded = DecodeSessions(EncodeSessions(many));
  // Stops the test here, since the lines below dereference the optional.
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->clients.size(), kMostViewedClients);
  EXPECT_EQ(decoded->shown, std::nullopt) << "the shown one was cut";
  const SessionView longName{{Client(1, std::string(400, 'n'))}, 0};
  const auto cut = DecodeSessions(EncodeSessions(longName));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->clients[0].name, std::string(kLongestClientName, 'n'));
}

// Offsets into an encoded view of one client named "Ada": kind 1, count 4, pid 4, name length 2.
constexpr size_t kCountAt = 1;
// 1 + 4 + 4 = 9, the first byte of the first client's name length.
constexpr size_t kNameLengthAt = 9;
// 9 + 2 + 3 + 24 + 24 + 4 = 66: after the length and the three letters of "Ada" come six 4-byte
// numbers, three 8-byte ones and levelsGained. It holds just for a three-letter name, and must
// follow a change to the record's fields.
constexpr size_t kRecentFlagAt = kNameLengthAt + 2 + 3 + 6 * 4 + 3 * 8 + 4;

// Overwrites bytes in place, in the machine's own byte order, and leaves the length as it was. The
// string is taken by value, so the caller's message stays intact for the next case. The patch must
// lie within the string, as memcpy checks nothing.
std::string With(std::string bytes, size_t at, const void* value, size_t size) {
  std::memcpy(bytes.data() + at, value, size);
  return bytes;
}

TEST(ViewChannelMessage, AMessageOfTheWrongShapeIsRefused) {
  const std::string good = EncodeSessions({{Client(11, "Ada")}, 0});
  // The unaltered message has to decode first. Otherwise the refusals below could come from
  // something other than the alteration.
  ASSERT_TRUE(DecodeSessions(good));
  const uint32_t tooMany = kMostViewedClients + 1;
  const uint32_t two = 2;
  const uint16_t pastTheEnd = 60000;
  // Goes into a message whose name is already at the bound, with one more byte appended, so the
  // total length still agrees with the longer name.
  const uint16_t overlong = kLongestClientName + 1;
  const uint8_t notAFlag = 2;
  // With one client the sole valid index is 0, so 1 is the nearest wrong one. The index is the
  // message's last four bytes.
  const uint32_t shownPastTheClients = 1;
  std::string longName = EncodeSessions({{Client(1, std::string(kLongestClientName, 'n'))}, 0});
  // The label is what a failure prints, as the messages hold unprintable bytes.
  const struct {
    const char* what;
    std::string message;
  } cases[] = {
      {"empty", ""},
      {"kind alone", good.substr(0, 1)},
      {"truncated by one", good.substr(0, good.size() - 1)},
      {"truncated in the name", good.substr(0, kNameLengthAt + 3)},
      {"a byte too many", good + '\0'},
      {"another kind", "X" + good.substr(1)},
      {"a frame's kind", "F" + good.substr(1)},
      {"more clients than allowed", With(good, kCountAt, &tooMany, sizeof tooMany)},
      {"more clients than sent", With(good, kCountAt, &two, sizeof two)},
      {"a name past the end", With(good, kNameLengthAt, &pastTheEnd, sizeof pastTheEnd)},
      {"a name over the bound",
       With(longName, kNameLengthAt, &overlong, sizeof overlong) + std::string(1, 'n')},
      {"a flag neither 0 nor 1", With(good, kRecentFlagAt, &notAFlag, sizeof notAFlag)},
      {"the shown one past the clients",
       With(good, good.size() - 4, &shownPastTheClients, sizeof shownPastTheClients)},
      {"over the largest message", good + std::string(kLargestViewMessage, '\0')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeSessions(c.message), std::nullopt) << c.what;
  }
  // A frame has one fixed length, so a byte less and a byte more are both refused.
  const std::string frame = EncodeFrame(ViewPixels{});
  EXPECT_EQ(DecodeFrame(frame.substr(0, frame.size() - 1)), std::nullopt) << "a short frame";
  EXPECT_EQ(DecodeFrame(frame + '\0'), std::nullopt) << "a long frame";
  EXPECT_EQ(DecodeFrame(good), std::nullopt) << "sessions as a frame";
  EXPECT_EQ(DecodeButtons(EncodeButtons(1).substr(0, 4)), std::nullopt) << "short buttons";
  EXPECT_EQ(DecodeButtons(EncodeButtons(1) + '\0'), std::nullopt) << "long buttons";
  // The length and the mask are right here; the kind byte alone must be enough to refuse it.
  EXPECT_EQ(DecodeButtons("S" + EncodeButtons(1).substr(1)), std::nullopt) << "wrong kind";
}

}  // namespace
}  // namespace qvo
