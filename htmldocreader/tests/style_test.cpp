// The style engine: style blocks and declaration blocks against the rules they should give, written out as
// "selector{name=word,word;...}" in store order.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
