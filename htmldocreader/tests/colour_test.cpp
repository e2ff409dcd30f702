// The colour manager: every named colour of the product's table, the lenient hexadecimal forms, and nearness at
// several thresholds.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "htmldocreader/amHTMLColorManager.h"

namespace {

// The product's colour table as its documentation lists it.
constexpr const char* kNamedColors =
    "ALICEBLUE #f0f8ff; ANTIQUEWHITE #faebd7; AQUA #00ffff; AQUAMARINE #7fffd4; AZURE #f0ffff; "
    "BEIGE #f5f5dc; BISQUE #ffe4c4; BLACK #000000; BLANCHEDALMOND #ffebcd; BLUE #0000ff; "
    "BLUEVIOLET #8a2be2; BROWN #a52a2a; BURLYWOOD #deb887; CADETBLUE #5f9ea0; CHARTREUSE #7fff00; "
    "CHOCOLATE #d2691e; CORAL #ff7f50; CORNFLOWERBLUE #6495ed; CORNSILK #fff8dc; CRIMSON #dc143c; "
    "CYAN #00ffff; DARKBLUE #00008b; DARKCYAN #008b8b; DARKGOLDENROD #b8860b; DARKGRAY #a9a9a9; "
    "DARKGREEN #006400; DARKKHAKI #bdb76b; DARKMAGENTA #8b008b; DARKOLIVEGREEN #556b2f; "
    "DARKORANGE #ff8c00; DARKORCHID #9932cc; DARKRED #8b0000; DARKSALMON #e9967a; DARKSEAGREEN #8fbc8f; "
    "DARKSLATEBLUE #483d8b; DARKSLATEGRAY #2f4f4f; DARKTURQUOISE #00ced1; DARKVIOLET #9400d3; "
    "DEEPPINK #ff1493; DEEPSKYBLUE #00bfff; DIMGRAY #696969; DODGERBLUE #1e90ff; FELDSPAR #d19275; "
    "FIREBRICK #b22222; FLORALWHITE #fffaf0; FORESTGREEN #228b22; FUCHSIA #ff00ff; GAINSBORO #dcdcdc; "
    "GHOSTWHITE #f8f8ff; GOLD #ffd700; GOLDENROD #daa520; GRAY #808080; GREEN #008000; "
    "GREENYELLOW #adff2f; HONEYDEW #f0fff0; HOTPINK #ff69b4; INDIANRED #cd5c5c; INDIGO #4b0082; "
    "IVORY #fffff0; KHAKI #f0e68c; LAVENDER #e6e6fa; LAVENDERBLUSH #fff0f5; LAWNGREEN #7cfc00; "
    "LEMONCHIFFON #fffacd; LIGHTBLUE #add8e6; LIGHTCORAL #f08080; LIGHTCYAN #e0ffff; "
    "LIGHTGOLDENRODYELLOW #fafad2; LIGHTGREY #d3d3d3; LIGHTGREEN #90ee90; LIGHTPINK #ffb6c1; "
    "LIGHTSALMON #ffa07a; LIGHTSEAGREEN #20b2aa; LIGHTSKYBLUE #87cefa; LIGHTSLATEBLUE #8470ff; "
    "LIGHTSLATEGRAY #778899; LIGHTSTEELBLUE #b0c4de; LIGHTYELLOW #ffffe0; LIME #00ff00; "
    "LIMEGREEN #32cd32; LINEN #faf0e6; MAGENTA #ff00ff; MAROON #800000; MEDIUMAQUAMARINE #66cdaa; "
    "MEDIUMBLUE #0000cd; MEDIUMORCHID #ba55d3; MEDIUMPURPLE #9370d8; MEDIUMSEAGREEN #3cb371; "
    "MEDIUMSLATEBLUE #7b68ee; MEDIUMSPRINGGREEN #00fa9a; MEDIUMTURQUOISE #48d1cc; "
    "MEDIUMVIOLETRED #c71585; MIDNIGHTBLUE #191970; MINTCREAM #f5fffa; MISTYROSE #ffe4e1; "
    "MOCCASIN #ffe4b5; NAVAJOWHITE #ffdead; NAVY #000080; OLDLACE #fdf5e6; OLIVE #808000; "
    "OLIVEDRAB #6b8e23; ORANGE #ffa500; ORANGERED #ff4500; ORCHID #da70d6; PALEGOLDENROD #eee8aa; "
    "PALEGREEN #98fb98; PALETURQUOISE #afeeee; PALEVIOLETRED #d87093; PAPAYAWHIP #ffefd5; "
    "PEACHPUFF #ffdab9; PERU #cd853f; PINK #ffc0cb; PLUM #dda0dd; POWDERBLUE #b0e0e6; PURPLE #800080; "
    "RED #ff0000; ROSYBROWN #bc8f8f; ROYALBLUE #4169e1; SADDLEBROWN #8b4513; SALMON #fa8072; "
    "SANDYBROWN #f4a460; SEAGREEN #2e8b57; SEASHELL #fff5ee; SIENNA #a0522d; SILVER #c0c0c0; "
    "SKYBLUE #87ceeb; SLATEBLUE #6a5acd; SLATEGRAY #708090; SNOW #fffafa; SPRINGGREEN #00ff7f; "
    "STEELBLUE #4682b4; TAN #d2b48c; TEAL #008080; THISTLE #d8bfd8; TOMATO #ff6347; TURQUOISE #40e0d0; "
    "VIOLET #ee82ee; VIOLETRED #d02090; WHEAT #f5deb3; WHITE #ffffff; WHITESMOKE #f5f5f5; "
    "YELLOW #ffff00; YELLOWGREEN #9acd32; "
    ;

// Splits a 0xRRGGBB number into three bytes by shifting, and each uint8_t cast keeps only the low
// eight bits. For example, 0xff00aa becomes {0xff, 0x00, 0xaa}.
amHTMLColor Rgb(unsigned value) { return {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)}; }

// Each piece between semicolons is read as a name and a '#'-prefixed hex value. Every name is then
// checked twice: once as written in upper case and once lower-cased.
TEST(ColorNames, EveryNameInAnyCaseIsKnown) {
  amHTMLColorManager manager(32);
  std::istringstream table(kNamedColors);
  int count = 0;
  for (std::string entry; std::getline(table, entry, ';');) {
    std::istringstream fields(entry);
    std::string name, hex;
    // The text after the final semicolon holds only spaces, so extraction fails and the piece is
    // skipped rather than counted.
    if (!(fields >> name >> hex)) continue;
    ++count;
    // substr(1) drops the '#', and the rest is read in base 16. For example, "#f0f8ff" gives
    // 0xf0f8ff.
    unsigned value = std::stoul(hex.substr(1), nullptr, 16);
    std::string lower = name;
    for (char& c : lower) c = char(std::tolower(c));
    for (const std::string& spelling : {name, lower}) {
      // Starts from a non-zero colour, so an entry only passes if ParseColor writes the expected
      // value.
      amHTMLColor color{1, 2, 3};
      bool named = false;
      manager.ParseColor(spelling.c_str(), color, named);
      EXPECT_TRUE(named) << spelling;
      EXPECT_EQ(color, Rgb(value)) << spelling;
    }
  }
  // The count catches a table entry lost from the string, since a missing entry would otherwise
  // just check nothing.
  EXPECT_EQ(count, 143);
  // The table holds LIGHTGREY but no other "grey" spelling, and no rebeccapurple. These must come
  // back unnamed; their colour is not checked.
  for (const char* absent : {"GREY", "darkgrey", "SlateGrey", "rebeccapurple"}) {
    bool named = false;
    amHTMLColor color;
    manager.ParseColor(absent, color, named);
    EXPECT_FALSE(named) << absent;
  }
}

// One parse expectation: the input text, the expected colour as 0xRRGGBB, and whether it should be
// reported as a named colour.
struct ParseCase {
  const char* text;
  unsigned rgb;
  bool named;
};

class ParseTable : public testing::TestWithParam<ParseCase> {};

// The colour starts at 0x123456, so the too-short cases can show that ParseColor left it
// untouched.
TEST_P(ParseTable, GivesColour) {
  const ParseCase& c = GetParam();
  amHTMLColorManager manager(32);
  amHTMLColor color = Rgb(0x123456);
  bool named = false;
  manager.ParseColor(c.text, color, named);
  EXPECT_EQ(color, Rgb(c.rgb)) << c.text;
  EXPECT_EQ(named, c.named) << c.text;
}

// A few of the expected results, worked through. "#f0a" doubles each digit to ff, 00, aa.
// "#12345678" takes the first two digits of "123", "456" and "78". "#0a0b0c0" takes them from
// "0a0", "b0c" and "0". A repeated '#' is passed over. Non-hex letters count as zero. "ffcc" needs
// no '#' and gives a zero blue. An unknown name like "nosuchcolor" is read as hex text and still
// reports unnamed.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseTable,
    testing::Values(ParseCase{"white", 0xffffff, true}, ParseCase{"White", 0xffffff, true},
                    ParseCase{"WHITE", 0xffffff, true}, ParseCase{"#FFF", 0xffffff, false},
                    ParseCase{"fff", 0xffffff, false}, ParseCase{"#ffffff", 0xffffff, false},
                    ParseCase{"#f0a", 0xff00aa, false}, ParseCase{"#12345678", 0x124578, false},
                    ParseCase{"#0a0b0c0", 0x0ab000, false}, ParseCase{"##ffffff", 0xffffff, false},
                    ParseCase{"#000000000", 0x000000, false}, ParseCase{"#zz00zz00zz", 0x000000, false},
                    ParseCase{"#0a00b00c0", 0xa0b0c0, false},  // all below 16 and L > 6: times 16
                    ParseCase{"#00f00f00f0", 0x000ff0, false},  // L = 10: groups "00f0", "0f00", "f0"
                    ParseCase{"#ab", 0x000000, false}, ParseCase{"ffcc", 0xffcc00, false},
                    ParseCase{"#xyz", 0x000000, false}, ParseCase{"nosuchcolor", 0x00c000, false},
                    // Too short: unchanged.
                    ParseCase{"#", 0x123456, false}, ParseCase{"f", 0x123456, false}, ParseCase{"", 0x123456, false}));

// Only the colour is checked here; the named flag is not asserted for a null input.
TEST(ColorParse, NullLeavesColourAlone) {
  amHTMLColorManager manager(32);
  amHTMLColor color = Rgb(0x010203);
  bool named = false;
  manager.ParseColor(nullptr, color, named);
  EXPECT_EQ(color, Rgb(0x010203));
}

// One nearness expectation: the threshold handed to the manager's constructor, the two colours as
// 0xRRGGBB, and the expected answer.
struct NearCase {
  int nearness;
  unsigned foreground;
  unsigned background;
  bool near;
};

class NearTable : public testing::TestWithParam<NearCase> {};

TEST_P(NearTable, Decides) {
  const NearCase& c = GetParam();
  amHTMLColorManager manager(c.nearness);
  EXPECT_EQ(manager.IsNear(Rgb(c.foreground), Rgb(c.background)), c.near)
      << std::hex << c.foreground << " on " << c.background << " N=" << std::dec << c.nearness;
}

// The cases fix two boundaries at a threshold of 32. A single channel off by 32 (ffffdf) is near,
// but off by 33 (ffffde) is not. Channel gaps of 21+22+21=64 (eae9ea) are near, but 22+22+21=65
// (e9e9ea) are not. At 0 only identical colours are near, and at -1 not even identical ones are.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, NearTable,
    testing::Values(NearCase{32, 0xffffff, 0xffffff, true}, NearCase{32, 0xffffdf, 0xffffff, true},
                    NearCase{32, 0xffffde, 0xffffff, false}, NearCase{32, 0xeae9ea, 0xffffff, true},
                    NearCase{32, 0xe9e9ea, 0xffffff, false}, NearCase{32, 0xf0f0f0, 0xffffff, true},
                    NearCase{32, 0xe0e0e0, 0xffffff, false}, NearCase{32, 0x000000, 0x000000, true},
                    NearCase{32, 0x0000ff, 0xffffff, false}, NearCase{0, 0xffffff, 0xffffff, true},
                    NearCase{0, 0xfffffe, 0xffffff, false}, NearCase{-1, 0xffffff, 0xffffff, false},
                    NearCase{-1, 0x000000, 0x000000, false}));

}  // namespace
