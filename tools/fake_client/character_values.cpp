#include "tools/fake_client/character_values.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "client/client_layout.hpp"
#include "client/level_table.hpp"

namespace qvo::fake {
namespace {

using namespace layout_v1158;

bool ParseNumber(const std::string& text, int64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

template <typename Field>
void Put(uint8_t* object, uint32_t offset, int64_t value) {
  const auto field = static_cast<Field>(value);
  std::memcpy(object + offset, &field, sizeof field);
}

}  // namespace

std::string Unescape(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned byte = 0;
    const bool escape = text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
                        std::from_chars(&text[i + 2], &text[i + 4], byte, 16).ptr == &text[i + 4];
    if (escape) {
      bytes.push_back(static_cast<char>(byte));
      i += 3;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

namespace {

// Experience won rolls over into the next levels, as the game's does; at the top level it
// fills that level only.
void Gain(CharacterValues& values, int64_t amount) {
  const LevelTable levels = MakeLevelTable();
  values.exp += amount;
  while (values.level >= 1 && values.level < kMaxTableLevel &&
         values.exp >= levels[static_cast<size_t>(values.level)]) {
    values.exp -= levels[static_cast<size_t>(values.level)];
    ++values.level;
  }
  if (values.level == kMaxTableLevel) values.exp = std::min<int64_t>(values.exp, levels.back());
}

// Experience lost falls back through the levels below, never under the start of level 1.
void Lose(CharacterValues& values, int64_t amount) {
  const LevelTable levels = MakeLevelTable();
  values.exp -= amount;
  while (values.exp < 0 && values.level > 1 && values.level <= kMaxTableLevel) {
    --values.level;
    values.exp += levels[static_cast<size_t>(values.level)];
  }
  values.exp = std::max<int64_t>(values.exp, 0);
}

bool Change(CharacterValues& values, const std::string& key, const std::string& text) {
  int64_t amount = 0;
  if (!ParseNumber(text, amount) || amount < 0) return false;
  if (key == "gain") Gain(values, amount);
  if (key == "die") Lose(values, amount);
  return true;
}

}  // namespace

bool SetValue(CharacterValues& values, const std::string& key, const std::string& text) {
  if (key == "gain" || key == "die") return Change(values, key, text);
  if (key == "name") {
    values.name = Unescape(text);
    return true;
  }
  if (key == "character") {
    values.hasCharacter = text != "off";
    return text == "on" || text == "off";
  }
  int64_t* const fields[] = {&values.level, &values.hp,       &values.hpMax,
                             &values.mp,    &values.mpMax,    &values.exp,
                             &values.skill, &values.strength, &values.intelligence};
  const char* const keys[] = {"level", "hp",    "hp-max", "mp", "mp-max",
                              "exp",   "skill", "str",    "int"};
  for (size_t i = 0; i < std::size(keys); ++i) {
    if (key == keys[i]) return ParseNumber(text, *fields[i]);
  }
  return false;
}

void Publish(const CharacterValues& values, const ClientImage& image) {
  std::memset(image.name, 0, kNameBytes);
  std::memcpy(image.name, values.name.data(), std::min<size_t>(values.name.size(), kNameBytes));
  uint8_t* object = image.character;
  Put<uint16_t>(object, kHp, values.hp);
  Put<uint16_t>(object, kMp, values.mp);
  Put<uint16_t>(object, kHpMax, values.hpMax);
  Put<uint16_t>(object, kMpMax, values.mpMax);
  Put<uint8_t>(object, kLevel, values.level);
  Put<uint32_t>(object, kExp, values.exp);
  Put<uint16_t>(object, kStrength, values.strength);
  Put<uint16_t>(object, kIntelligence, values.intelligence);
  Put<uint16_t>(object, kSkillPoints, values.skill);
  *image.characterPointer = values.hasCharacter ? image.characterAddress : 0;
}

}  // namespace qvo::fake
