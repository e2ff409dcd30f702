// The domain list as the exclusion dialogs and the receive policy use it: exact find, remove and
// replace of the first match, exact and case-blind presence, and the sub-domain tests.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

#include "family/sysconfig/DomainList.h"
#include "family/sysconfig/ItemCodec.h"
#include "tests/harness/ScopedLocale.h"

namespace {

// Table-driven: each case edits a fresh copy of start and checks both the returned flag and the
// list afterwards.
TEST(DomainListTest, EditsActOnTheFirstExactMatchOnly) {
  struct Case {
    const char* name;
    std::function<bool(DomainList&)> edit;
    bool result;
    DomainList after;
  };
  // a.com appears at positions 0 and 2, so the cases tell the first match from a later one; B.com
  // is capitalised so a case-exact edit shows when it fails to match.
  const DomainList start{L"a.com", L"B.com", L"a.com", L"c.com"};
  // For the find cases the returned flag is the position check itself, and the list must stay
  // exactly as start.
  const Case cases[] = {
      {"remove first of two", [](DomainList& l) { return l.remove(L"a.com"); }, true, {L"B.com", L"a.com", L"c.com"}},
      {"remove is case-exact", [](DomainList& l) { return l.remove(L"b.com"); }, false, start},
      {"remove absent", [](DomainList& l) { return l.remove(L"zz.com"); }, false, start},
      {"replace first of two", [](DomainList& l) { return l.replace(L"a.com", L"x.com"); }, true,
       {L"x.com", L"B.com", L"a.com", L"c.com"}},
      {"replace is case-exact", [](DomainList& l) { return l.replace(L"A.COM", L"x.com"); }, false, start},
      {"find gives the first position",
       [](DomainList& l) { return l.find(L"a.com") == l.begin() && l.find(L"c.com") == l.begin() + 3; }, true, start},
      {"find absent gives end", [](DomainList& l) { return l.find(L"b.com") == l.end(); }, true, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per case, so one case's edit never leaks into the next.
    DomainList list = start;
    EXPECT_EQ(c.edit(list), c.result);
    EXPECT_EQ(list, c.after);
  }
}

TEST(DomainListTest, PresenceIsExactOrCaseBlind) {
  // Mixed-case entries, an address and an IP literal, to test exact and case-blind presence side
  // by side.
  const DomainList list{L"Example.COM", L"user@Mail.Example.com", L"10.0.0.1"};
  struct Case {
    const wchar_t* value;
    bool exact;
    bool caseBlind;
  };
  const Case cases[] = {
      {L"Example.COM", true, true},     {L"example.com", false, true}, {L"USER@mail.example.COM", false, true},
      {L"10.0.0.1", true, true},        {L"10.0.0.10", false, false},  {L"example.co", false, false},
      {L"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
    EXPECT_EQ(list.isValuePresent(c.value), c.exact);
    EXPECT_EQ(list.isValuePresenti(c.value), c.caseBlind);
  }
  // An empty list holds nothing, even case-blind.
  EXPECT_FALSE(DomainList().isValuePresenti(L"a"));
}

// A console whose host sets no locale ("C") must find the same duplicates as one under a UTF-8 locale:
// letters outside ASCII fold by Unicode, not by LC_CTYPE.
TEST(DomainListTest, CaseBlindMatchesDoNotDependOnTheLocale) {
  const harness::ScopedLocale cLocale;
  // Set must succeed, otherwise the test would run under whatever locale the process had and prove
  // nothing about the C locale.
  ASSERT_TRUE(cLocale.Set());
  // Entries with letters beyond ASCII from Latin, Greek and Cyrillic scripts, in plain hosts and
  // in an address.
  const DomainList list{L"m\u00fcnchen.example", L"\u0391\u03b8\u03b7\u03bd\u03b1.gr", L"admin@\u043f\u0440\u0438\u043c\u0435\u0440.ru"};
  struct Case {
    const wchar_t* value;
    bool present;
  };
  // The last case drops the accent instead of changing its case, so folding must not strip
  // accents.
  const Case cases[] = {
      {L"M\u00dcNCHEN.EXAMPLE", true},
      {L"\u03b1\u03b8\u0397\u039d\u0391.GR", true},
      {L"ADMIN@\u041f\u0420\u0418\u041c\u0415\u0420.RU", true},
      {L"MUNCHEN.EXAMPLE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
    EXPECT_EQ(list.isValuePresenti(c.value), c.present);
  }
  // isSubDomain folds case beyond ASCII as well, and does so under the C locale.
  EXPECT_TRUE(DomainList::isSubDomain(L"mail.M\u00dcNCHEN.EXAMPLE", L"m\u00fcnchen.example"));
  EXPECT_EQ(sysconfig::ToLower(L"M\u00dcNCHEN"), L"m\u00fcnchen");
}

TEST(DomainListTest, SubDomainLiesStrictlyBelowItsParent) {
  struct Case {
    const wchar_t* domain;
    const wchar_t* parent;
    bool below;
  };
  // An equal domain is not below; a leading dot on the parent is ignored but one on the domain is
  // not; badexample.com shares only a suffix, not a label boundary; an empty parent holds nothing.
  const Case cases[] = {
      {L"mail.example.com", L"example.com", true},  {L"a.b.EXAMPLE.com", L"Example.COM", true},
      {L"mail.example.com", L".example.com", true}, {L"example.com", L"example.com", false},
      {L"badexample.com", L"example.com", false},   {L"example.com", L"mail.example.com", false},
      {L"com", L"", false},                         {L".example.com", L"example.com", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.domain)) << " below "
                                    << testing::PrintToString(std::wstring(c.parent)));
    EXPECT_EQ(DomainList::isSubDomain(c.domain, c.parent), c.below);
  }
}

TEST(DomainListTest, EntrySubDomainOfTestsAHostOrTheDomainOfAnAddress) {
  // One entry with a leading dot and mixed case, to show both are ignored when testing.
  const DomainList list{L"example.com", L".Partner.org"};
  struct Case {
    const wchar_t* text;
    bool below;
  };
  const Case cases[] = {
      {L"mx1.example.com", true},        {L"user@sales.example.com", true}, {L"user@example.com", false},
      {L"example.com", false},           {L"host.partner.ORG", true},       {L"a@b@x.partner.org", true},
      {L"notexample.com", false},        {L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(list.isEntrySubDomainOf(c.text), c.below);
  }
}

}  // namespace
