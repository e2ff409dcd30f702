// The colour manager.
#include "htmldocreader/amHTMLColorManager.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "htmldocreader/AsciiText.h"
#include "htmldocreader/HtmlParserSettings.h"

namespace {

struct NamedColor {
  const char* name;
  uint32_t rgb;
};

// The names are in upper case because ParseColor upper-cases its text before the lookup.
constexpr NamedColor kNames[] = {
    {"ALICEBLUE", 0xf0f8ff}, {"ANTIQUEWHITE", 0xfaebd7}, {"AQUA", 0x00ffff}, {"AQUAMARINE", 0x7fffd4},
    {"AZURE", 0xf0ffff}, {"BEIGE", 0xf5f5dc}, {"BISQUE", 0xffe4c4}, {"BLACK", 0x000000},
    {"BLANCHEDALMOND", 0xffebcd}, {"BLUE", 0x0000ff}, {"BLUEVIOLET", 0x8a2be2}, {"BROWN", 0xa52a2a},
    {"BURLYWOOD", 0xdeb887}, {"CADETBLUE", 0x5f9ea0}, {"CHARTREUSE", 0x7fff00}, {"CHOCOLATE", 0xd2691e},
    {"CORAL", 0xff7f50}, {"CORNFLOWERBLUE", 0x6495ed}, {"CORNSILK", 0xfff8dc}, {"CRIMSON", 0xdc143c},
    {"CYAN", 0x00ffff}, {"DARKBLUE", 0x00008b}, {"DARKCYAN", 0x008b8b}, {"DARKGOLDENROD", 0xb8860b},
    {"DARKGRAY", 0xa9a9a9}, {"DARKGREEN", 0x006400}, {"DARKKHAKI", 0xbdb76b}, {"DARKMAGENTA", 0x8b008b},
    {"DARKOLIVEGREEN", 0x556b2f}, {"DARKORANGE", 0xff8c00}, {"DARKORCHID", 0x9932cc}, {"DARKRED", 0x8b0000},
    {"DARKSALMON", 0xe9967a}, {"DARKSEAGREEN", 0x8fbc8f}, {"DARKSLATEBLUE", 0x483d8b}, {"DARKSLATEGRAY", 0x2f4f4f},
    {"DARKTURQUOISE", 0x00ced1}, {"DARKVIOLET", 0x9400d3}, {"DEEPPINK", 0xff1493}, {"DEEPSKYBLUE", 0x00bfff},
    {"DIMGRAY", 0x696969}, {"DODGERBLUE", 0x1e90ff}, {"FELDSPAR", 0xd19275}, {"FIREBRICK", 0xb22222},
    {"FLORALWHITE", 0xfffaf0}, {"FORESTGREEN", 0x228b22}, {"FUCHSIA", 0xff00ff}, {"GAINSBORO", 0xdcdcdc},
    {"GHOSTWHITE", 0xf8f8ff}, {"GOLD", 0xffd700}, {"GOLDENROD", 0xdaa520}, {"GRAY", 0x808080},
    {"GREEN", 0x008000}, {"GREENYELLOW", 0xadff2f}, {"HONEYDEW", 0xf0fff0}, {"HOTPINK", 0xff69b4},
    {"INDIANRED", 0xcd5c5c}, {"INDIGO", 0x4b0082}, {"IVORY", 0xfffff0}, {"KHAKI", 0xf0e68c},
    {"LAVENDER", 0xe6e6fa}, {"LAVENDERBLUSH", 0xfff0f5}, {"LAWNGREEN", 0x7cfc00}, {"LEMONCHIFFON", 0xfffacd},
    {"LIGHTBLUE", 0xadd8e6}, {"LIGHTCORAL", 0xf08080}, {"LIGHTCYAN", 0xe0ffff},
    {"LIGHTGOLDENRODYELLOW", 0xfafad2}, {"LIGHTGREY", 0xd3d3d3}, {"LIGHTGREEN", 0x90ee90},
    {"LIGHTPINK", 0xffb6c1}, {"LIGHTSALMON", 0xffa07a}, {"LIGHTSEAGREEN", 0x20b2aa}, {"LIGHTSKYBLUE", 0x87cefa},
    {"LIGHTSLATEBLUE", 0x8470ff}, {"LIGHTSLATEGRAY", 0x778899}, {"LIGHTSTEELBLUE", 0xb0c4de},
    {"LIGHTYELLOW", 0xffffe0}, {"LIME", 0x00ff00}, {"LIMEGREEN", 0x32cd32}, {"LINEN", 0xfaf0e6},
    {"MAGENTA", 0xff00ff}, {"MAROON", 0x800000}, {"MEDIUMAQUAMARINE", 0x66cdaa}, {"MEDIUMBLUE", 0x0000cd},
    {"MEDIUMORCHID", 0xba55d3}, {"MEDIUMPURPLE", 0x9370d8}, {"MEDIUMSEAGREEN", 0x3cb371},
    {"MEDIUMSLATEBLUE", 0x7b68ee}, {"MEDIUMSPRINGGREEN", 0x00fa9a}, {"MEDIUMTURQUOISE", 0x48d1cc},
    {"MEDIUMVIOLETRED", 0xc71585}, {"MIDNIGHTBLUE", 0x191970}, {"MINTCREAM", 0xf5fffa}, {"MISTYROSE", 0xffe4e1},
    {"MOCCASIN", 0xffe4b5}, {"NAVAJOWHITE", 0xffdead}, {"NAVY", 0x000080}, {"OLDLACE", 0xfdf5e6},
    {"OLIVE", 0x808000}, {"OLIVEDRAB", 0x6b8e23}, {"ORANGE", 0xffa500}, {"ORANGERED", 0xff4500},
    {"ORCHID", 0xda70d6}, {"PALEGOLDENROD", 0xeee8aa}, {"PALEGREEN", 0x98fb98}, {"PALETURQUOISE", 0xafeeee},
    {"PALEVIOLETRED", 0xd87093}, {"PAPAYAWHIP", 0xffefd5}, {"PEACHPUFF", 0xffdab9}, {"PERU", 0xcd853f},
    {"PINK", 0xffc0cb}, {"PLUM", 0xdda0dd}, {"POWDERBLUE", 0xb0e0e6}, {"PURPLE", 0x800080},
    {"RED", 0xff0000}, {"ROSYBROWN", 0xbc8f8f}, {"ROYALBLUE", 0x4169e1}, {"SADDLEBROWN", 0x8b4513},
    {"SALMON", 0xfa8072}, {"SANDYBROWN", 0xf4a460}, {"SEAGREEN", 0x2e8b57}, {"SEASHELL", 0xfff5ee},
    {"SIENNA", 0xa0522d}, {"SILVER", 0xc0c0c0}, {"SKYBLUE", 0x87ceeb}, {"SLATEBLUE", 0x6a5acd},
    {"SLATEGRAY", 0x708090}, {"SNOW", 0xfffafa}, {"SPRINGGREEN", 0x00ff7f}, {"STEELBLUE", 0x4682b4},
    {"TAN", 0xd2b48c}, {"TEAL", 0x008080}, {"THISTLE", 0xd8bfd8}, {"TOMATO", 0xff6347},
    {"TURQUOISE", 0x40e0d0}, {"VIOLET", 0xee82ee}, {"VIOLETRED", 0xd02090}, {"WHEAT", 0xf5deb3},
    {"WHITE", 0xffffff}, {"WHITESMOKE", 0xf5f5f5}, {"YELLOW", 0xffff00}, {"YELLOWGREEN", 0x9acd32},
};
// Keeps the table in step with the 143 names the header promises.
static_assert(std::size(kNames) == 143);

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A non-hex character counts as 0, so "zz" reads as 0x00.
int HexOrZero(char c) { return Hex(c) < 0 ? 0 : Hex(c); }

// The component of a group of `available` characters (at most the group size) at `p`.
uint8_t GroupValue(const char* p, size_t available) {
  // Only the first two characters of a group count: a group "123" gives 0x12, and a lone "f" gives
  // 0xF0.
  if (available == 0) return 0;
  if (available == 1) return uint8_t(HexOrZero(p[0]) * 16);
  return uint8_t(HexOrZero(p[0]) * 16 + HexOrZero(p[1]));
}

// The second reading of long all-zero forms: pairs of non-digits are dropped from the front, stray non-digits
// count as '0', then two characters make the component.
uint8_t CleanedComponent(std::string& s) {
  // Each call takes the next component from the front of `s` and consumes it. For "zz12zz34zz56"
  // the first call drops "zz" and returns 0x12, leaving "zz34zz56". The next two calls give 0x34
  // and 0x56.
  for (int pass = 0; pass < 2; ++pass) {
    if (s.size() >= 2 && Hex(s[0]) < 0 && Hex(s[1]) < 0) s.erase(0, 2);
  }
  if (!s.empty() && Hex(s[0]) < 0) s[0] = '0';
  if (s.size() >= 2 && Hex(s[1]) < 0) s[1] = '0';
  if (s.empty()) return 0;
  if (s.size() == 1) s.push_back('0');
  uint8_t value = uint8_t(Hex(s[0]) * 16 + Hex(s[1]));
  s.erase(0, 2);
  return value;
}

}  // namespace

// The default nearness comes from the "ColorNearness" setting.
amHTMLColorManager::amHTMLColorManager() : amHTMLColorManager(HtmlParserSettings::ColorNearness()) {}

amHTMLColorManager::amHTMLColorManager(int32_t nearness) : m_nearness(nearness) {
  for (const NamedColor& entry : kNames) {
    // Each component is taken by shifting the packed value and truncating to 8 bits.
    m_names.emplace(entry.name, amHTMLColor{uint8_t(entry.rgb >> 16), uint8_t(entry.rgb >> 8), uint8_t(entry.rgb)});
  }
}

void amHTMLColorManager::ParseColor(const char* text, amHTMLColor& color, bool& named) const {
  // Texts shorter than two characters leave the colour as it is.
  if (text == nullptr || text[0] == '\0' || text[1] == '\0') return;
  // A text starting with a letter that names no colour is read as hex, so "ff0000" gives red, with
  // `named` left unchanged.
  if (AsciiText::IsLetter(text[0])) {
    std::string upper(text);
    for (char& c : upper) c = AsciiText::Upper(c);
    auto it = m_names.find(upper);
    if (it != m_names.end()) {
      color = it->second;
      named = true;
      return;
    }
  }
  ParseHex(text[0] == '#' ? text + 1 : text, color);
}

void amHTMLColorManager::ParseHex(std::string_view text, amHTMLColor& color) {
  const size_t L = text.size();
  // A second '#' is passed over when reading, but still counts in L.
  std::string_view digits(text);
  if (!digits.empty() && digits[0] == '#') digits.remove_prefix(1);
  uint8_t c[3] = {0, 0, 0};
  // From four characters on, the digits split into three groups of ceil(size / 3). "123456789"
  // gives groups "123", "456" and "789", which read 0x12, 0x45 and 0x78. Groups past the end read
  // 0. Texts of fewer than three characters stay black.
  if (L >= 4) {
    size_t group = (digits.size() + 2) / 3;
    for (int i = 0; i < 3; ++i) {
      size_t start = size_t(i) * group;
      size_t available = start >= digits.size() ? 0 : std::min(group, digits.size() - start);
      c[i] = GroupValue(digits.data() + start, available);
    }
  } else if (L == 3) {
    for (int i = 0; i < 3; ++i) {
      int d = size_t(i) < digits.size() ? HexOrZero(digits[size_t(i)]) : 0;
      c[i] = uint8_t(d * 17);
    }
  }
  // When all three components are below 16 and the text is longer than 6, each is multiplied by
  // 16. "0a00b00c0" reads 0x0A, 0x0B and 0x0C in groups, then becomes 0xA0, 0xB0 and 0xC0.
  bool scaled = c[0] < 16 && c[1] < 16 && c[2] < 16 && L > 6;
  if (scaled) {
    for (uint8_t& v : c) v = uint8_t(v * 16);
  }
  // A text longer than 8 that still reads all zero is read again as one sequence. "zz12zz34zz56"
  // groups to zeros, but CleanedComponent turns it into 0x12, 0x34 and 0x56.
  if (scaled && c[0] == 0 && c[1] == 0 && c[2] == 0 && L > 8) {
    std::string s(digits);
    for (uint8_t& v : c) v = CleanedComponent(s);
  }
  color = {c[0], c[1], c[2]};
}

// With a nearness of 32, (10,20,30) on (40,40,40) differs by 30, 20 and 10. None exceeds 32 and
// the sum of 60 is within 64, so the colours are near. On (40,50,60) the sum is 90, so they are
// not. A negative nearness fails every difference, which is at least 0.
bool amHTMLColorManager::IsNear(const amHTMLColor& f, const amHTMLColor& b) const {
  int dr = std::abs(int(f.red) - int(b.red));
  int dg = std::abs(int(f.green) - int(b.green));
  int db = std::abs(int(f.blue) - int(b.blue));
  if (dr > m_nearness || dg > m_nearness || db > m_nearness) return false;
  // The sum and the doubled limit are taken in 64 bits, so a large nearness cannot overflow.
  return int64_t(dr) + dg + db <= 2 * int64_t(m_nearness);
}
