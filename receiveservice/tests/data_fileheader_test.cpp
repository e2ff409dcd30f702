// The bytes in front of every received message: envelope lines, Return-Path and Received line, with the
// date text's real zone offset (half-hour and +13/+14 zones), the message id and the TLS text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "receiveservice/smtp/SMTPFileHeader.h"

namespace {

// Every test starts from these fields. Because the date text is given here rather than read from a
// clock, the whole header can be compared byte for byte.
SMTPFileHeaderFields PlainFields() {
  SMTPFileHeaderFields f;
  f.sender = "<s@example.org>";
  f.connectIP = "127.0.0.2";
  f.recipients = "<a@example.com>; <b@example.com>";
  f.messageId = "01234567-89AB-CDEF-0001-0203A4B5C6D7";
  f.trueSource = "127.0.0.2";
  f.peerName = "Unknown";
  f.peerIP = "127.0.0.2";
  f.serverName = "mx.example.com";
  f.date = "Tue, 14 Nov 2023 22:13:20 +0000";
  return f;
}

// The envelope lines BuildSMTPFileHeader is expected to write for PlainFields, in this order, each
// ending in CR LF. PlainFields sets nothing for the status line, yet the line reads 1.
const char kEnvelope[] =
    "From <s@example.org> Tue, 14 Nov 2023 22:13:20 +0000\r\n"
    "X-Connect-IP: 127.0.0.2\r\n"
    "X-Envelope-To: <a@example.com>; <b@example.com>\r\n"
    "X-KYR-MessageID: 01234567-89AB-CDEF-0001-0203A4B5C6D7\r\n"
    "X-KYR-TRUESOURCEIP: 127.0.0.2\r\n"
    "X-KYR-MessageStatus: 1\r\n";

// The TLS text goes between the server text and the separator. Without 8-bit MIME the separator is
// " ; ". With it, the registry text is put in parentheses just before ";", with no space between
// them. The date and CR LF then close the line.
TEST(SMTPFileHeaderTest, ReceivedLineForms) {
  const std::string returnPath = "Return-Path: <s@example.org>\r\n";
  const std::string tls = "with ESMTP (using SSL/TLS with cipher AES (256 bits) verified FAIL)";
  struct Form {
    bool eightBit;
    bool withTls;
    std::string received;
  } forms[] = {
      {false, false, "Received: from Unknown [127.0.0.2] by mx.example.com - Corvane QEL ; "},
      {false, true, "Received: from Unknown [127.0.0.2] by mx.example.com - Corvane QEL " + tls + " ; "},
      {true, false, "Received: from Unknown [127.0.0.2] by mx.example.com - Corvane QEL (reg); "},
      {true, true, "Received: from Unknown [127.0.0.2] by mx.example.com - Corvane QEL " + tls + " (reg); "},
  };
  for (const Form& form : forms) {
    SMTPFileHeaderFields f = PlainFields();
    f.eightBitMime = form.eightBit;
    // The registry text is set in all four forms, so only eightBitMime decides whether "(reg)"
    // shows up.
    f.registryText = "reg";
    if (form.withTls) f.tlsText = tls;
    EXPECT_EQ(BuildSMTPFileHeader(f),
              kEnvelope + returnPath + form.received + "Tue, 14 Nov 2023 22:13:20 +0000\r\n")
        << "8bit " << form.eightBit << " tls " << form.withTls;
  }
}

// Extra lines go after the status line and before Return-Path. They keep their vector order, and
// each gets its own CR LF.
TEST(SMTPFileHeaderTest, ExtraLinesFollowTheStatusInOrder) {
  SMTPFileHeaderFields f = PlainFields();
  f.extraLines = {"Received-SPF: pass", "X-Auth: 1"};
  const std::string header = BuildSMTPFileHeader(f);
  EXPECT_NE(header.find("X-KYR-MessageStatus: 1\r\nReceived-SPF: pass\r\nX-Auth: 1\r\nReturn-Path: <s@example.org>\r\n"),
            std::string::npos)
      << header;
}

// Offsets are seconds east of UTC, written as a sign, two hour digits and two minute digits. For
// example, 19800 is 5 h 30 min and gives +0530, and 45900 is 12 h 45 min and gives +1245. For
// -1800 the minus sign stays even though the hours are zero.
TEST(SMTPFileHeaderTest, ZoneOffsets) {
  const struct {
    long seconds;
    const char* text;
  } cases[] = {
      {0, " +0000"},          {3600, " +0100"},       {-5 * 3600, " -0500"},   {13 * 3600, " +1300"},
      {14 * 3600, " +1400"},  {-12 * 3600, " -1200"}, {19800, " +0530"},      {-34200, " -0930"},
      {45900, " +1245"},      {-1800, " -0030"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatZoneOffset(c.seconds), c.text) << c.seconds;
}

// The date text takes the zone's real offset (tm_gmtoff) and English names.
TEST(SMTPFileHeaderTest, DateTextInZones) {
  // The value is copied into a string because the pointer returned by getenv may not stay valid
  // once setenv changes TZ.
  const char* saved = std::getenv("TZ");
  const std::string savedTz = saved != nullptr ? saved : "";
  const struct {
    const char* tz;  // POSIX form: the sign is west of UTC
    const char* text;
  } cases[] = {
      {"UTC0", "Tue, 14 Nov 2023 22:13:20 +0000"},
      {"LINT-14", "Wed, 15 Nov 2023 12:13:20 +1400"},
      {"TOT-13", "Wed, 15 Nov 2023 11:13:20 +1300"},
      {"IST-5:30", "Wed, 15 Nov 2023 03:43:20 +0530"},
      {"MART+9:30", "Tue, 14 Nov 2023 12:43:20 -0930"},
      {"EST+5", "Tue, 14 Nov 2023 17:13:20 -0500"},
  };
  // Each case sets TZ and then calls tzset, so the local-time conversion sees the new zone.
  // 1700000000 is Tue 14 Nov 2023 22:13:20 UTC. Under LINT-14 that becomes 14 hours later, Wed
  // 12:13:20 +1400.
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(FormatHeaderDate(1700000000), c.text) << c.tz;
  }
  // TZ is unset again if it was absent before, so later tests run in the process's original zone.
  if (saved != nullptr) {
    setenv("TZ", savedTz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(SMTPFileHeaderTest, MessageIdIsUpperCaseGuid) {
  // Each part is printed in upper-case hex with leading zeros: eight digits, then four, then four.
  // Data4 is split into 2 bytes and then 6 bytes. So 0x0DEF keeps its zero as "0DEF".
  const GUID guid{0x0123ABCDu, 0x89AB, 0x0DEF, {0x00, 0x01, 0x02, 0x03, 0xA4, 0xB5, 0xC6, 0xD7}};
  EXPECT_EQ(FormatMessageId(guid), "0123ABCD-89AB-0DEF-0001-0203A4B5C6D7");
}

// 0x0002 gives SSLv2, 0x0300 gives SSLv3, 0x0301 gives TLSv1 and 0x0302 gives TLSv1.1. 0x0303 and
// 0x0304 fall back to "SSL/TLS". A verify result of 0 gives PASS, while 1 and 20 give FAIL.
TEST(SMTPFileHeaderTest, TlsTexts) {
  const struct {
    int version;
    long verify;
    const char* text;
  } cases[] = {
      {0x0301, 0, "with ESMTP (using TLSv1 with cipher C (128 bits) verified PASS)"},
      {0x0002, 0, "with ESMTP (using SSLv2 with cipher C (128 bits) verified PASS)"},
      {0x0300, 1, "with ESMTP (using SSLv3 with cipher C (128 bits) verified FAIL)"},
      {0x0302, 0, "with ESMTP (using TLSv1.1 with cipher C (128 bits) verified PASS)"},
      {0x0304, 20, "with ESMTP (using SSL/TLS with cipher C (128 bits) verified FAIL)"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTLSText(c.version, "C", 128, c.verify), c.text) << c.version;
  EXPECT_EQ(FormatTLSText(0x0303, std::string(40, 'x'), 1, 0),
            "with ESMTP (using SSL/TLS with cipher " + std::string(31, 'x') + " (1 bits) verified PASS)")
      << "the cipher name is cut at 31 characters";
}

// Only the text before the first space is kept. A path without angle brackets and the empty path
// "<>" come back unchanged.
TEST(SMTPFileHeaderTest, EnvelopePathDropsParameters) {
  const struct {
    const char* value;
    const char* path;
  } cases[] = {
      {"<a@b.com>", "<a@b.com>"},
      {"<a@b.com> SIZE=100 BODY=8BITMIME", "<a@b.com>"},
      {"<> BODY=8BITMIME", "<>"},
      {"<a@b.com> ORCPT=rfc822;x@y.com NOTIFY=SUCCESS", "<a@b.com>"},
      {"a@b.com NOTIFY=x;y", "a@b.com"},
  };
  for (const auto& c : cases) EXPECT_EQ(EnvelopePath(c.value), c.path) << c.value;
}

}  // namespace
