#include "platform/lcd_keyboard.hpp"

#include <charconv>

namespace qvo {
namespace {

constexpr uint32_t kBusUsb = 0x0003;
constexpr uint32_t kLogitech = 0x046D;

struct ModelId {
  uint32_t product;
  LcdKeyboardModel model;
};
constexpr ModelId kModels[] = {
    {0xC222, LcdKeyboardModel::kG15},
    {0xC227, LcdKeyboardModel::kG15v2},
    {0xC22D, LcdKeyboardModel::kG510},
    {0xC22E, LcdKeyboardModel::kG510},  // with a headset plugged in
};

std::optional<uint32_t> HexField(std::string_view text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

std::string_view LineValue(std::string_view text, std::string_view key) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (line.starts_with(key)) return line.substr(key.size());
    start = end + 1;
  }
  return {};
}

// HID report descriptor items (HID 1.11, 6.2.2.2): a prefix byte holds the data size (0, 1, 2
// or 4 bytes), the type and the tag; 0xFE starts a long item with its own size byte.
enum class ItemKind { kCollection, kUsagePage, kUsage, kOther };
constexpr uint8_t kLongItem = 0xFE;
constexpr uint32_t kApplicationCollection = 1;

ItemKind KindOf(uint8_t prefix) {
  switch (prefix & 0xFC) {
    case 0xA0:
      return ItemKind::kCollection;
    case 0x04:
      return ItemKind::kUsagePage;
    case 0x08:
      return ItemKind::kUsage;
    default:
      return ItemKind::kOther;
  }
}

bool IsMainItem(uint8_t prefix) { return (prefix & 0x0C) == 0; }

uint32_t LittleEndian(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < bytes.size(); ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return value;
}

}  // namespace

std::optional<LcdKeyboardModel> LcdKeyboardOf(const HidId& id) {
  if (id.bus != kBusUsb || id.vendor != kLogitech) return {};
  for (const ModelId& known : kModels) {
    if (known.product == id.product) return known.model;
  }
  return {};
}

std::optional<HidId> HidIdOfUevent(std::string_view uevent) {
  const std::string_view value = LineValue(uevent, "HID_ID=");
  const size_t first = value.find(':');
  const size_t second = value.find(':', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return {};
  const auto bus = HexField(value.substr(0, first));
  const auto vendor = HexField(value.substr(first + 1, second - first - 1));
  const auto product = HexField(value.substr(second + 1));
  if (!bus || !vendor || !product) return {};
  return HidId{*bus, *vendor, *product};
}

std::string_view LcdKeyboardName(LcdKeyboardModel model) {
  switch (model) {
    case LcdKeyboardModel::kG15:
      return "Logitech G15";
    case LcdKeyboardModel::kG15v2:
      return "Logitech G15 v2";
    case LcdKeyboardModel::kG510:
      return "Logitech G510";
  }
  return "Logitech keyboard";
}

// A usage of four bytes names its page itself; a shorter one takes the current usage page.
bool DeclaresApplication(std::span<const uint8_t> descriptor, uint32_t usage) {
  uint32_t usagePage = 0;
  uint32_t lastUsage = 0;
  for (size_t at = 0; at < descriptor.size();) {
    const uint8_t prefix = descriptor[at];
    if (prefix == kLongItem) {
      if (at + 1 >= descriptor.size()) return false;
      at += 3 + descriptor[at + 1];
      continue;
    }
    const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (at + 1 + size > descriptor.size()) return false;
    const uint32_t data = LittleEndian(descriptor.subspan(at + 1, size));
    switch (KindOf(prefix)) {
      case ItemKind::kUsagePage:
        usagePage = data;
        break;
      case ItemKind::kUsage:
        lastUsage = size == 4 ? data : (usagePage << 16) | data;
        break;
      case ItemKind::kCollection:
        if (data == kApplicationCollection && lastUsage == usage) return true;
        break;
      case ItemKind::kOther:
        break;
    }
    if (IsMainItem(prefix)) lastUsage = 0;  // a main item ends the local items before it
    at += 1 + size;
  }
  return false;
}

}  // namespace qvo
