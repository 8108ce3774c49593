#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qvo {

// The keyboards with a 160x43 LCD that Linux's hid-lg-g15 serves, each with its LCD keys'
// report of its own. The G510 has a second id while a headset is plugged in; the G11, which
// the same driver binds, has no LCD and is none of them.
enum class LcdKeyboardModel { kG15, kG15v2, kG510 };

// The HID id of a device as sysfs gives it (HID_ID=0003:0000046D:0000C222).
struct HidId {
  uint32_t bus = 0;
  uint32_t vendor = 0;
  uint32_t product = 0;
};

// The model of a USB device id; nothing for any other device.
std::optional<LcdKeyboardModel> LcdKeyboardOf(const HidId& id);

// The HID_ID line of a HID device's uevent text; nothing when it has none or a malformed one.
std::optional<HidId> HidIdOfUevent(std::string_view uevent);

// "Logitech G15" etc., for messages.
std::string_view LcdKeyboardName(LcdKeyboardModel model);

// Whether a HID report descriptor opens an application collection of the given usage (usage
// page in the high 16 bits). The LCD keyboards' LCD and gaming keys sit in the vendor
// application 0xFF000000; the G510's other interface (the keyboard itself) has none.
bool DeclaresApplication(std::span<const uint8_t> descriptor, uint32_t usage);
inline constexpr uint32_t kLcdVendorApplication = 0xFF000000;

}  // namespace qvo
