// The results object: bounded text buffers (including growing them at the exact capacity), case-blind unique
// lists, URLs without line breaks, the tag table lookups and record ownership.
#include <gtest/gtest.h>

#include <string>

#include "family/urldocreader/ITextUrlParserResults.h"
#include "htmldocreader/CParserResults.h"
#include "htmldocreader/amFullTag.h"
#include "htmldocreader/amTagBase.h"

namespace {

// Copies exactly GetTextLength bytes, so the result does not depend on where the terminator sits.
std::string Text(const CParserResults& r) { return std::string(r.GetText(), size_t(r.GetTextLength())); }

// A declared size of 3 lets the appenders store four bytes. AddTextChar returns false for every
// byte after that, and the hidden buffer follows the same limit.
TEST(Results, TextHoldsAtMostDeclaredSizePlusOne) {
  CParserResults r(3);
  int stored = 0;
  for (char c : std::string("abcdefg")) stored += r.AddTextChar(c) ? 1 : 0;
  EXPECT_EQ(stored, 4);
  EXPECT_EQ(Text(r), "abcd");
  EXPECT_EQ(r.GetText()[4], '\0');
  for (char c : std::string("xyz12")) r.AddHiddenChar(c);
  EXPECT_EQ(std::string(r.GetHiddenText(), size_t(r.GetHiddenLength())), "xyz1");
  // SetText refuses a five-byte text outright and keeps the old contents. It does not truncate.
  EXPECT_FALSE(r.SetText(CBufferEx<char>("long!")));
  EXPECT_EQ(Text(r), "abcd");
  // A text that fits replaces the old one and is terminated right after its last byte.
  EXPECT_TRUE(r.SetText(CBufferEx<char>("ok")));
  EXPECT_EQ(Text(r), "ok");
  EXPECT_EQ(r.GetText()[2], '\0');
}

TEST(Results, ResizeAtExactCapacityGrowsForTheExtraByte) {
  // Capacity is 5 + 1: re-sizing to 6 must grow, since the appenders may now store 7 bytes.
  CParserResults r(5);
  for (char c : std::string("abc")) r.AddTextChar(c);
  r.AddHiddenChar('h');
  // Growing keeps what both buffers already hold. With a declared size of 6, seven text bytes fit:
  // "abc" plus "defg", and the remaining three are refused.
  r.ResizeBuffers(6);
  for (char c : std::string("defghij")) r.AddTextChar(c);
  EXPECT_EQ(Text(r), "abcdefg");
  EXPECT_EQ(std::string(r.GetHiddenText(), size_t(r.GetHiddenLength())), "h");
  r.ResizeBuffers(2);  // shrinking the declared size only refuses further bytes
  // The stored "abcdefg" is already past the new limit, so the next byte is refused while the old
  // text stays.
  EXPECT_FALSE(r.AddTextChar('z'));
  EXPECT_EQ(Text(r), "abcdefg");
}

TEST(Results, UrlsAreUniqueWithoutCaseAndLoseLineBreaks) {
  CParserResults r(10);
  // No finder exists until a URL has been added.
  EXPECT_EQ(r.GetURLFinder(), nullptr);
  r.AddURL(CBufferEx<char>("http://A.example/x"));
  // The second URL differs only in case, so it is dropped and the first spelling is kept.
  r.AddURL(CBufferEx<char>("HTTP://a.example/X"));
  r.AddURL(CBufferEx<char>("http://b.\r\nexample/"));
  ASSERT_EQ(r.GetURLCount(), 2);
  EXPECT_EQ(std::string(r.GetURL(0).View()), "http://A.example/x");
  EXPECT_EQ(std::string(r.GetURL(1).View()), "http://b.example/");
  // Indexes past either end give an empty buffer rather than failing.
  EXPECT_TRUE(r.GetURL(2).IsEmpty());
  EXPECT_TRUE(r.GetURL(-1).IsEmpty());
  ASSERT_NE(r.GetURLFinder(), nullptr);
  EXPECT_EQ(r.GetURLFinder()->GetURLCount(), 2);  // "http://b." ends at the line break
}

TEST(Results, ColoursAreUniqueWithoutCase) {
  CParserResults r(10);
  r.AddColor("White");
  r.AddColor("WHITE");
  // A null colour is ignored and adds no entry.
  r.AddColor(nullptr);
  r.AddColor("red");
  ASSERT_EQ(r.GetColorCount(), 2);
  EXPECT_EQ(std::string(r.GetColor(0).View()), "White");
  EXPECT_EQ(std::string(r.GetColor(1).View()), "red");
}

// The table has ids 0 to 33. Ids outside that range give an empty name and kind -1. Lookup by name
// is case-sensitive, and a null name gives -1.
TEST(Results, TagTable) {
  CParserResults r(0);
  EXPECT_EQ(std::string(r.GetTagName(33).View()), "object");
  EXPECT_EQ(std::string(r.GetTagName(0).View()), "!--");
  EXPECT_TRUE(r.GetTagName(34).IsEmpty());
  EXPECT_TRUE(r.GetTagName(-1).IsEmpty());
  EXPECT_EQ(r.GetTagKind(34), -1);
  EXPECT_EQ(r.GetTagKind(2), 2);
  EXPECT_EQ(r.GetTagKind(24), 1);
  EXPECT_EQ(r.GetTagIndex("a"), 2);
  EXPECT_EQ(r.GetTagIndex("A"), -1);
  EXPECT_EQ(r.GetTagIndex(nullptr), -1);
  EXPECT_EQ(r.GetTagIndex("tbody"), 29);
  EXPECT_EQ(r.GetTagIndex("div"), -1);
}

// A null record adds nothing. The results keep and later free the records they are given; this
// test never deletes them.
TEST(Results, OwnsRecords) {
  CParserResults r(0);
  r.AddTag(nullptr);
  r.AddTag(new amTagBase(3, 1));
  auto* full = new amFullTag(2, 0, "a href=x", "");
  full->SetAttributes({{"href", "x"}});
  r.AddTag(full);
  // The inner text is set after AddTag yet is read back through GetTag, so the results hold the
  // record itself and not a copy.
  full->SetInnerText("in");
  ASSERT_EQ(r.GetTagCount(), 2);
  EXPECT_EQ(r.GetTag(0)->GetId(), 3);
  EXPECT_EQ(r.GetTag(0)->IsClosing(), 1);
  auto* got = dynamic_cast<IFullTag*>(r.GetTag(1));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got->GetAttribute("href").View()), "x");
  EXPECT_TRUE(got->GetAttribute("src").IsEmpty());
  EXPECT_EQ(std::string(got->GetInnerText().View()), "in");
  // An index past the last record gives nullptr.
  EXPECT_EQ(r.GetTag(2), nullptr);
}

TEST(Results, PooledRecordsShowWhatTheyWereGiven) {
  CParserResults r(0);
  {
    // The sources go before the records are read: the records keep copies.
    std::string raw = "a href='x' title=\"\" name=n";
    // The 70000-character value checks that a value far longer than the others comes back whole.
    TagAttributeMap attributes{{"href", "x"}, {"title", ""}, {"name", std::string(70000, 'n')}};
    r.AddRawRecord(0, 0, "!-- note --");
    r.AddFullRecord(2, 0, raw, attributes);
    r.AddFullRecord(2, 1, "/a", {});
    // A base record carries no raw text, so at the end it does not cast to IRawTag.
    r.AddBaseRecord(26, 1);
  }
  ASSERT_EQ(r.GetTagCount(), 4);
  auto* comment = dynamic_cast<IRawTag*>(r.GetTag(0));
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(std::string(comment->GetRawText().View()), "!-- note --");
  auto* open = dynamic_cast<IFullTag*>(r.GetTag(1));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(std::string(open->GetRawText().View()), "a href='x' title=\"\" name=n");
  EXPECT_EQ(&open->GetRawText(), &open->GetRawText());  // one buffer, valid while the results live
  EXPECT_EQ(open->GetAttributes(), (TagAttributeMap{{"href", "x"}, {"title", ""}, {"name", std::string(70000, 'n')}}));
  EXPECT_EQ(std::string(open->GetAttribute("href").View()), "x");
  EXPECT_TRUE(open->GetAttribute("src").IsEmpty());
  auto* close = dynamic_cast<IFullTag*>(r.GetTag(2));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->IsClosing(), 1);
  EXPECT_EQ(std::string(close->GetRawText().View()), "/a");
  EXPECT_TRUE(close->GetAttributes().empty());
  EXPECT_EQ(r.GetTag(3)->GetId(), 26);
  EXPECT_EQ(dynamic_cast<IRawTag*>(r.GetTag(3)), nullptr);
}

TEST(Results, ManyRecordsOfALargeDocumentReadBack) {
  // Texts of odd lengths between the records, over several huge-page blocks: every record stays aligned and whole.
  CParserResults r(8 << 20);
  const int rounds = 60000;
  for (int i = 0; i < rounds; ++i) {
    // Raw lengths cycle from 0 to 12 and the letter cycles a to z. The odd lengths shift the
    // position of each following record.
    std::string raw(size_t(i % 13), char('a' + i % 26));
    r.AddRawRecord(0, 0, raw);
    r.AddFullRecord(2, BYTE(i % 2), raw, {{"n", std::to_string(i)}});
    // Ids cycle from 0 to 99, and the closing flag is set when i is a multiple of 3.
    r.AddBaseRecord(BYTE(i % 100), BYTE(i % 3 == 0));
  }
  // Three records per round gives 180000 in all.
  ASSERT_EQ(r.GetTagCount(), 3 * rounds);
  for (int i = 0; i < rounds; ++i) {
    std::string raw(size_t(i % 13), char('a' + i % 26));
    auto* comment = dynamic_cast<IRawTag*>(r.GetTag(3 * i));
    ASSERT_NE(comment, nullptr) << i;
    EXPECT_EQ(std::string(comment->GetRawText().View()), raw) << i;
    auto* full = dynamic_cast<IFullTag*>(r.GetTag(3 * i + 1));
    ASSERT_NE(full, nullptr) << i;
    EXPECT_EQ(full->IsClosing(), i % 2) << i;
    EXPECT_EQ(std::string(full->GetAttribute("n").View()), std::to_string(i)) << i;
    EXPECT_EQ(r.GetTag(3 * i + 2)->GetId(), i % 100) << i;
    EXPECT_EQ(r.GetTag(3 * i + 2)->IsClosing(), i % 3 == 0) << i;
  }
}

}  // namespace
