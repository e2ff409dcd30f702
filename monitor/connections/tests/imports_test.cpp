// The list imports of the blacklist, mail relay and remote user pages: files written by iconv (UTF-16LE
// with its mark, CP1252) and unix2dos or left LF-only, duplicates answered each way, and refusals that
// keep what was there (blacklist and users) or what came before (relays).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "family/kyr/CIPValidatorFactory.h"
#include "tests/harness/RepositoryBundles.h"
#include "monitor/connections/AuthenticatedUserMap.h"
#include "monitor/connections/BlacklistEntries.h"
#include "monitor/connections/ImportLines.h"
#include "monitor/connections/MailRelayMap.h"
#include "platform/win/Utf8.h"

namespace {

// The fixture files are written under the directory named by AM_ROOT.
std::string Root() { return std::getenv("AM_ROOT"); }

// A failing command fails the test. Under gtest a failed ASSERT only returns from Run, so the
// caller carries on.
void Run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// The text (UTF-8, LF line ends) as the three kinds of file an administrator hands in.
struct Fixture {
  // Label shown in SCOPED_TRACE, naming which file form a failure came from.
  const char* kind;
  std::string path;
};
// Writes the UTF-8 text, then a CRLF copy through unix2dos. The UTF-16LE file is the FF FE mark
// followed by iconv's conversion of the CRLF copy. CP1252 is made from both the CRLF and the LF
// copies. Only the last three files are returned. The .utf8 and .crlf files are intermediates.
std::vector<Fixture> MakeFixtures(const std::string& name, const std::string& utf8) {
  std::string base = Root() + "/" + name;
  Run("mkdir -p " + Root());
  std::ofstream(base + ".utf8", std::ios::binary) << utf8;
  Run("cp " + base + ".utf8 " + base + ".crlf && unix2dos -q " + base + ".crlf");
  Run("printf '\\377\\376' > " + base + ".utf16 && iconv -f UTF-8 -t UTF-16LE " + base + ".crlf >> " + base +
      ".utf16");
  Run("iconv -f UTF-8 -t CP1252 " + base + ".crlf > " + base + ".cp1252");
  Run("iconv -f UTF-8 -t CP1252 " + base + ".utf8 > " + base + ".lf");
  return {{"UTF-16LE+BOM CRLF", base + ".utf16"}, {"CP1252 CRLF", base + ".cp1252"}, {"CP1252 LF", base + ".lf"}};
}

// Converts the UTF-8 path for ReadImportLines, which reads a file and splits it into lines. A
// missing file yields no lines.
std::vector<CString> Lines(const std::string& path) { return ReadImportLines(amwin::FromUtf8(path).c_str()); }

// Answers each question with the next choice of the script and records the questions.
struct Script {
  std::vector<int> choices;
  std::vector<CString> asked;
  ImportDuplicateAnswer Answer() {
    return ImportDuplicateAnswer([this](const CString& q) {
      asked.push_back(q);
      // Choices are used in order. Trace {1, 3}: the first question gets 1, the second 3, and any
      // further one 0, which the cases treat as closed without an answer.
      return asked.size() <= choices.size() ? choices[asked.size() - 1] : 0;
    });
  }
};

// Domains appear as domain=comment|, then "x:", then exclusions as address/type|. Each list comes
// in the order the entries object returns it.
std::wstring Dump(const BlacklistEntries& e) {
  std::wstring out;
  for (const auto& d : e.Domains()) out += d.getDomain() + L"=" + d.getComment() + L"|";
  out += L"x:";
  for (const auto& x : e.Exclusions()) out += x.getAddress() + L"/" + std::to_wstring(x.getType()) + L"|";
  return out;
}

TEST(ImportLines, CutsAtLineFeedsDropsCarriageReturnsAndKeepsALastLineWithoutEnd) {
  // A lone CR stays inside a line, CR LF and LF both end one, and a last line without an end is
  // still returned.
  std::vector<CString> lines = SplitImportLines(L"a\r\nb\n\r\nc\rd\r\ne");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], L"a");
  EXPECT_EQ(lines[1], L"b");
  EXPECT_EQ(lines[2], L"");
  EXPECT_EQ(lines[3], L"c\rd");
  EXPECT_EQ(lines[4], L"e");
  EXPECT_TRUE(Lines(Root() + "/missing.txt").empty());
}

TEST(BlacklistImport, EveryFileFormGivesTheSameEntries) {
  UseRepositoryBundles();
  const std::string text =
      "0;Spam.Example; Caf\xc3\xa9 spam \r\n"
      "1; Bad@Example.com ;\r\n"
      "0;M\xc3\x9cNCHEN.Example;umlaut\r\n"
      "\r\n"
      "3;10.1;net ten\r\n"
      "2;Boss@example.com;\r\n"
      "2;Boss@example.com;again\r\n"
      "7;Seven@example.com;any other type\r\n"
      "3;192.168.7.9;last line without an end";
  for (const Fixture& f : MakeFixtures("blacklist", text)) {
    SCOPED_TRACE(f.kind);
    BlacklistEntries entries;
    Script script;
    ImportDuplicateAnswer answer = script.Answer();
    ASSERT_TRUE(entries.Import(SplitEndedLines(ReadImportText(amwin::FromUtf8(f.path).c_str())), answer));
    EXPECT_EQ(Dump(entries),
              L"10.1=net ten|bad@example.com=|m\u00fcnchen.example=umlaut|"
              L"spam.example=Caf\u00e9 spam|x:Boss@example.com/2|Seven@example.com/2|");
    EXPECT_TRUE(script.asked.empty());
  }
}

// Files written here end their lines with LF: LF ends a line as CR LF does, and the last line still needs
// its end.
TEST(BlacklistImport, EveryLineNeedsItsEnd) {
  // Unlike SplitImportLines, the unended "f" is dropped. CR LF and LF both end a line, and a lone
  // CR stays in the text.
  const std::vector<CString> lines = SplitEndedLines(L"a\r\nb\nc\r\n\r\nd\re\nf");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], L"a");
  EXPECT_EQ(lines[1], L"b");
  EXPECT_EQ(lines[2], L"c");
  EXPECT_EQ(lines[3], L"");
  EXPECT_EQ(lines[4], L"d\re");
  UseRepositoryBundles();
  // The empty text and a lone unended line both split into no lines, and Import refuses an empty
  // line list.
  for (const wchar_t* text : {L"", L"0;one.example;no line end"}) {
    BlacklistEntries entries;
    Script script;
    ImportDuplicateAnswer answer = script.Answer();
    CString badLine;
    EXPECT_FALSE(entries.Import(SplitEndedLines(text), answer, &badLine));
    EXPECT_TRUE(entries.DomainMap().empty());
  }
  BlacklistEntries entries;
  Script script;
  ImportDuplicateAnswer answer = script.Answer();
  // three.example has no line end, so only the first two domains arrive.
  EXPECT_TRUE(entries.Import(SplitEndedLines(L"0;one.example;\n0;two.example;\n0;three.example;"), answer));
  EXPECT_EQ(Dump(entries), L"one.example=|two.example=|x:");
}

TEST(BlacklistImport, DuplicatesFollowTheAnswers) {
  UseRepositoryBundles();
  const std::string text = "0;ONE.example;new one\r\n0;two.example;new two\r\n0;three.example;new three\r\n";
  // Index 1 is the CP1252 CRLF file.
  std::string path = MakeFixtures("dups", text)[1].path;
  struct Case {
    const char* name;
    std::vector<int> choices;
    size_t questions;
    const wchar_t* one;
    const wchar_t* two;
  };
  // From the case names: 1 replaces one entry, 3 keeps one, 2 replaces all the rest, 4 keeps all
  // the rest, and 0 keeps. three.example is new, so its comment comes from the file whatever the
  // answers.
  const Case cases[] = {
      {"yes then no", {1, 3}, 2, L"new one", L"old two"},
      {"yes to all", {2}, 1, L"new one", L"new two"},
      {"no to all", {4}, 1, L"old one", L"old two"},
      {"closed without an answer keeps", {0, 0}, 2, L"old one", L"old two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlacklistEntries entries;
    // One.Example is loaded in mixed case but is found under one.example, and the question names
    // it in lower case.
    entries.Load({BlackListedDomain(L"One.Example", L"old one"), BlackListedDomain(L"two.example", L"old two")}, {});
    Script script{c.choices, {}};
    ImportDuplicateAnswer answer = script.Answer();
    ASSERT_TRUE(entries.Import(Lines(path), answer));
    ASSERT_EQ(script.asked.size(), c.questions);
    EXPECT_EQ(script.asked[0], L"The entry one.example already exist. Do you want to replace it?");
    EXPECT_EQ(entries.DomainMap().at(L"one.example").getComment(), c.one);
    EXPECT_EQ(entries.DomainMap().at(L"two.example").getComment(), c.two);
    EXPECT_EQ(entries.DomainMap().at(L"three.example").getComment(), L"new three");
  }
}

TEST(BlacklistImport, ABadLineStopsTheImportAndTheLinesBeforeItStay) {
  UseRepositoryBundles();
  // Each bad line is refused wherever it stands. Examples: four fields, an empty address, an
  // e-mail address missing its user or domain part, and type-3 texts that are not prefixes.
  const char* const bad[] = {"0;a;b;c", "0;;empty address", "1;@example.com;", "1;user@;", "0;<a>;",
                             "3;10.1.;", "3;0.1.2.3;", "3;1.2.3.4.5;", "3;256.1;", "3;host.example;", "no semicolons"};
  const std::vector<std::string> rows = {"0;new.example;x", "2;ex@example.com;", "0;old.example;replaced"};
  auto fresh = [] {
    BlacklistEntries entries;
    entries.Load({BlackListedDomain(L"old.example", L"kept")}, {BlackListExclusion(L"a@b.example", BlackListExclusion::SENDER)});
    return entries;
  };
  for (const char* line : bad) {
    // The bad line goes at each position from 0 to 3. Trace for position 1: the input is row0, the
    // bad line, row1, row2, and the expected result imports row0 alone.
    for (size_t where = 0; where <= rows.size(); ++where) {
      SCOPED_TRACE(std::string(line) + " at " + std::to_string(where));
      std::string before, all;
      for (size_t i = 0; i < rows.size(); ++i) {
        if (i == where) all += std::string(line) + "\r\n";
        all += rows[i] + "\r\n";
        if (i < where) before += rows[i] + "\r\n";
      }
      if (where == rows.size()) all += std::string(line) + "\r\n";
      BlacklistEntries expected = fresh();
      // Yes to all covers the replacement of old.example in the last row, so the expected and
      // actual imports never run out of answers.
      Script expectedScript{{2}, {}};
      ImportDuplicateAnswer expectedAnswer = expectedScript.Answer();
      expected.Import(SplitEndedLines(CString(amwin::FromUtf8(before))), expectedAnswer);
      BlacklistEntries entries = fresh();
      Script script{{2}, {}};
      ImportDuplicateAnswer answer = script.Answer();
      CString badLine;
      EXPECT_FALSE(entries.Import(SplitEndedLines(CString(amwin::FromUtf8(all))), answer, &badLine));
      EXPECT_EQ(badLine, CString(amwin::FromUtf8(line)));
      // The import stops at the bad line, reports it, and keeps exactly what the lines before it
      // added.
      EXPECT_EQ(Dump(entries), Dump(expected));
    }
  }
}

TEST(BlacklistEntries, IPv4PrefixesOfTypeThree) {
  struct Case {
    const wchar_t* text;
    bool ok;
  };
  // Taken: one to four fields, each 0 to 255, with leading zeros allowed. Refused: a trailing dot,
  // a first field of 0, five fields, 256, an empty field, 1234, a trailing space, or letters.
  const Case cases[] = {{L"10", true},         {L"10.1", true},           {L"10.1.2", true},  {L"10.1.2.3", true},
                        {L"255.255.255.255", true}, {L"10.1.", false},   {L"0.1", false},    {L"1.2.3.4.5", false},
                        {L"1.256", false},     {L"1..2", false},          {L"1234", false},   {L"", false},
                        {L"1.2.3.4 ", false},  {L"001.002.003.004", true}, {L"a.b", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(BlacklistEntries::IsIPv4Prefix(c.text), c.ok) << CStringA(c.text).GetString();
  }
}

TEST(BlacklistEntries, AddAndEditRefuseAnotherEntrysAddressWhateverItsCase) {
  BlacklistEntries entries;
  entries.Load({BlackListedDomain(L"Foo.com", L"f"), BlackListedDomain(L"bar.com", L"b")}, {});
  // Both refusals match other entries regardless of case, and the dump shows nothing changed.
  EXPECT_FALSE(entries.Add(L"FOO.COM", L"again"));
  EXPECT_FALSE(entries.Edit(L"bar.com", L"Foo.com", L"overwrite"));
  EXPECT_EQ(Dump(entries), L"bar.com=b|foo.com=f|x:");
  // Editing an entry to its own address in other capitals is allowed. Keys stay lower case while
  // the new comment is stored.
  EXPECT_TRUE(entries.Edit(L"foo.com", L"FOO.com", L"same entry"));
  EXPECT_TRUE(entries.Edit(L"bar.com", L"Baz.com", L"moved"));
  EXPECT_EQ(Dump(entries), L"baz.com=moved|foo.com=same entry|x:");
}

// Each relay is written back through its own encode, so the dump shows the stored fields as text.
std::wstring Dump(const MailRelayMap& map) {
  std::wstring out;
  for (const auto& r : map.Relays()) {
    std::wstring line;
    r.encode(line);
    out += line + L"|";
  }
  return out;
}

TEST(RelayImport, EveryFileFormGivesTheSameRelays) {
  // The lines end with LF only and the last has no end at all, yet all four relays arrive in every
  // file form.
  const std::string text =
      "192.168.10.0/24;Caf\xc3\xa9 office;0;0;1\n10.0.0.1;Edge;1;1;0\n2001:db8::/32;Six;3;0;0\n"
      "10.0.0.5-10.0.0.9;Range;2;0;1";
  auto validator = CIPValidatorFactory::CreateIPValidator(1);
  for (const Fixture& f : MakeFixtures("relays", text)) {
    SCOPED_TRACE(f.kind);
    MailRelayMap map;
    Script script;
    ImportDuplicateAnswer answer = script.Answer();
    // out.complete reports that every line was taken. lastRequiresSSL is false here.
    MailRelayMap::ImportOutcome out = map.Import(Lines(f.path), MailRelayMap::DIRECT, validator.get(), answer);
    EXPECT_TRUE(out.complete);
    EXPECT_FALSE(out.lastRequiresSSL);
    EXPECT_EQ(Dump(map),
              L"10.0.0.1;Edge;1;1;0|10.0.0.5-10.0.0.9;Range;2;0;1|192.168.10.0/24;Caf\u00e9 office;0;0;1|"
              L"2001:db8::/32;Six;3;0;0|");
  }
}

TEST(RelayImport, StopsAtTheFirstBadLineKeepingTheRelaysBeforeIt) {
  auto validator = CIPValidatorFactory::CreateIPValidator(1);
  struct Case {
    MailRelayMap::Tab tab;
    const wchar_t* text;
    const wchar_t* bad;
    const wchar_t* kept;
  };
  // A relay with 4 in its third field is refused on the direct tab. On the outlying tab it is the
  // one taken, and a 0 there is refused. A host name, a third field of 9, and an empty line,
  // reported as the empty bad line, are refused too.
  const Case cases[] = {
      {MailRelayMap::DIRECT, L"10.0.0.1;A;0;1;0\r\n10.0.0.2;Far;4;0;0\r\n10.0.0.3;C;0;0;0\r\n", L"10.0.0.2;Far;4;0;0",
       L"10.0.0.1;A;0;1;0|"},
      {MailRelayMap::OUTLYING, L"10.0.0.2;Far;4;0;0\r\n10.0.0.1;A;0;0;0\r\n", L"10.0.0.1;A;0;0;0", L"10.0.0.2;Far;4;0;0|"},
      {MailRelayMap::DIRECT, L"mail.example;Host;0;0;0\r\n", L"mail.example;Host;0;0;0", L""},
      {MailRelayMap::DIRECT, L"10.0.0.1;A;9;0;0\r\n", L"10.0.0.1;A;9;0;0", L""},
      {MailRelayMap::DIRECT, L"\r\n", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CStringA(c.text).GetString());
    MailRelayMap map;
    Script script;
    ImportDuplicateAnswer answer = script.Answer();
    MailRelayMap::ImportOutcome out = map.Import(SplitImportLines(c.text), c.tab, validator.get(), answer);
    EXPECT_FALSE(out.complete);
    EXPECT_EQ(out.badLine, c.bad);
    // The import stops at the bad line and keeps only the relays before it.
    EXPECT_EQ(Dump(map), c.kept);
  }
  // The first case's taken relay asked for encryption: the page runs its certificate test.
  MailRelayMap map;
  Script script;
  ImportDuplicateAnswer answer = script.Answer();
  // The taken line's fourth field is 1, and lastRequiresSSL reports it.
  EXPECT_TRUE(map.Import(SplitImportLines(L"10.0.0.1;A;0;1;0"), MailRelayMap::DIRECT, validator.get(), answer)
                  .lastRequiresSSL);
}

TEST(RelayImport, DuplicatesFollowTheAnswers) {
  auto validator = CIPValidatorFactory::CreateIPValidator(1);
  struct Case {
    std::vector<int> choices;
    size_t questions;
    const wchar_t* result;
  };
  // Each question names the relay's address. The answers work as for the blacklist: {1, 3}
  // replaces the first and keeps the second.
  const Case cases[] = {
      {{1, 3}, 2, L"10.0.0.1;new;0;0;0|10.0.0.2;old;0;0;0|"},
      {{2}, 1, L"10.0.0.1;new;0;0;0|10.0.0.2;new;0;0;0|"},
      {{4}, 1, L"10.0.0.1;old;0;0;0|10.0.0.2;old;0;0;0|"},
  };
  for (const Case& c : cases) {
    MailRelayMap map;
    map.Load({MailRelay(L"10.0.0.1;old;0;0;0"), MailRelay(L"10.0.0.2;old;0;0;0")});
    Script script{c.choices, {}};
    ImportDuplicateAnswer answer = script.Answer();
    EXPECT_TRUE(map.Import(SplitImportLines(L"10.0.0.1;new;0;0;0\r\n10.0.0.2;new;0;0;0\r\n"), MailRelayMap::DIRECT,
                           validator.get(), answer)
                    .complete);
    ASSERT_EQ(script.asked.size(), c.questions);
    EXPECT_EQ(script.asked[0], L"The entry 10.0.0.1 already exist. Do you want to replace it?");
    EXPECT_EQ(Dump(map), c.result);
  }
}

TEST(MailRelayMap, OverlapsAcrossTheTwoTabsNameTheListThatHoldsTheAddress) {
  MailRelayMap map;
  map.Load({MailRelay(L"192.168.10.5;Direct one;0;0;0"), MailRelay(L"172.16.0.0/16;Far;4;0;0"),
            MailRelay(L"2001:db8::1;Six;1;0;0")});
  const CString direct = L"Duplicate entry. This address is already configured in the Direct Mail Relays list.";
  const CString outlying = L"Duplicate entry. This address is already configured in the Outlying Mail Relays list.";
  struct Case {
    const wchar_t* text;
    const wchar_t* skip;
    CString message;
  };
  // An address, subnet or range that overlaps a stored relay names that relay's tab. The skip text
  // leaves the entry being edited out of the check. An address that overlaps nothing, or text that
  // is no address, gives an empty message.
  const Case cases[] = {
      {L"192.168.10.0/24", L"", direct},
      {L"192.168.10.5", L"192.168.10.5", CString()},
      {L"192.168.10.0/24", L"192.168.10.5", CString()},
      {L"172.16.4.4", L"", outlying},
      {L"172.15.255.250-172.16.0.1", L"", outlying},
      {L"172.17.0.0/16", L"", CString()},
      {L"2001:db8::/64", L"", direct},
      {L"not an address", L"", CString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map.TakenMessage(c.text, c.skip), c.message) << CStringA(c.text).GetString();
  }
}

std::wstring Dump(const AuthenticatedUserMap& map) {
  std::wstring out;
  for (const auto& u : map.Users()) out += u.getUserName() + L"=" + u.getPassword() + L"|";
  return out;
}

TEST(RemoteUserImport, EveryFileFormGivesTheSameUsers) {
  // Only the first two lines are written as fixture files. The prefix matches in any case,
  // surrounding spaces are trimmed, and ann and Ann stay two separate users.
  const std::string text = "KYRAUTH;ann;secret1\n  kyrauth;Ann;S\xc3\xa9""cret2  \n\nKyrAuth;bob;p;ss;w";
  for (const Fixture& f : MakeFixtures("users", "KYRAUTH;ann;secret1\n  kyrauth;Ann;S\xc3\xa9" "cret2  \n")) {
    SCOPED_TRACE(f.kind);
    AuthenticatedUserMap map;
    Script script;
    ImportDuplicateAnswer answer = script.Answer();
    ASSERT_TRUE(map.Import(Lines(f.path), answer));
    EXPECT_EQ(Dump(map), L"Ann=S\u00e9cret2|ann=secret1|");
  }
  AuthenticatedUserMap map;
  Script script;
  ImportDuplicateAnswer answer = script.Answer();
  CString badLine;
  // The full text adds a line with too many fields, which fails the import. Nothing from the good
  // lines before it stays.
  EXPECT_FALSE(map.Import(SplitImportLines(CString(amwin::FromUtf8(text))), answer, &badLine));
  EXPECT_EQ(badLine, L"KyrAuth;bob;p;ss;w");
  EXPECT_EQ(Dump(map), L"");
}

TEST(RemoteUserImport, ABadLineAnywhereKeepsTheUsersAsTheyWere) {
  // Refused: a five-character password (six-character ones such as kept12 are taken), an empty
  // user, an extra field, another prefix, and a missing password.
  const wchar_t* const bad[] = {L"KYRAUTH;short;12345", L"KYRAUTH;;secret1", L"KYRAUTH;u;pass;word", L"OTHER;u;secret1",
                                L"KYRAUTH;u"};
  for (const wchar_t* line : bad) {
    for (int where = 0; where < 3; ++where) {
      SCOPED_TRACE(CStringA(line).GetString());
      std::vector<CString> lines = {L"KYRAUTH;new;secret1", L"KYRAUTH;old;replaced"};
      // The bad line is inserted at each of the three positions. The map must stay as loaded each
      // time.
      lines.insert(lines.begin() + where, line);
      AuthenticatedUserMap map;
      map.Load({AuthenticatedUser(L"old", L"kept12")});
      Script script{{2}, {}};
      ImportDuplicateAnswer answer = script.Answer();
      EXPECT_FALSE(map.Import(lines, answer));
      EXPECT_EQ(Dump(map), L"old=kept12|");
    }
  }
  AuthenticatedUserMap map;
  Script script;
  ImportDuplicateAnswer answer = script.Answer();
  // An empty line list is refused as well.
  EXPECT_FALSE(map.Import({}, answer));
}

TEST(RemoteUserImport, DuplicatesInTheMapOrEarlierInTheFileFollowTheAnswers) {
  struct Case {
    std::vector<int> choices;
    size_t questions;
    const wchar_t* result;
  };
  // old is already in the map and ann appears twice in the file, so both count as duplicates. {3,
  // 3} keeps both, {1, 1} replaces both, and 2 and 4 settle every question after the first.
  const Case cases[] = {
      {{3, 3}, 2, L"ann=first1|old=kept12|"},
      {{1, 1}, 2, L"ann=second2|old=new123|"},
      {{2}, 1, L"ann=second2|old=new123|"},
      {{4}, 1, L"ann=first1|old=kept12|"},
  };
  for (const Case& c : cases) {
    AuthenticatedUserMap map;
    map.Load({AuthenticatedUser(L"old", L"kept12")});
    Script script{c.choices, {}};
    ImportDuplicateAnswer answer = script.Answer();
    ASSERT_TRUE(map.Import({L"KYRAUTH;old;new123", L"KYRAUTH;ann;first1", L"KYRAUTH;ann;second2"}, answer));
    ASSERT_EQ(script.asked.size(), c.questions);
    EXPECT_EQ(script.asked[0], L"The Remote User old already exist. Do you want to replace it?");
    EXPECT_EQ(Dump(map), c.result);
  }
}

}  // namespace
