// Address lists: the forms real mail uses, delimiters and groups, and writing a list back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/headerdocreader/AddressParser.h"
#include "family/headerdocreader/amAddressParserData.h"

namespace {

// name|address|group|delimiter|parameters, recipients joined by "; ", an empty group marked "(empty)".
std::string Describe(const std::vector<CRecipient>& list) {
  std::string out;
  for (const CRecipient& r : list) {
    if (!out.empty()) out += "; ";
    // A recipient whose GetRecipientDelimiter is 0, like the last in a list, leaves the delimiter
    // column empty.
    out += std::string(r.GetDisplayName().View()) + "|" + std::string(r.GetAddress().View()) + "|" +
           std::string(r.GetGroup().View()) + (r.IsEmptyGroup() ? "(empty)" : "") + "|" +
           (r.GetRecipientDelimiter() ? std::string(1, r.GetRecipientDelimiter()) : "") + "|" +
           std::string(r.GetParameters().View());
  }
  return out;
}

std::vector<CRecipient> Parse(std::string_view value) {
  std::vector<CRecipient> list;
  headerdoc::ParseAddressList(value, list);
  return list;
}

// The expected strings show that a comment serves as the name when no phrase is given, that route
// prefixes are dropped, that group members carry the group name, and that empty entries and empty
// input yield no recipients.
TEST(AddressList, Forms) {
  const std::pair<const char*, const char*> cases[] = {
      {"a@example.com", "|a@example.com|||"},
      {"Jo Doe <jo@example.com>, b@example.com", "Jo Doe|jo@example.com||,|; |b@example.com|||"},
      {"\"Doe, John \\\"JD\\\"\" <jd@x.test>", "Doe, John \"JD\"|jd@x.test|||"},
      {"bbb@ddd.com (John X. Doe)", "John X. Doe|bbb@ddd.com|||"},
      {"a@b.test (one) (two)", "one two|a@b.test|||"},
      {"Pete(A nice \\) chap) <pete(his account)@silly.test(his host)>", "Pete|pete@silly.test|||"},
      {"John Q. Public <jqp@x.test>", "John Q. Public|jqp@x.test|||"},
      {"Mary <@node.test,@other.test:mary@example.net>", "Mary|mary@example.net|||"},
      {"jdoe@test  . example", "|jdoe@test.example|||"},
      {"\"odd local\"@x.test", "|\"odd local\"@x.test|||"},
      {"a@[192.0.2.1]", "|a@[192.0.2.1]|||"},
      {"MAILER DAEMON <>", "MAILER DAEMON||||"},
      {"=?utf-8?q?J=C3=B6rg?= <j@x.test>", "=?utf-8?q?J=C3=B6rg?=|j@x.test|||"},
      {"A Group:Ed <c@a.test>,joe@where.test;, after@x.test",
       "Ed|c@a.test|A Group|,|; |joe@where.test|A Group|,|; |after@x.test|||"},
      {"undisclosed-recipients:;", "||undisclosed-recipients(empty)||"},
      {"(Empty list)(start)Hidden recipients  :(nobody(that I know))  ;", "||Hidden recipients(empty)||"},
      {"<a@x.test>; <b@x.test>", "|a@x.test||;|; |b@x.test|||"},
      {"a@x.test, , b@x.test,", "|a@x.test||,|; |b@x.test||,|"},
      {"<a@x.test> NOTIFY=SUCCESS,FAILURE ORCPT=rfc822;a@x.test; <b@x.test>",
       "|a@x.test||;|NOTIFY=SUCCESS,FAILURE ORCPT=rfc822;a@x.test; |b@x.test|||"},
      {"Folded\r\n Name <f@x.test>", "Folded Name|f@x.test|||"},
      {"\"unterminated <u@x.test>", "|\"unterminated <u@x.test>|||"},  // kept as written
      {"<unclosed@x.test", "|unclosed@x.test|||"},
      {"", ""},
  };
  // The value is streamed after the expectation so that a failure names its case.
  for (const auto& [value, expected] : cases) EXPECT_EQ(Describe(Parse(value)), expected) << value;
}

// What is written reads back as the same recipients; no two addresses ever run together.
TEST(AddressList, WrittenListsReadBack) {
  const char* values[] = {
      "Jo Doe <jo@example.com>, b@example.com",
      "\"Doe, John \\\"JD\\\"\" <jd@x.test>",
      "A Group:Ed <c@a.test>,joe@where.test;, after@x.test",
      "undisclosed-recipients:;, x@y.test",
      "<a@x.test>; <b@x.test> NOTIFY=NEVER; <c@x.test>",
      "=?utf-8?q?J=C3=B6rg?= <j@x.test>",
  };
  // The round trip compares Describe forms, not bytes, since the written text may differ from the
  // input.
  for (const char* value : values) {
    std::vector<CRecipient> list = Parse(value);
    std::string written = headerdoc::FormatAddressList(list);
    EXPECT_EQ(Describe(Parse(written)), Describe(list)) << value << " -> " << written;
  }
  // Recipients made from an address alone are written in angle form, with any name before the
  // brackets.
  std::vector<CRecipient> loose = {CRecipient("a@x.test"), CRecipient("b@x.test"), CRecipient("c@x.test", "C")};
  EXPECT_EQ(headerdoc::FormatAddressList(loose), "<a@x.test>, <b@x.test>, C <c@x.test>");
  // Format takes the first nonzero delimiter, the ';' of the parsed envelope list here, and writes
  // it before the pushed recipient, which has none.
  amAddressParserData envelope;
  envelope.Parse("<a@x.test>; <b@x.test>");
  envelope.GetRecipients().push_back(CRecipient("c@x.test"));
  EXPECT_EQ(std::string(envelope.Format().View()), "<a@x.test>; <b@x.test>; <c@x.test>");
}

// Phrases containing ',' or '.', a leading blank or quotes are quoted, with inner quotes escaped
// by a backslash; plain words and encoded words stay as written.
TEST(AddressList, Phrases) {
  const std::pair<const char*, const char*> cases[] = {
      {"Plain Name", "Plain Name"},
      {"Doe, John", "\"Doe, John\""},
      {"John Q. Public", "\"John Q. Public\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"=?utf-8?B?SsO2cmc=?=", "=?utf-8?B?SsO2cmc=?="},
      {" padded", "\" padded\""},
  };
  for (const auto& [name, written] : cases) EXPECT_EQ(headerdoc::FormatPhrase(name), written) << name;
}

TEST(Recipient, FormatAndDecodedNames) {
  CRecipient bare("a@x.test");
  // Without angle form, a bare address is written with no brackets.
  bare.SetAngleForm(false);
  EXPECT_EQ(std::string(bare.Format().View()), "a@x.test");
  CRecipient named("a@x.test", "Doe, J");
  named.SetParameters("NOTIFY=NEVER");
  // A name with a comma is quoted, and the parameters follow the address after one blank.
  EXPECT_EQ(std::string(named.Format().View()), "\"Doe, J\" <a@x.test> NOTIFY=NEVER");

  CRecipient wide("g@x.test");
  wide.SetDecodedName(L"Grüße, Jörg");
  EXPECT_EQ(std::wstring(wide.GetDecodedName().View()), L"Grüße, Jörg");
  EXPECT_EQ(wide.GetDisplayName().View().substr(0, 10), "=?utf-8?B?");
  // Writing the recipient and parsing it back decodes that word to the same wide name.
  std::vector<CRecipient> back = Parse(std::string(wide.Format().View()));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(std::wstring(back[0].GetDecodedName().View()), L"Grüße, Jörg");
  // An ASCII decoded name is stored in the display name as it is.
  wide.SetDecodedName(L"Plain");
  EXPECT_EQ(std::string(wide.GetDisplayName().View()), "Plain");
  CRecipient raw("r@x.test", "Ren\xc3\xa9");  // raw 8-bit names: UTF-8 where valid, else Windows-1252
  EXPECT_EQ(std::wstring(raw.GetDecodedName().View()), L"René");
  // A lone "\xe9" is not valid UTF-8, so it is read as Windows-1252 and gives the same name.
  raw.SetDisplayName("Ren\xe9");
  EXPECT_EQ(std::wstring(raw.GetDecodedName().View()), L"René");
}

}  // namespace
