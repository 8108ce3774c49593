#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lcd/lcd_bitmap.hpp"
#include "session/session_numbers.hpp"

namespace qvo {

// The messages between the applet and the process that serves its web view, one per packet.
// The first byte names the kind. Each side reads what the other sends as untrusted: a
// message of the wrong kind, length or shape decodes to nothing.
enum class ViewMessage : char {
  kFrame = 'F',     // applet to view: the 6880 pixel bytes of a frame that holds a page
  kSessions = 'S',  // applet to view: the pass's session numbers
  kButtons = 'B',   // view to applet: the soft buttons pressed since the last (bits 0-3)
};

// Bounds a well-formed message never reaches; anything over them is refused.
inline constexpr size_t kMostViewedClients = 256;
inline constexpr size_t kLongestClientName = 255;
inline constexpr size_t kLargestViewMessage = 128 * 1024;

using ViewPixels = std::array<uint8_t, kLcdPixelCount>;

std::optional<ViewMessage> KindOf(std::string_view message);

std::string EncodeFrame(const ViewPixels& pixels);
std::optional<ViewPixels> DecodeFrame(std::string_view message);

// A view with more clients or longer names than the bounds is cut to them.
std::string EncodeSessions(const SessionView& sessions);
std::optional<SessionView> DecodeSessions(std::string_view message);

std::string EncodeButtons(uint32_t buttons);
// Only bits 0-3 count; other bits are dropped.
std::optional<uint32_t> DecodeButtons(std::string_view message);

}  // namespace qvo
