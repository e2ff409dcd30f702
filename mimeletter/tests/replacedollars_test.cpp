// Placeholder expansion over received message files: each code's value, the allowed set, values that hold
// placeholders themselves (inserted literally), size and excerpt limits, and the rule-wide values.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "family/propstore/IDataStore.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CDomainListCheck.h"
#include "mimeletter/CReplaceDollars.h"
#include "platform/afx/AfxList.h"
#include "platform/afx/COleDateTime.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"

namespace {

// Builds a raw message file: a mailbox "From " line, a connect IP, the envelope recipients
// (omitted when empty, which the "no recipient" case relies on), a Return-Path, then the caller's
// header lines, which must end in CRLF themselves, a blank line and the body.
std::string Mail(const std::string& sender, const std::string& recipients, const std::string& header,
                 const std::string& body) {
  std::string text = "From <" + sender + "> Sat, 12 Dec 2026 10:00:00 +0000\r\nX-Connect-IP: 127.0.0.2\r\n";
  if (!recipients.empty()) text += "X-Envelope-To: " + recipients + "\r\n";
  return text + "Return-Path: <" + sender + ">\r\n" + header + "\r\n" + body;
}

// A message with a fixed sender and a single envelope recipient, with the subject header built
// from the given text.
std::string Plain(const std::string& subject, const std::string& body) {
  return Mail("sender@example.org", "<one@example.test>", "Subject: " + subject + "\r\n", body);
}

// A message whose body (everything after the blank line) is `size` bytes.
std::string SizedBody(size_t size) { return Plain("s", std::string(size, 'z')); }

// One expansion case: the template text, the codes it may expand, and the expected result. Two
// optional values are put in the message's data store before the expansion: the virus name and the
// list of stripped attachment names.
struct Case {
  const char* name;
  std::string mail;
  const wchar_t* text;
  const wchar_t* allowed;
  std::wstring expected;
  const wchar_t* virus = nullptr;
  std::vector<const wchar_t*> stripped = {};
};

class ReplaceDollarsTest : public ::testing::Test {
 protected:
  // Every call writes a new file, m1.eml, m2.eml and so on, in call order. This is why the
  // fifteenth case in the table expects "m15.eml" for $F. All the messages share one work folder.
  CMimeLetter2& Open(const std::string& mail) {
    const std::string path = m_folder.Path() + "/m" + std::to_string(++m_count) + ".eml";
    harness::WriteTextFile(path, mail);
    const std::wstring work = amwin::FromUtf8(m_folder.Path() + "/work");
    m_messages.push_back(std::make_unique<CMimeLetter2>(CStringW(amwin::FromUtf8(path).c_str()),
                                                        CStringW(work.c_str()), nullptr, 0, 0));
    return *m_messages.back();
  }

  harness::TempFolder m_folder{"mimeletter-dollars-"};
  int m_count = 0;
  // Keeps every opened letter alive until the test ends, so references returned by Open stay valid
  // while later messages are opened.
  std::vector<std::unique_ptr<CMimeLetter2>> m_messages;
};

TEST_F(ReplaceDollarsTest, ExpandsAllowedCodesFromTheTemplateOnly) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string utf8Header = "Subject: s\r\nContent-Type: text/plain; charset=utf-8\r\n";
  // The size cases show $Z counted in whole kilobytes rounded down with 1k as the least: 1500 and
  // 2047 give 1k, 2048 gives 2k and an empty body gives 1k. A code outside the allowed set, or in
  // lower case, stays as written. In "$$Z", the first dollar stays and the second expands. "$X" is
  // allowed but unknown, so it stays too. In the excerpt cases, the byte-order mark and the euro
  // sign take 3 bytes each of the 10240-byte limit, which leaves 10234 of the 'y' characters.
  const Case cases[] = {
      {"size not allowed", SizedBody(1500), L"[$Z]", L"$F$R", L"[$Z]"},
      {"size 1500", SizedBody(1500), L"[$Z]", L"$Z", L"[1k]"},
      {"size 2047", SizedBody(2047), L"$Z", L"$Z", L"1k"},
      {"size 2048", SizedBody(2048), L"$Z", L"$Z", L"2k"},
      {"size empty body", SizedBody(0), L"$Z", L"$Z", L"1k"},
      {"lower case code", SizedBody(10), L"$z $b", L"$Z$B", L"$z $b"},
      {"lone dollar and unknown code", SizedBody(10), L"$ $X $$Z $", L"$Z$X", L"$ $X $1k $"},
      {"subject", Plain("Hello there", "b"), L"<$B>", L"$B", L"<Hello there>"},
      {"encoded subject", Plain("=?utf-8?B?4oKsIGluIHN1YmplY3Q=?=", "b"), L"$B", L"$B", L"\u20AC in subject"},
      {"empty subject", Mail("a@b.test", "<one@example.test>", "Subject: \r\n", "b"), L"$B", L"$B",
       L"<No Subject>"},
      {"missing subject", Mail("a@b.test", "<one@example.test>", "To: x@y.test\r\n", "b"), L"$B", L"$B",
       L"<No Subject>"},
      {"three recipients", Mail("a@b.test", "<r1@x.test>; <r2@x.test>; <r3@x.test>", "", "b"), L"[$R]", L"$R",
       L"[r1@x.test; r2@x.test; r3@x.test]"},
      {"no recipient", Mail("a@b.test", "", "", "b"), L"[$R]", L"$R", L"[]"},
      {"sender", Plain("s", "b"), L"from $S", L"$S", L"from sender@example.org"},
      {"file name", Plain("s", "b"), L"$F", L"$F", L"m15.eml"},
      {"dollar counter", Plain("s", "b"), L"#$C", L"$C", L"#0"},
      {"virus name", Plain("s", "b"), L"found $V", L"$V", L"found EICAR-Test", L"EICAR-Test"},
      {"no virus name", Plain("s", "b"), L"found $V.", L"$V", L"found ."},
      {"stripped names", Plain("s", "b"), L"[$A]", L"$A", L"[one.exe\r\ntwo.scr]", nullptr,
       {L"one.exe", L"two.scr"}},
      {"one stripped name", Plain("s", "b"), L"[$A]", L"$A", L"[one.exe]", nullptr, {L"one.exe"}},
      {"no stripped names", Plain("s", "b"), L"[$A]", L"$A", L"[]"},
      {"body excerpt", Plain("s", "first line\r\nsecond"), L"[$Y]", L"$Y", L"[first line\r\nsecond]"},
      {"excerpt past 10240", Plain("s", std::string(12000, 'y')), L"$Y", L"$Y", std::wstring(10240, L'y')},
      {"excerpt with mark", Mail("a@b.test", "", utf8Header, bom + "\xE2\x82\xAC" + std::string(12000, 'y')),
       L"$Y", L"$Y", L"\u20AC" + std::wstring(10240 - 3 - 3, L'y')},
      {"no body part", Mail("a@b.test", "", "Subject: s\r\n", ""), L"[$Y]", L"$Y", L"[]"},
      // The cut at 10240 bytes of the file (mark included) falls inside a "\u20ac" starting at 10239: left out.
      {"excerpt cut in a character", Mail("a@b.test", "", utf8Header, bom + std::string(10236, 'y') + "\xE2\x82\xAC"
                                                                  + "\xE2\x82\xAC" + "tail"),
       L"$Y", L"$Y", std::wstring(10236, L'y')},
      {"excerpt of an alternative body", Mail("a@b.test", "", "Content-Type: multipart/alternative; boundary=B\r\n",
                                              "--B\r\nContent-Type: text/plain\r\n\r\nplain text\r\n--B\r\n"
                                              "Content-Type: text/html\r\n\r\n<p>html</p>\r\n--B--\r\n"),
       L"[$Y]", L"$Y", L"[plain text]"},
      // Values are put in as they are: a placeholder inside one is never expanded.
      {"sender holding $R", Mail("$R@x.test", "<secret@x.test>", "", "b"), L"$S", L"$S$R", L"$R@x.test"},
      {"sender holding $B", Mail("$B@x.test", "", "Subject: subj\r\n", "b"), L"$S|$B", L"$S$B",
       L"$B@x.test|subj"},
      {"subject holding $S", Plain("about $S", "b"), L"$B", L"$S$B", L"about $S"},
      {"subject holding $F", Plain("see $F", "b"), L"$B", L"$B$F", L"see $F"},
      {"excerpt holding $R", Mail("a@b.test", "<bcc@x.test>", "", "mail to $R now"), L"$Y", L"$Y$R",
       L"mail to $R now"},
      {"rule values are not expanded", Plain("s", "b"), L"$N", L"$N$W", L"rule $W"},
  };
  // Each case opens its own message and uses a fresh expander. The rule name holds "$W", so the
  // last case shows that $N puts in the rule name without expanding what it holds.
  for (const Case& c : cases) {
    CMimeLetter2& message = Open(c.mail);
    // The virus name and the stripped names are read from these data-store keys. The stripped
    // names come back joined by CRLF, as the two-name case expects.
    if (c.virus != nullptr) message.GetDataStore()->SetData(L"Durn Dollar Virus Name", c.virus);
    if (!c.stripped.empty()) {
      CStringList names;
      for (const wchar_t* name : c.stripped) names.AddTail(name);
      message.GetDataStore()->SetData(L"StrippedAttachmentName", names);
    }
    CReplaceDollars dollars;
    dollars.SetRuleName(L"rule $W");
    dollars.SetWorkPath(L"/work");
    EXPECT_EQ(dollars.ReplaceValues(&message, c.text, c.allowed).GetStdString(), c.expected) << c.name;
  }
}

// Rule-wide values are set once on the expander and kept for every message, through both copy
// construction and assignment, while $B follows each message's own subject.
TEST_F(ReplaceDollarsTest, RuleValuesSurviveEachMessageAndCopies) {
  CReplaceDollars dollars;
  dollars.SetRuleName(L"footer rule");
  dollars.SetWorkPath(L"/var/work");
  dollars.SetSystemAdmin(L"<admin@mail.example.org>");
  const wchar_t* text = L"$N|$W|$M|$O|$B";
  const wchar_t* allowed = L"$N$W$M$O$B";
  EXPECT_EQ(dollars.ReplaceValues(&Open(Plain("first", "b")), text, allowed).GetStdString(),
            L"footer rule|/var/work|<admin@mail.example.org>|mail.example.org|first");
  CReplaceDollars copy(dollars);
  EXPECT_EQ(copy.ReplaceValues(&Open(Plain("second", "b")), text, allowed).GetStdString(),
            L"footer rule|/var/work|<admin@mail.example.org>|mail.example.org|second");
  CReplaceDollars assigned;
  // Assignment copies the rule-wide values; changing the administrator on the copy afterwards
  // changes only the copy's $M and $O.
  assigned = dollars;
  assigned.SetSystemAdmin(L"postmaster");
  EXPECT_EQ(assigned.ReplaceValues(&Open(Plain("third", "b")), L"$M|$O", allowed).GetStdString(),
            L"postmaster|postmaster");
}

TEST_F(ReplaceDollarsTest, DateAndTimeInUnitedStatesForm) {
  CMimeLetter2& message = Open(Plain("s", "b"));
  CReplaceDollars dollars;
  // The date is read before and after the expansion, so a call that straddles midnight still
  // matches one of the two.
  const CStringW dateBefore = COleDateTime::GetCurrentTime().Format(VAR_DATEVALUEONLY);
  const std::wstring both = dollars.ReplaceValues(&message, L"$D|$T", L"$D$T").GetStdString();
  const CStringW dateAfter = COleDateTime::GetCurrentTime().Format(VAR_DATEVALUEONLY);
  // The expected form is month/day/year with a four-digit year, a bar, then a 12-hour time with
  // seconds and AM or PM.
  const std::wregex form(LR"((\d{1,2}/\d{1,2}/\d{4})\|\d{1,2}:\d\d:\d\d [AP]M)");
  std::wsmatch match;
  ASSERT_TRUE(std::regex_match(both, match, form)) << amwin::ToUtf8(both);
  EXPECT_TRUE(match[1].str() == dateBefore.GetStdString() || match[1].str() == dateAfter.GetStdString());
  // With only $T allowed, the date code stays literal, so the result begins with "$D|".
  EXPECT_EQ(dollars.ReplaceValues(&message, L"$D|$T", L"$T").GetStdString().substr(0, 3), L"$D|");
}

}  // namespace

// The cases show a case-insensitive match of the whole domain or a subdomain of it. A mere suffix
// such as "badexample.org" does not match, and neither does a parent of the listed domain. An
// empty list never matches, and an address with a user part and a trailing ">" still matches by
// its domain.
TEST(DomainListCheck, DomainOrSubDomainWithoutCase) {
  const struct {
    const char* domain;
    const char* listed;
    BOOL present;
  } cases[] = {
      {"example.org", "example.org", TRUE},        {"Mail.EXAMPLE.org", "example.ORG", TRUE},
      {"user@mail.example.org>", "example.org", TRUE}, {"badexample.org", "example.org", FALSE},
      {"example.org", "mail.example.org", FALSE},  {"example.org", "", FALSE},
      {"user@example.com", "example.org", FALSE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CDomainListCheck::IsDomainPresent(CBufferEx<char>(c.domain), CBufferEx<char>(c.listed)), c.present)
        << c.domain << " / " << c.listed;
  }
}
