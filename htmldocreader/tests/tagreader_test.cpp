// Finding and reading tags: names, closing flags, attributes, raw texts, comments, and the raw mode inside
// script and style elements.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "htmldocreader/amHTMLTagFamily.h"
#include "htmldocreader/amHTMLTagManager.h"
#include "htmldocreader/amShortNameMap.h"
#include "htmldocreader/amTagTable.h"

namespace {

// Holds the outcome of reading the first tag in a text, flattened to strings and offsets so that
// each case compares with plain EXPECT_EQ; when found is false only after may differ from its
// default.
struct Read {
  bool found = false;
  std::string name;
  bool closing = false;
  std::string attributes;  // name=value;... in map order
  std::string raw;
  size_t after = 0;  // offset of the position after reading
};

// FindNextTag is given no innermost tag, so no raw mode applies, and it moves position just past
// the '<' it finds; ReadNextTag then reads on from there and moves position again. The tag it
// returns is owned here and freed on return.
Read ReadFirst(const std::string& text) {
  Read r;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* position = begin;
  if (!amHTMLTagManager::FindNextTag(end, position, nullptr)) return r;
  std::unique_ptr<amHTMLTag> tag(amHTMLTagManager::ReadNextTag(begin, end, position));
  // The offset is taken before the tag is checked, so a read that fails after a '<' was found
  // still reports where reading stopped, which the comment and name-scan tests check.
  r.after = size_t(position - begin);
  if (!tag) return r;
  r.found = true;
  r.name = tag->GetName();
  r.closing = tag->IsClosing();
  // The pairs come in the order GetAttributes iterates. The cases show that names are lowercased
  // and values keep their case, and, from "A=1 a=2" giving "a=2", that a repeated name keeps the
  // later value.
  for (const auto& [name, value] : tag->GetAttributes()) r.attributes += name + "=" + value + ";";
  r.raw = tag->GetRawText();
  return r;
}

// When found is false, the remaining fields are never compared.
struct TagCase {
  std::string text;
  bool found;
  std::string name;
  bool closing;
  std::string attributes;
  std::string raw;
};

class TagTable : public testing::TestWithParam<TagCase> {};

TEST_P(TagTable, Reads) {
  const TagCase& c = GetParam();
  Read r = ReadFirst(c.text);
  EXPECT_EQ(r.found, c.found) << c.text;
  if (!c.found) return;
  EXPECT_EQ(r.name, c.name) << c.text;
  EXPECT_EQ(r.closing, c.closing) << c.text;
  EXPECT_EQ(r.attributes, c.attributes) << c.text;
  EXPECT_EQ(r.raw, c.raw) << c.text;
}

// The raw text ends at the first zero byte while name and attributes read past it: "<b\0r x=1>"
// gives the name "br" but the raw text "b". A '>' inside quotes does not end a tag, "<!DOCTYPE"
// and "<?xml" both give the name "!", and a '<' followed by a space is not a tag.
INSTANTIATE_TEST_SUITE_P(
    Tags, TagTable,
    testing::Values(
        TagCase{"<a href=x>", true, "a", false, "href=x;", "a href=x"},
        TagCase{"</A >", true, "a", true, "", "/A "},
        TagCase{"<br/>", true, "br", false, "", "br/"},
        TagCase{"</br>", true, "br", false, "", "/br"},
        TagCase{"< a>", false, "", false, "", ""},
        TagCase{"<!DOCTYPE html>", true, "!", false, "html=;", "!DOCTYPE html"},
        TagCase{"<?xml version='1.0'?>", true, "!", false, "?=;version=1.0;", "?xml version='1.0'?"},
        TagCase{"<img alt='a > b' src=y>", true, "img", false, "alt=a > b;src=y;", "img alt='a > b' src=y"},
        TagCase{"<H3 Class=\"Big\">", true, "h3", false, "class=Big;", "H3 Class=\"Big\""},
        TagCase{"<td bgcolor = black nowrap>", true, "td", false, "bgcolor=black;nowrap=;",
                "td bgcolor = black nowrap"},
        TagCase{"<p a==b c=d=e>", true, "p", false, "a==b;c=d=e;", "p a==b c=d=e"},
        TagCase{"<p =x y>", true, "p", false, "y=;", "p =x y"},
        TagCase{"<p 'q r'=1 A=1 a=2>", true, "p", false, "'q r'=1;a=2;", "p 'q r'=1 A=1 a=2"},
        TagCase{"<p a=\"x>y\" b='it\"s'>", true, "p", false, "a=x>y;b=it\"s;", "p a=\"x>y\" b='it\"s'"},
        TagCase{"<p a=\"unterminated", true, "p", false, "a=unterminated;", "p a=\"unterminated"},
        TagCase{"<p", false, "", false, "", ""},
        TagCase{std::string("<b\0r x=1>", 9), true, "br", false, "x=1;", "b"},
        TagCase{"<a\"b>", true, "a\"b", false, "", "a\"b"},
        TagCase{"<x-custom data-x=1>", true, "x-custom", false, "data-x=1;", "x-custom data-x=1"},
        TagCase{"<!-- a > b -->x", true, "!--", false, "", "!-- a > b --"},
        TagCase{"<!-- a 'b>' c>x", true, "!--", false, "", "!-- a 'b>' c"},
        TagCase{"x < y <b>", true, "b", false, "", "b"},
        // Names and values past zero bytes and longer than the reader takes in one piece.
        TagCase{std::string("<p a\0b=c\0d e>", 14), true, "p", false, "ab=cd;e=;", "p a"},
        TagCase{"<p " + std::string(5000, 'N') + "=" + std::string(5000, 'v') + std::string("\0w>", 3), true, "p",
                false, std::string(5000, 'n') + "=" + std::string(5000, 'v') + "w;",
                "p " + std::string(5000, 'N') + "=" + std::string(5000, 'v')}));

// An offset of 4 means reading resumes right after "<!--" instead of skipping to the end of the
// text.
TEST(TagReader, UnterminatedCommentGivesNoTagAndKeepsTheRest) {
  Read r = ReadFirst("<!-- never closed 'x> and so on");
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.after, 4u);  // just after "<!--": the rest is read as text and tags
}

// The source string is destroyed when the inner scope ends, so the 40 bytes can still be read
// afterwards only if SetRawText kept its own copy.
TEST(TagReader, RawTextSetByCopyOutlivesItsSource) {
  // A tag read from a buffer views it; one given a raw text keeps its own.
  amHTMLTag tag("p", false);
  {
    std::string raw(40, 'r');
    tag.SetRawText(raw);
  }
  EXPECT_EQ(tag.GetRawText(), std::string(40, 'r'));
}

// A quote cannot start a name, so reading stops at offset 2, just past "</".
TEST(TagReader, FailedNameScanStopsWhereItFailed) {
  Read r = ReadFirst("</\"x>");
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.after, 2u);
}

// With a script innermost, "<b>" at offset 14 is skipped and "</SCRIPT>" is found at 25 in any
// case. With no innermost, "< " and "<1" are passed over and "<b" is found at 9. A lone or cut-off
// "<" gives nothing.
TEST(TagFinder, RawModeInsideScriptAndStyle) {
  amHTMLTagScript script(false);
  amHTMLTagStyle style(false);
  struct Case {
    const amHTMLTag* innermost;
    std::string text;
    int found;  // offset of the '<' found, or -1
  } cases[] = {
      {&script, "if (a<b) x(); <b>bold</b></SCRIPT>", 25},
      {&script, "<!-- hidden -->", 0},
      {&script, "<?php ?></script", 8},
      {&style, "<!-- p{} --></style>", 12},
      {&style, "</styl", -1},
      {nullptr, "a < b <1 <b>", 9},
      {nullptr, "<", -1},
  };
  for (const Case& c : cases) {
    const char* begin = c.text.data();
    const char* position = begin;
    bool found = amHTMLTagManager::FindNextTag(begin + c.text.size(), position, c.innermost);
    // One is subtracted because a successful find leaves position just past the '<'.
    EXPECT_EQ(found ? int(position - begin) - 1 : -1, c.found) << c.text;
  }
}

// Each expected value is the offset just past the name of the last "style" tag in the text,
// opening or closing, in any case. "y</STYLE>y</p>" gives 8 because the name spans offsets 3 to 7.
// The cases give 0 when no such name counts, and the end of the text when it holds a zero byte.
TEST(TagFinder, AfterTheLastPlaceATagOfANameCanBe) {
  struct Case {
    std::string text;
    int after;  // offset returned
  } cases[] = {
      {"<p>x</p>", 0},
      {"a<style>b", 7},
      {"<STYLE>x<Style/>y</sTyLe\n>z<p>", 24},
      {"x<style>y<style>z", 15},
      {"y</STYLE>y</p>", 8},
      {"a</style>b", 8},
      {"<styles>or</style.css>or<style", 0},  // a longer name, or none at all at the end
      {"a/style>", 7},                        // perhaps part of "<//style>"
      {"style> <style", 0},
      {"<p>" + std::string("y\0Y", 3) + "<sty", 10},  // a zero byte may sit inside any name: the end
  };
  for (const Case& c : cases) {
    const char* begin = c.text.data();
    const char* after = amHTMLTagManager::AfterLastPossibleTag(begin, begin + c.text.size(), "style");
    EXPECT_EQ(after - begin, c.after) << c.text;
  }
}

// All six headings come back as closing tags under their own names, not a shared one.
TEST(TagFactory, HeadingsShareOneClassAndKeepTheirName) {
  for (const char* name : {"h1", "h2", "h3", "h4", "h5", "h6"}) {
    std::string text = std::string("</") + name + ">";
    Read r = ReadFirst(text);
    EXPECT_EQ(r.name, name);
    EXPECT_TRUE(r.closing);
  }
}

// Each text is read twice from offset 1: once plainly and once drawing on spares. The second read
// must match the first in every visible respect even when it hands back the tag just used.
TEST(TagReader, ReusedTagsReadAsNewOnes) {
  // Each tag is given back used (style computed, inner text set) and the next of its kind is made from it: it
  // must read exactly as a new tag would.
  const std::string texts[] = {"<font color=red class=c>", "</font>", "<font>", "<h1 id=x>", "<h2>", "</h1>",
                               "<code a=1>", "<x-tag>", "</code>", "<!doctype html>", "<?xml v=1?>", "<br>", "</br>",
                               "<a href='u'>", "<a>", "</a>"};
  amTagSpares spares;
  const amHTMLTag* previous = nullptr;
  size_t reused = 0;
  for (const std::string& text : texts) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* fresh = begin + 1;
    const char* again = begin + 1;
    std::unique_ptr<amHTMLTag> made(amHTMLTagManager::ReadNextTag(begin, end, fresh));
    std::unique_ptr<amHTMLTag> renewed(amHTMLTagManager::ReadNextTag(begin, end, again, nullptr, nullptr, nullptr,
                                                                     &spares));
    ASSERT_TRUE(made && renewed) << text;
    // The count rises only when the very object given back on the previous round is returned
    // again. Tracing the texts gives 8: the second and third font, "<h2>" and "</h1>" after
    // headings, "<?xml" after doctype, "</br>", and the last two "a".
    reused += renewed.get() == previous;
    EXPECT_EQ(again, fresh) << text;
    EXPECT_EQ(renewed->GetName(), made->GetName()) << text;
    EXPECT_EQ(renewed->IsClosing(), made->IsClosing()) << text;
    for (amHTMLTag::Flag flag : {amHTMLTag::kSelfClosing, amHTMLTag::kLineBreak, amHTMLTag::kSuppress,
                                 amHTMLTag::kCollects})
      EXPECT_EQ(renewed->Has(flag), made->Has(flag)) << text;
    EXPECT_EQ(renewed->GetAttributes(), made->GetAttributes()) << text;
    EXPECT_EQ(renewed->GetRawText(), made->GetRawText()) << text;
    // The recycled tag had a style and an inner text on its previous round, so both must come back
    // empty.
    EXPECT_TRUE(renewed->GetStyle().empty()) << text;
    EXPECT_TRUE(renewed->GetInnerText().empty()) << text;
    renewed->ComputeStyle({});
    made->ComputeStyle({});
    EXPECT_EQ(renewed->GetStyle(), made->GetStyle()) << text;
    // An inner text is set so that the next tag made from this one has something to clear.
    renewed->SetInnerText("used");
    previous = renewed.get();
    // Ownership passes to spares; the address kept in previous is only compared, never
    // dereferenced.
    spares.Give(std::move(renewed));
  }
  EXPECT_EQ(reused, 8u);  // each tag that follows one of its kind
}

// Exactly kSlots names fill the map. Further new names are refused, while an existing name can
// still take a new value. An eight-character name and the empty name are refused even in an empty
// map.
TEST(ShortNameMap, FindsWhatWasPutUpToFullAndNoLongNames) {
  amShortNameMap<int> map;
  std::vector<std::string> names;
  for (int i = 0; i < int(amShortNameMap<int>::kSlots); ++i) names.push_back("t" + std::to_string(i));
  for (size_t i = 0; i < names.size(); ++i) ASSERT_TRUE(map.Put(names[i], int(i))) << names[i];
  EXPECT_FALSE(map.Put("full", 1));  // every slot taken
  EXPECT_TRUE(map.Put("t7", 700));   // a name put again changes its value
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_NE(map.Find(names[i]), nullptr) << names[i];
    EXPECT_EQ(*map.Find(names[i]), names[i] == "t7" ? 700 : int(i)) << names[i];
  }
  EXPECT_EQ(map.Find("full"), nullptr);
  EXPECT_EQ(map.Find("t1000"), nullptr);
  amShortNameMap<int> small;
  EXPECT_FALSE(small.Put("eightchr", 1));
  EXPECT_FALSE(small.Put("", 1));
  EXPECT_EQ(small.Find("t1"), nullptr);  // an empty map ends each search at once
}

// Each id round-trips through Name and IdOf. The lookup is exact: "A", the prefix "tbod" and the
// longer "marquees" all give -1.
TEST(TagTableIndex, EveryRowByItsNameAndNothingElse) {
  for (int id = 0; id < amTagTable::kCount; ++id) EXPECT_EQ(amTagTable::IdOf(amTagTable::Name(id)), id) << id;
  for (const char* other : {"", "li", "A", "tbod", "marquees", "!---"}) EXPECT_EQ(amTagTable::IdOf(other), -1) << other;
}

}  // namespace
