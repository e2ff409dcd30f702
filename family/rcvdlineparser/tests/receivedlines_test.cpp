// The sending host's address of real-world Received field forms, and the collection of those
// addresses from header blocks that arrive in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/rcvdlineparser/CRLIPAddressParserFactory.h"
#include "family/rcvdlineparser/CRLPData.h"
#include "family/rcvdlineparser/CReceivedLinesParser.h"

namespace {

// One Received field body with the address expected from it; name, returned by the lambda at the
// end of the instantiation, becomes the test's own name.
struct FieldCase {
  const char* name;
  const char* body;     // the field after "Received:"
  const wchar_t* address;  // nullptr: none
};

class ReceivedFieldTest : public ::testing::TestWithParam<FieldCase> {};

// Runs the kind-0 parser on the body alone, the part after the field name and colon that
// CReceivedLinesParser hands over, and compares the whole output list.
TEST_P(ReceivedFieldTest, FindsTheSendingHostsAddress) {
  const FieldCase& c = GetParam();
  std::unique_ptr<CRLIPAddressParser> parser = CRLIPAddressParserFactory::CreateIPAddressParser(0);
  ASSERT_NE(parser, nullptr);
  // The list starts non-empty, so the check also shows that FindAddresses appends behind existing
  // entries, keeps them, and adds at most one text.
  std::vector<std::wstring> found = {L"earlier"};
  parser->FindAddresses(c.body, found);
  std::vector<std::wstring> expected = {L"earlier"};
  if (c.address != nullptr) expected.push_back(c.address);
  EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReceivedFieldTest,
    ::testing::Values(
        FieldCase{"Postfix",
                  " from mail.example.com (mail.example.com [203.0.113.5]) by mx.example.org (Postfix) with ESMTPS "
                  "id 4F1; Tue, 2 Jan 2024 10:00:00 +0000",
                  L"203.0.113.5"},
        FieldCase{"PostfixTlsComment",
                  " from helo.example (rdns.example [203.0.113.5]) (using TLSv1.3 with cipher TLS_AES_256_GCM_SHA384 "
                  "(256/256 bits) key-exchange X25519) (No client certificate requested) by mx.example.org "
                  "(Postfix) with ESMTPS id 4F1 for <u@example.org>; Tue, 2 Jan 2024 10:00:00 +0000",
                  L"203.0.113.5"},
        FieldCase{"PostfixIPv6", " from host (host.example [IPv6:2001:DB8:0:0::25]) by mx.example (Postfix)",
                  L"2001:db8::25"},
        // A client greeting with an address literal: Postfix writes the greeting first.
        FieldCase{"PostfixHeloLiteral", " from [198.51.100.77] (unknown [203.0.113.5]) by mx.example (Postfix)",
                  L"203.0.113.5"},
        FieldCase{"Sendmail",
                  " from client.example (client.example [203.0.113.5] (may be forged)) by mx.example "
                  "(8.15.2/8.15.2) with ESMTP id x12; Tue, 2 Jan 2024 10:00:00 +0000",
                  L"203.0.113.5"},
        FieldCase{"EximNoReverseName",
                  " from [203.0.113.5] (port=53214 helo=[198.51.100.77]) by mx.example with esmtpsa (TLS1.3) "
                  "(Exim 4.96) (envelope-from <a@example.com>) id 1q2w3e; Tue, 2 Jan 2024 10:00:00 +0000",
                  L"203.0.113.5"},
        FieldCase{"EximWithPort", " from rdns.example ([203.0.113.5]:41234 helo=client) by mx.example with esmtp "
                                  "(Exim 4.92.3.1)",
                  L"203.0.113.5"},
        FieldCase{"Qmail", " from unknown (HELO 198.51.100.77) (203.0.113.5) by mx.example with SMTP; 1 Jan 2020",
                  L"203.0.113.5"},
        FieldCase{"QmailLocal", " (qmail 12345 invoked from network); 1 Jan 2020 00:00:00 -0000", nullptr},
        FieldCase{"SubmitComment", " (from user@localhost) by host.example (8.14.4/8.14.4/Submit) id x; date",
                  nullptr},
        FieldCase{"Exchange",
                  " from EX01.contoso.com (10.1.2.3) by EX02.contoso.com (10.1.2.4) with Microsoft SMTP Server "
                  "(version=TLS1_2, cipher=TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384) id 15.1.2.3 via Frontend "
                  "Transport; Tue, 2 Jan 2024 10:00:00 +0000",
                  L"10.1.2.3"},
        FieldCase{"MicrosoftIPv6",
                  " from DM6PR11MB.namprd11.prod.outlook.com (2603:10b6:5:1d1::26) by BN9PR.outlook.office365.com "
                  "(2603:10b6:408:13c::16) with Microsoft SMTP Server",
                  L"2603:10b6:5:1d1::26"},
        FieldCase{"ByOnly", " by 2002:a05:6a10:1234:b0:4b0:abcd:ef01 with SMTP id x; Tue, 2 Jan 2024", nullptr},
        FieldCase{"BareAddress", " from 203.0.113.5 by mx.example with SMTP", L"203.0.113.5"},
        FieldCase{"Mapped", " from host ([::ffff:203.0.113.5]) by mx.example", L"203.0.113.5"},
        FieldCase{"AddressInHostName",
                  " from 203.0.113.5.dynamic.isp.example (203.0.113.5.dynamic.isp.example [198.51.100.7]) by mx",
                  L"198.51.100.7"},
        FieldCase{"DashedHostName", " from 203-0-113-5.isp.example by mx.example", nullptr},
        FieldCase{"YahooEhlo", " from 203.0.113.5 (EHLO mail.example) (203.0.113.5) by mta.example with SMTP",
                  L"203.0.113.5"},
        FieldCase{"PortInParentheses", " from host (203.0.113.5:2525) by mx.example", L"203.0.113.5"},
        FieldCase{"UpperCase", " FROM host ([203.0.113.5]) BY mx.example", L"203.0.113.5"},
        // What the client wrote about itself never becomes its address.
        FieldCase{"GreetingWithBy", " from x by (rdns.example [203.0.113.5]) by mx.example (Postfix)",
                  L"203.0.113.5"},
        FieldCase{"GreetingWithAddress", " from rdns.example ([203.0.113.5] helo=fake (x [8.8.8.8])) by mx.example",
                  L"203.0.113.5"},
        FieldCase{"OnlyAGreeting", " from host (HELO 8.8.8.8) by mx.example", nullptr},
        FieldCase{"GroupTooBig", " from host ([300.1.2.3]) by mx.example", nullptr},
        FieldCase{"LeadingZero", " from host ([010.1.2.3]) by mx.example", nullptr},
        FieldCase{"ThreeGroups", " from host ([1.2.3]) by mx.example", nullptr},
        FieldCase{"BadIPv6", " from host ([IPv6:2001:db8::1::2]) by mx.example", nullptr}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// Kind 0 is the only kind that yields a parser; 1 and -1 probe both sides of it.
TEST(IPAddressParserFactory, MakesOnlyKindZero) {
  EXPECT_NE(CRLIPAddressParserFactory::CreateIPAddressParser(0), nullptr);
  EXPECT_EQ(CRLIPAddressParserFactory::CreateIPAddressParser(1), nullptr);
  EXPECT_EQ(CRLIPAddressParserFactory::CreateIPAddressParser(-1), nullptr);
}

// Holds one CRLPData with the kind-0 parser for the whole test, so successive Give calls
// accumulate blocks as for one message until Reset.
class ReceivedLinesTest : public ::testing::Test {
 protected:
  ReceivedLinesTest() : m_data(CRLIPAddressParserFactory::CreateIPAddressParser(0)) {}

  // Feeds one block, then reparses all that is kept; Parse rebuilds the address list from scratch
  // on each call, so the result covers every block given so far.
  CReceivedLinesParser::ParseResult Give(const std::string& block) {
    m_data.Init(block.data(), block.size());
    return m_parser.Parse(&m_data);
  }

  CRLPData m_data;
  CReceivedLinesParser m_parser;
};

// A whole header given in one block, the verdict Parse must return for it, and every address it
// must report, in header order.
struct BlockCase {
  const char* name;
  std::string header;
  CReceivedLinesParser::ParseResult result;
  std::vector<std::wstring> addresses;
};

class ReceivedBlockTest : public ReceivedLinesTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ReceivedBlockTest, CollectsInHeaderOrder) {
  const BlockCase& c = GetParam();
  EXPECT_EQ(Give(c.header), c.result);
  EXPECT_EQ(m_data.GetIPAddresses(), c.addresses);
  EXPECT_EQ(m_data.GetCount(), c.addresses.size());
}

// In FoldedAndInterleaved the Subject value contains "Received:" but its name is Subject, and the
// Received after the empty line is body, so neither counts. In NameForms "received :" passes
// because blanks may precede the colon, while X-Received and ReceivedX differ from "received". In
// CarriageReturnsAloneEndTheHeader "\r\r\n" trims to an empty line. In NoHeaderAtAll "Hello," is
// followed by a space and then "t", not a colon, so the first line ends the header at once.
// HeaderNotEnded and Empty lack an empty line and stay incomplete.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ReceivedBlockTest,
    ::testing::Values(
        BlockCase{"FoldedAndInterleaved",
                  "Return-Path: <a@example.com>\r\n"
                  "Received: from relay.example.org (relay.example.org [198.51.100.7])\r\n"
                  "\tby mx.example.net (Postfix) with ESMTP id 1;\r\n"
                  "\tTue, 2 Jan 2024 10:00:02 +0000\r\n"
                  "DKIM-Signature: v=1; a=rsa-sha256; d=example.org; s=s1; b=abc\r\n"
                  "Received: from client.example\r\n"
                  " (client.example [IPv6:2001:db8::5])\r\n"
                  " by relay.example.org with ESMTPSA; Tue, 2 Jan 2024 10:00:01 +0000\r\n"
                  "Received: from [192.168.1.20] (unknown [203.0.113.5]) by client.example; date\r\n"
                  "Subject: Received: from fake ([6.6.6.6]) by nowhere\r\n"
                  "\r\n"
                  "Received: from body ([7.7.7.7]) by nowhere\r\n",
                  CReceivedLinesParser::PARSE_COMPLETE,
                  {L"198.51.100.7", L"2001:db8::5", L"203.0.113.5"}},
        BlockCase{"NameForms",
                  "RECEIVED: from a ([192.0.2.1]) by b\n"
                  "received : from a ([192.0.2.2]) by b\n"
                  "X-Received: from a ([192.0.2.3]) by b\n"
                  "ReceivedX: from a ([192.0.2.4]) by b\n"
                  "\n",
                  CReceivedLinesParser::PARSE_COMPLETE,
                  {L"192.0.2.1", L"192.0.2.2"}},
        BlockCase{"CarriageReturnsAloneEndTheHeader",
                  "Received: from a ([192.0.2.1]) by b\r\n\r\r\nReceived: from c ([192.0.2.9]) by d\r\n",
                  CReceivedLinesParser::PARSE_COMPLETE,
                  {L"192.0.2.1"}},
        BlockCase{"NoHeaderAtAll", "Hello, this is the body\r\nReceived: from a ([192.0.2.1]) by b\r\n",
                  CReceivedLinesParser::PARSE_COMPLETE, {}},
        BlockCase{"HeaderNotEnded", "Received: from a ([192.0.2.1]) by b\r\nSubject: hi\r\n",
                  CReceivedLinesParser::PARSE_INCOMPLETE,
                  {L"192.0.2.1"}},
        BlockCase{"Empty", "", CReceivedLinesParser::PARSE_INCOMPLETE, {}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

// Spreads one header over several blocks: only lines ending in LF are parsed, and a field's
// continuation may arrive in a later block.
TEST_F(ReceivedLinesTest, BlocksAccumulateAndCutLinesWait) {
  // The first block ends inside an address: nothing half-read may be reported.
  EXPECT_EQ(Give("Received: from a (a [198.51.100.7]) by b; date\r\nReceived: from c (c [203.0.1"),
            CReceivedLinesParser::PARSE_INCOMPLETE);
  // The second field has no LF yet, so Parse stops before it and the partial "203.0.1" is never
  // scanned.
  EXPECT_EQ(m_data.GetIPAddresses(), (std::vector<std::wstring>{L"198.51.100.7"}));

  // The next block completes the line; a continuation in a later block still belongs to its field.
  EXPECT_EQ(Give("13.5]) by d; date\r\nReceived: from e\r\n"), CReceivedLinesParser::PARSE_INCOMPLETE);
  EXPECT_EQ(m_data.GetIPAddresses(), (std::vector<std::wstring>{L"198.51.100.7", L"203.0.113.5"}));
  EXPECT_EQ(Give("\t(e [192.0.2.44]) by f; date\r\n\r\nbody text\r\n"), CReceivedLinesParser::PARSE_COMPLETE);
  EXPECT_EQ(m_data.GetIPAddresses(), (std::vector<std::wstring>{L"198.51.100.7", L"203.0.113.5", L"192.0.2.44"}));
  EXPECT_TRUE(m_data.IsHeaderComplete());

  // Once the header has ended, later blocks of the body are neither kept nor parsed.
  const std::string header = m_data.GetHeaderText();
  EXPECT_EQ(header.find("body text"), std::string::npos);
  // Init ignores blocks once the header is complete, so this field is neither kept nor counted,
  // and Parse repeats the same verdict from the kept header.
  EXPECT_EQ(Give("Received: from g ([192.0.2.99]) by h\r\n"), CReceivedLinesParser::PARSE_COMPLETE);
  EXPECT_EQ(m_data.GetHeaderText(), header);
  EXPECT_EQ(m_data.GetCount(), 3u);

  // A new transaction starts from nothing.
  m_data.Reset();
  // Reset clears the addresses and both flags, so the next Give starts a new message.
  EXPECT_EQ(m_data.GetCount(), 0u);
  EXPECT_EQ(Give("Received: from i ([192.0.2.100]) by j\r\n\r\n"), CReceivedLinesParser::PARSE_COMPLETE);
  EXPECT_EQ(m_data.GetIPAddresses(), (std::vector<std::wstring>{L"192.0.2.100"}));
}

// Each filler line is 10 + 100 + 2 = 112 bytes and the loop stops at 586 lines, 65,632 bytes a
// block; after the 43-byte field, 15 blocks make 984,523 bytes and the 16th would reach 1,050,155,
// so it is cut at 1,048,576 and sets m_bTruncated, which makes Parse report complete although no
// empty line came.
TEST_F(ReceivedLinesTest, AnEndlessHeaderIsCutOff) {
  const std::string field = "Received: from a ([192.0.2.1]) by b; date\r\n";
  std::string block;
  while (block.size() < 64 * 1024) block += "X-Filler: " + std::string(100, 'x') + "\r\n";
  EXPECT_EQ(Give(field), CReceivedLinesParser::PARSE_INCOMPLETE);
  CReceivedLinesParser::ParseResult result = CReceivedLinesParser::PARSE_INCOMPLETE;
  for (int i = 0; i < 20 && result == CReceivedLinesParser::PARSE_INCOMPLETE; ++i) result = Give(block);
  EXPECT_EQ(result, CReceivedLinesParser::PARSE_COMPLETE);
  // No empty line was seen, so Parse never shrank the text and it stays at the cap.
  EXPECT_EQ(m_data.GetHeaderText().size(), CRLPData::kMaxHeaderBytes);
  // The filler fields are not Received fields, so the first field's address is the only one.
  EXPECT_EQ(m_data.GetIPAddresses(), (std::vector<std::wstring>{L"192.0.2.1"}));
}

// With a null parser, finishField skips the address step, but Parse still finds the empty line and
// completes.
TEST(ReceivedLinesWithoutParser, CompletesWithoutAddresses) {
  CRLPData data(nullptr);
  const std::string header = "Received: from a ([192.0.2.1]) by b\r\n\r\n";
  data.Init(header.data(), header.size());
  EXPECT_EQ(CReceivedLinesParser().Parse(data), CReceivedLinesParser::PARSE_COMPLETE);
  EXPECT_EQ(data.GetCount(), 0u);
}

}  // namespace
