// Turns colour values of styles and attributes (a name of the 143 known, or hexadecimal digits with or without
// '#', in the lenient forms mail HTML uses) into red, green and blue, and decides whether text of one colour on a
// background of another can be read. Near: no component differs by more than N and the differences sum to at
// most 2 * N (N from "ColorNearness", default 32; 0 makes only equal colours near, below 0 none).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

struct amHTMLColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const amHTMLColor&) const = default;
};

class amHTMLColorManager {
 public:
  amHTMLColorManager();  // reads "ColorNearness"
  explicit amHTMLColorManager(int32_t nearness);

  // A null text or one of fewer than 2 characters leaves `color` as it is. A name sets `named`; a hexadecimal
  // form leaves it as it is.
  void ParseColor(const char* text, amHTMLColor& color, bool& named) const;
  bool IsNear(const amHTMLColor& foreground, const amHTMLColor& background) const;
  int32_t GetNearness() const { return m_nearness; }
  // The hexadecimal reading of a colour text (after its one leading '#'), whatever its length.
  static void ParseHex(std::string_view text, amHTMLColor& color);

 private:
  int32_t m_nearness;
  std::unordered_map<std::string, amHTMLColor> m_names;  // upper case
};
