// The style engine: style blocks and declaration blocks against the rules they should give, written out as
// "selector{name=word,word;...}" in store order.
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>

#include "family/parsekit/CThreadTime.h"
#include "htmldocreader/amParseBudget.h"
#include "htmldocreader/amStyleParserEngine.h"

namespace {

std::string Dump(const StyleProperties& properties) {
  std::string out;
  for (const auto& [name, values] : properties) {
    out += name + "=";
    for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + values[i];
    out += ";";
  }
  return out;
}

std::string Dump(const StyleRules& rules) {
  std::string out;
  for (const auto& [selector, properties] : rules) out += selector + "{" + Dump(properties) + "}";
  return out;
}

struct SheetCase {
  std::string text;
  std::string rules;
};

class SheetTable : public testing::TestWithParam<SheetCase> {};

TEST_P(SheetTable, GivesRules) {
  StyleRules rules;
  amStyleParserEngine::ParseStyleBlock(GetParam().text, rules);
  EXPECT_EQ(Dump(rules), GetParam().rules) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, SheetTable,
    testing::Values(
        SheetCase{"<!-- p { color: #fff } -->", "p{color=fff;}"},
        SheetCase{"P.Note, .x { font-size: 4px; }", ".x{font-size=4px;}p.note{font-size=4px;}"},
        SheetCase{"div p { color: red }", ""},
        SheetCase{"p { color: red !important; }", "p{}"},
        SheetCase{"p { background: white no-repeat }", "p{background-color=white;background-repeat=no-repeat;}"},
        SheetCase{"p { background: url(x) white }", "p{}"},
        SheetCase{"p { background: white red }", "p{background-color=red,white;}"},
        SheetCase{"p { background: fixed top }", "p{background-attachment=fixed;background-position=top;}"},
        SheetCase{"p { background: transparent 10px none }", "p{background-image=none;background-position=10px;}"},
        SheetCase{"p { a b; color: red }", "p{color=red;}"},
        SheetCase{"p { color: red /* blue */ }", "p{color=red;}"},
        SheetCase{"p { font-size: 12.5px }", "p{}"},
        SheetCase{"p { color: red; color: blue }", "p{color=blue;}"},
        SheetCase{"#Main { color: red }", "#main{color=red;}"},
        SheetCase{"p { color: red } p { font-size: 5 }", "p{color=red;font-size=5;}"},
        SheetCase{"@media print { p { color: red } } td { color: blue }", ""},
        SheetCase{"@import x; td { color: blue }", ""},
        SheetCase{"a:hover { color: red } b { color: blue }", "b{color=blue;}"},
        SheetCase{"* { color: red }", ""},
        SheetCase{"p { font-family: \"Arial\", sans-serif; color: red }", "p{color=red;font-family=sans-serif;}"},
        SheetCase{"p { COLOR : Red ; Background-Color: WHITE }", "p{background-color=WHITE;color=Red;}"},
        SheetCase{"p { color: red, blue }", "p{color=red,blue;}"},
        SheetCase{"p { color: red blue }", "p{}"},
        SheetCase{"p { color: 'x' }", "p{}"},
        SheetCase{"p { color: red", ""},          // the block never ends
        SheetCase{"p { color: \"red }", "p{}"},   // the quote swallows the value, the text still ends in '}'
        SheetCase{"p { color: \"red } x", ""},   // ... and here it does not
        SheetCase{"p } td { color: red }", ""},   // a '}' in the selector list spoils the rule
        SheetCase{"  <!-- -->  ", ""}));

TEST(StyleBlock, EmptyOrMarkersOnlyIsFalse) {
  StyleRules rules;
  EXPECT_FALSE(amStyleParserEngine::ParseStyleBlock("", rules));
  EXPECT_FALSE(amStyleParserEngine::ParseStyleBlock(" <!-- \n --> ", rules));
  EXPECT_TRUE(amStyleParserEngine::ParseStyleBlock("p{color:red}", rules));
}

TEST(Declarations, EndAtFirstBraceOutsideQuotesAndComments) {
  StyleProperties properties;
  size_t position = 0;
  std::string block = "color: red; x: '}' ; font-size: 4px /* } */ } color: blue }";
  EXPECT_TRUE(amStyleParserEngine::ParseDeclarations(block, position, properties));
  EXPECT_EQ(Dump(properties), "color=red;font-size=4px;");
  EXPECT_EQ(block.substr(position), " color: blue }");
}

// A property keeps its first 16 words (the background colour its last 16, last first), each of at most 128
// bytes (a longer font size as its number), however many the text gives: a style text of millions of words is
// read in one pass with little memory.
TEST(Declarations, KeepABoundedNumberOfBoundedWords) {
  std::string colours, background, expectedColours, expectedBackground;
  for (int i = 0; i < 100000; ++i) {
    const std::string word = "c" + std::to_string(i);
    colours += (i ? ", " : "") + word;
    background += word + " ";
    if (i < 16) expectedColours += (i ? "," : "") + word;
    if (i >= 100000 - 16) expectedBackground = word + (expectedBackground.empty() ? "" : ",") + expectedBackground;
  }
  const std::string longWord(100000, 'f');
  StyleProperties properties;
  size_t position = 0;
  const std::string block = "color: " + colours + "; background: " + background + "no-repeat; font-size: " +
                            longWord + "-" + longWord + " }";
  EXPECT_TRUE(amStyleParserEngine::ParseDeclarations(block, position, properties));
  EXPECT_EQ(Dump(properties), "background-color=" + expectedBackground + ";background-repeat=no-repeat;color=" +
                                  expectedColours + ";font-size=0;");
}

// A word longer than a property keeps is judged whole: a colour by all its digits (groups of a third of its
// length), a font size by its number, the background shorthand's colour word like a colour.
TEST(Declarations, LongWordsKeepTheirMeaning) {
  auto ffAt = [](size_t length, std::initializer_list<size_t> starts) {
    std::string digits(length, '0');
    for (size_t start : starts) digits.replace(start, 2, "ff");
    return digits;
  };
  const struct {
    std::string block;
    std::string properties;
  } cases[] = {
      {"color: #" + ffAt(150, {0, 50, 100}), "color=#ffffff;"},
      {"color: " + ffAt(150, {0}), "color=#ff0000;"},
      {"background-color: " + std::string(200, 'z'), "background-color=#000000;"},
      {"background: no-repeat " + ffAt(150, {0, 100}) + " fixed", "background-attachment=fixed;"
       "background-color=#ff00ff;background-repeat=no-repeat;"},
      {"background: 1" + std::string(200, '0'), "background-position=1" + std::string(127, '0') + ";"},
      {"font-size: " + std::string(130, '0') + "10px", "font-size=10;"},
      {"font-size: " + std::string(130, '0') + "5PX", "font-size=5;"},
      {"font-size: " + std::string(300, '9'), "font-size=" + std::to_string(LONG_MAX) + ";"},
      {"margin: " + std::string(200, '1'), "margin=" + std::string(128, '1') + ";"},
      // the "-" joins the parts alone, whatever space or comment comes before it
      {"color: red -blue", "color=red-blue;"},
      {"color: red/* c */-blue", "color=red-blue;"},
      {"font-family: sans -serif", "font-family=sans-serif;"},
      {"color: red -blue-green", "color=red-blue-green;"},
  };
  for (const auto& c : cases) {
    StyleProperties properties;
    size_t position = 0;
    EXPECT_TRUE(amStyleParserEngine::ParseDeclarations(c.block + " }", position, properties));
    EXPECT_EQ(Dump(properties), c.properties) << c.block.substr(0, 40);
  }
}

int64_t g_now = 0;
int64_t StepClock() { return g_now += 400'000'000; }  // each reading 0.4 s later

TEST(StyleSheet, StopsWhereTheBudgetIsSpent) {
  std::string sheet = "p { color: red }";
  for (int i = 0; i < 100000; ++i) sheet += " td { color: blue }";
  CThreadTime time(&StepClock);
  const int32_t limit = 1;
  amParseBudget budget(time, limit);
  budget.Restart();
  StyleRules rules;
  EXPECT_FALSE(amStyleParserEngine::ParseStyleSheet(sheet, rules, &budget));
  EXPECT_TRUE(budget.WasSpent());
  EXPECT_EQ(Dump(rules), "p{color=red;}td{color=blue;}");
  StyleProperties properties;
  EXPECT_FALSE(amStyleParserEngine::ParseAttributeDeclarations("color: " + std::string(100000, 'x'), properties,
                                                               &budget));
}

}  // namespace
