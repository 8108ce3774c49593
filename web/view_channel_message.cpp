/*
 * Packs frames, session numbers and button presses into byte messages and unpacks them again. Each
 * encoder writes the kind byte and then its values through MessageWriter; the matching decoder
 * checks kind and size, then reads the same values in the same order through MessageReader. The
 * layout carries no field names, so PutClient and GetClient must change together. A decoder gives
 * a result only if every read succeeded and no byte is left over.
 */
#include "web/view_channel_message.hpp"

#include <algorithm>
#include <cstring>

namespace qvo {
namespace {

// Numbers travel in this machine's own byte order: both ends are the same program.
class MessageWriter {
 public:
  explicit MessageWriter(ViewMessage kind) { bytes_.push_back(static_cast<char>(kind)); }
  template <typename Number>
  void Put(Number value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void PutText(std::string_view text) {
    // The length has 16 bits, so the caller has to cut longer text first, as PutClient does.
    Put(static_cast<uint16_t>(text.size()));
    bytes_.append(text);
  }
  template <typename Number>
  void PutOptional(const std::optional<Number>& value) {
    // The value is written even when absent, as zero, so the field keeps one size: an optional
    // double takes 9 bytes either way.
    Put(static_cast<uint8_t>(value.has_value()));
    Put(value.value_or(Number{}));
  }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Every read checks the bytes left; the first failed one fails the rest.
class MessageReader {
 public:
  // Skips the kind byte. substr throws on an empty view, so decoders call IsKind first, which
  // refuses an empty message.
  explicit MessageReader(std::string_view bytes) : bytes_(bytes.substr(1)) {}
  template <typename Number>
  Number Get() {
    Number value{};
    // A failed read yields zero and decoding carries on; the caller finds out through ok() or
    // Whole().
    if (!Has(sizeof value)) return value;
    // Values follow the kind byte without padding and may be unaligned, so they are copied rather
    // than read through a cast pointer.
    std::memcpy(&value, bytes_.data(), sizeof value);
    bytes_.remove_prefix(sizeof value);
    return value;
  }
  std::string GetText() {
    const size_t length = Get<uint16_t>();
    if (length > kLongestClientName || !Has(length)) return Fail();
    std::string text(bytes_.substr(0, length));
    bytes_.remove_prefix(length);
    return text;
  }
  template <typename Number>
  std::optional<Number> GetOptional() {
    const uint8_t present = Get<uint8_t>();
    const Number value = Get<Number>();
    // The flag must be exactly 0 or 1; a 2 fails the whole message.
    if (present > 1) Fail();
    return present == 1 ? std::optional<Number>(value) : std::nullopt;
  }
  // Whole: every byte read, none missing.
  bool Whole() const { return ok_ && bytes_.empty(); }
  bool ok() const { return ok_; }

 private:
  bool Has(size_t count) {
    // ok_ never returns to true, so a short read later on cannot be mistaken for a good one.
    if (ok_ && bytes_.size() >= count) return true;
    ok_ = false;
    return false;
  }
  std::string Fail() {
    ok_ = false;
    return {};
  }

  std::string_view bytes_;
  bool ok_ = true;
};

// Put writes as many bytes as the field's type has, while GetClient names its widths itself;
// changing a type in SessionNumbers means changing both.
void PutClient(MessageWriter& out, const SessionNumbers& client) {
  out.Put(client.pid);
  // Cuts by bytes, to the same limit that GetText enforces.
  out.PutText(std::string_view(client.name).substr(0, kLongestClientName));
  for (const int32_t value :
       {client.level, client.exp, client.hp, client.hpMax, client.mp, client.mpMax}) {
    out.Put(value);
  }
  out.Put(client.playMilliseconds);
  out.Put(client.expGained);
  out.Put(client.expLost);
  out.Put(client.levelsGained);
  out.PutOptional(client.expPerHourRecent);
  out.PutOptional(client.expPerHourSession);
  out.PutOptional(client.secondsToNextLevel);
}

SessionNumbers GetClient(MessageReader& in) {
  SessionNumbers client;
  client.pid = in.Get<int32_t>();
  client.name = in.GetText();
  for (int32_t* value :
       {&client.level, &client.exp, &client.hp, &client.hpMax, &client.mp, &client.mpMax}) {
    *value = in.Get<int32_t>();
  }
  client.playMilliseconds = in.Get<int64_t>();
  client.expGained = in.Get<int64_t>();
  client.expLost = in.Get<int64_t>();
  client.levelsGained = in.Get<int32_t>();
  client.expPerHourRecent = in.GetOptional<double>();
  client.expPerHourSession = in.GetOptional<double>();
  client.secondsToNextLevel = in.GetOptional<int64_t>();
  return client;
}

bool IsKind(std::string_view message, ViewMessage kind) {
  return message.size() <= kLargestViewMessage && KindOf(message) == kind;
}

}  // namespace

std::optional<ViewMessage> KindOf(std::string_view message) {
  if (message.empty()) return std::nullopt;
  // The cast accepts any byte; one that matches no case falls through to nullopt.
  switch (static_cast<ViewMessage>(message[0])) {
    case ViewMessage::kFrame:
    case ViewMessage::kSessions:
    case ViewMessage::kButtons:
      return static_cast<ViewMessage>(message[0]);
  }
  return std::nullopt;
}

std::string EncodeFrame(const ViewPixels& pixels) {
  MessageWriter out(ViewMessage::kFrame);
  out.Put(pixels);
  return out.Take();
}

std::optional<ViewPixels> DecodeFrame(std::string_view message) {
  if (!IsKind(message, ViewMessage::kFrame)) return std::nullopt;
  MessageReader in(message);
  const ViewPixels pixels = in.Get<ViewPixels>();
  return in.Whole() ? std::optional(pixels) : std::nullopt;
}

std::string EncodeSessions(const SessionView& sessions) {
  MessageWriter out(ViewMessage::kSessions);
  const size_t count = std::min(sessions.clients.size(), kMostViewedClients);
  out.Put(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) PutClient(out, sessions.clients[i]);
  // The shown client may lie beyond the cut: with 300 clients and index 280 only 256 are sent, so
  // none is marked as shown. DecodeSessions would refuse the message otherwise.
  const bool shown = sessions.shown && *sessions.shown < count;
  out.PutOptional(shown ? std::optional<uint32_t>(*sessions.shown) : std::nullopt);
  return out.Take();
}

std::optional<SessionView> DecodeSessions(std::string_view message) {
  if (!IsKind(message, ViewMessage::kSessions)) return std::nullopt;
  MessageReader in(message);
  const uint32_t count = in.Get<uint32_t>();
  // Checked before the loop, so a forged count cannot make the list grow. At this limit, with the
  // widths GetClient reads and the longest names, a message takes 87050 bytes, which fits
  // kLargestViewMessage.
  if (count > kMostViewedClients) return std::nullopt;
  SessionView sessions;
  // Stops at the first client that comes up short instead of adding empty ones up to count.
  for (uint32_t i = 0; i < count && in.ok(); ++i) sessions.clients.push_back(GetClient(in));
  const std::optional<uint32_t> shown = in.GetOptional<uint32_t>();
  // Readers index clients with shown, so an index past the end voids the message.
  if (!in.Whole() || (shown && *shown >= count)) return std::nullopt;
  sessions.shown = shown;
  return sessions;
}

std::string EncodeButtons(uint32_t buttons) {
  MessageWriter out(ViewMessage::kButtons);
  out.Put(buttons);
  return out.Take();
}

std::optional<uint32_t> DecodeButtons(std::string_view message) {
  if (!IsKind(message, ViewMessage::kButtons)) return std::nullopt;
  MessageReader in(message);
  const uint32_t buttons = in.Get<uint32_t>();
  // 0x13 comes out as 3, for example.
  return in.Whole() ? std::optional(buttons & 0xFu) : std::nullopt;
}

}  // namespace qvo
