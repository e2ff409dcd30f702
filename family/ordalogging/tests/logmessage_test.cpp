// Records: message-table formatting with inserts, the structured receive-service forms, and the escaping
// and file naming that keep one record on one line inside the log folder.
#include <gtest/gtest.h>

#include <memory>

#include "family/ordalogging/CLogMessage.h"
#include "family/ordalogging/LogCategories.h"
#include "family/ordalogging/LogLineFormat.h"
#include "family/ordalogging/tests/LogFixture.h"

namespace {

class LogMessageTest : public LogFixture {};

TEST_F(LogMessageTest, FormatsTheEntryWithItsInsertsAndSeverity) {
  // Each table line is a hex id, a space and the text; the doubled backslashes put a literal \r\n
  // into the file, which GetText below returns as CR LF. The !d! and !S! inserts take an int and a
  // narrow string.
  HMODULE module = LoadMessages(
      "0x40000060 R[%1!d!] HELO: %2\\r\\n\n"
      "0x80000005 Connection rejected - Deny Connection for %1 [%2] (Sender in Deny connection list)\\r\\n\n"
      "0xC0000097 R[%1!d!] RECEIVE: Bad Sequence of commands - [%2] -> [%3!S!]\n"
      "0x00050095 R[%1!d!] Message %2 SIZE = %3!d! bytes\n");
  // The expected fields are the severity from the top two bits of the id (0x4 INFO, 0x8 WARNING,
  // 0xC ERROR, 0x0 SUCCESS), the third constructor argument, the id as eight hex digits, and the
  // formatted text without its trailing CR LF.
  struct Case {
    std::unique_ptr<CLogMessage> message;
    std::string fields;
  } cases[] = {
      {std::make_unique<CLogMessage>(0x17, module, 3, 0x40000060u, 42, L"mail.example.org"),
       "INFO\t3\t0x40000060\tR[42] HELO: mail.example.org"},
      {std::make_unique<CLogMessage>(12, module, 2, 0x80000005u, L"host", L"192.0.2.7"),
       "WARNING\t2\t0x80000005\tConnection rejected - Deny Connection for host [192.0.2.7] (Sender in Deny "
       "connection list)"},
      {std::make_unique<CLogMessage>(0x27, module, 3, 0xC0000097u, -1, L"MAIL", "DATA"),
       "ERROR\t3\t0xC0000097\tR[-1] RECEIVE: Bad Sequence of commands - [MAIL] -> [DATA]"},
      {std::make_unique<CLogMessage>(0x10, module, 2, 0x00050095u, 7, L"a.tmp", 1234),
       "SUCCESS\t2\t0x00050095\tR[7] Message a.tmp SIZE = 1234 bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.message->FormatFields(), c.fields);
    EXPECT_EQ(c.message->GetModule(), module);
  }
  EXPECT_EQ(cases[0].message->GetCategory(), 0x17u);
  // GetText keeps the table's trailing CR LF; only FormatFields drops it.
  EXPECT_EQ(cases[0].message->GetText(), L"R[42] HELO: mail.example.org\r\n");
}

TEST_F(LogMessageTest, InsertsFromPeersCannotBreakTheLine) {
  HMODULE module = LoadMessages("0x40000061 R[%1!d!] EHLO: %2\\r\\n\n");
  // The insert carries CR LF, tabs, a backslash and a 0x01 byte laid out like a second record;
  // each is escaped, so the record stays one line with its own fields.
  CLogMessage message(0x17, module, 3, 0x40000061u, 5, L"evil\r\n2026-01-01 00:00:00\tINFO\tforged\\\x01");
  EXPECT_EQ(message.FormatFields(),
            "INFO\t3\t0x40000061\tR[5] EHLO: evil\\r\\n2026-01-01 00:00:00\\tINFO\\tforged\\\\\\x01");
}

TEST_F(LogMessageTest, AMissingEntryStillSaysWhichItWas) {
  HMODULE module = LoadMessages("0x40000001 present\n");
  // Two ways to have no text: an id absent from the table, and a null module; both still produce
  // fields.
  CLogMessage missing(1, module, 2, 0x40000999u, 1);
  CLogMessage noModule(1, nullptr, 2, 0x40000001u);
  for (const CLogMessage* message : {&missing, &noModule}) {
    const std::string fields = message->FormatFields();
    EXPECT_NE(fields.find("is not in the message table"), std::string::npos) << fields;
  }
  // The missing id itself is written, as 0x and eight hex digits.
  EXPECT_NE(missing.FormatFields().find("0x40000999"), std::string::npos);
}

TEST_F(LogMessageTest, ArgumentListFormIsTheSameAsTheVariadicOne) {
  HMODULE module = LoadMessages("0x40000062 R[%1!d!] MAIL FROM: %2\n");
  struct Maker {
    // The variadic helper is what yields a real va_list; CreateV has to take the inserts from args
    // before va_end runs after it returns.
    static CLogMessage* Make(HMODULE module, ...) {
      va_list args;
      va_start(args, module);
      CLogMessage* message = CLogMessage::CreateV(0x17, module, 3, 0x40000062u, args);
      va_end(args);
      return message;
    }
  };
  std::unique_ptr<CLogMessage> viaList(Maker::Make(module, 9, L"<a@b.example>"));
  CLogMessage direct(0x17, module, 3, 0x40000062u, 9, L"<a@b.example>");
  EXPECT_EQ(viaList->FormatFields(), direct.FormatFields());
  EXPECT_EQ(viaList->FormatFields(), "INFO\t3\t0x40000062\tR[9] MAIL FROM: <a@b.example>");
}

TEST(LogRecordForms, DeniedConnectionFields) {
  CLogMessage::denied_connection record(L"203.0.113.9", 4, TRUE,
                                        L"421 mx has refused your connection\r\n\tsecond", 1);
  EXPECT_EQ(record.GetCategory(), CLogMessage::kDeniedConnectionCategory);
  // Traced: the IP, the 4, TRUE as 1, the last argument 1, then the text with its CR LF and tab
  // escaped.
  EXPECT_EQ(record.FormatFields(), "DENIED\t203.0.113.9\t4\t1\t1\t421 mx has refused your connection\\r\\n\\tsecond");
  CLogMessage::denied_connection accepted(L"198.51.100.1", 0, FALSE, L"", 1);
  // FALSE gives 0, and the empty text still leaves its tab, so the field count stays the same.
  EXPECT_EQ(accepted.FormatFields(), "DENIED\t198.51.100.1\t0\t0\t1\t");
}

TEST(LogRecordForms, ReceiveLogEntryFields) {
  CLogMessage::receive_log_entry record;
  record.m_messageId = L"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
  record.m_sender = CLogMessage::address_entry(L"alice@example.org");
  record.m_recipients = CLogMessage::address_list(L"bob@example.net; carol@example.com ;; dave@x.test");
  // SetStatus gives every address in the list the same status and time; the status is written as
  // 0x and eight hex digits.
  record.m_recipients.SetStatus(0x20001, L"Friday, 01 May 2026, 12:00:00");
  record.m_peerName = L"mail.example.org";
  record.m_peerIP = L"192.0.2.1";
  record.m_size = 5000;
  record.m_timeText = L"Friday, 01 May 2026, 12:00:00";
  record.m_tls = TRUE;
  EXPECT_EQ(record.GetCategory(), CLogMessage::kReceiveLogCategory);
  // Field order: id, sender, peer name, peer IP, size, a 0 for an unset field, time text, TLS
  // flag, the recipient count 3, then address, status and time for each recipient; the doubled
  // ";;" yields no empty recipient.
  EXPECT_EQ(record.FormatFields(),
            "RECEIVED\t{6B29FC40-CA47-1067-B31D-00DD010662DA}\talice@example.org\tmail.example.org\t192.0.2.1\t"
            "5000\t0\tFriday, 01 May 2026, 12:00:00\t1\t3\t"
            "bob@example.net\t0x00020001\tFriday, 01 May 2026, 12:00:00\t"
            "carol@example.com\t0x00020001\tFriday, 01 May 2026, 12:00:00\t"
            "dave@x.test\t0x00020001\tFriday, 01 May 2026, 12:00:00");
}

// The stored log masks and the console's log levels select records by these bits: a name may move, its value not.
TEST(LogRecordForms, CategoriesAndSeveritiesKeepTheirValues) {
  // Several values share bits, e.g. kCommand 0x17 and kMessage 0x10 both hold 0x10, so a mask with
  // that bit takes both.
  const struct {
    UINT named;
    UINT value;
  } cases[] = {
      {LogCategory::kIdle, 0x4},
      {LogCategory::kRefusal, 0xC},
      {LogCategory::kService, 0xF},
      {LogCategory::kMessage, 0x10},
      {LogCategory::kCommand, 0x17},
      {LogCategory::kReply, 0x22},
      {LogCategory::kSessionWarning, 0x24},
      {LogCategory::kCommandError, 0x27},
      {LogCategory::kMessageDetail, 0x40},
      {LogCategory::kProtectedDomain, 0x47},
      {LogCategory::kSyntaxError, 0x127},
      {LogCategory::kHelp, 0x207},
      {LogCategory::kMimeLetterError, 0x200007},
      {LogCategory::kMimeLetterInfo, 0x800007},
      {LogCategory::kDeniedConnection, 0x04000000},
      {LogCategory::kReceiveLog, 0x10000000},
      {LogSeverity::kNormal, 2},
      {LogSeverity::kDetail, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(c.named, c.value) << std::hex << c.value;
}

TEST(LogRecordForms, AddressListSplitting) {
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> addresses;
  } cases[] = {
      {L"", {}},
      {L"  ;  ", {}},
      {L"one@a.test", {L"one@a.test"}},
      {L"one@a.test; two@b.test", {L"one@a.test", L"two@b.test"}},
      {L" one@a.test ,two@b.test;", {L"one@a.test", L"two@b.test"}},
  };
  // The cases show splitting at both ';' and ',', trimming spaces and dropping empty pieces, so
  // blank or separator-only text gives no address.
  for (const Case& c : cases) {
    CLogMessage::address_list list{CString(c.text)};
    // ASSERT on the count keeps the inner loop from indexing past c.addresses; the text is
    // narrowed only for the failure message.
    ASSERT_EQ(list.GetCount(), c.addresses.size()) << "for \"" << CStringA(c.text).GetString() << "\"";
    for (size_t i = 0; i < list.GetCount(); ++i) {
      EXPECT_EQ(std::wstring(list.GetAt(i).m_address.GetString()), c.addresses[i]);
      EXPECT_EQ(list.GetAt(i).m_status, 0u);
    }
  }
}

TEST(LogLineFormat, EscapeField) {
  struct Case {
    std::wstring text;
    std::string escaped;
  } cases[] = {
      {L"plain text", "plain text"},
      {L"a\tb", "a\\tb"},
      {L"line\r\nnext", "line\\r\\nnext"},
      {L"back\\slash", "back\\\\slash"},
      {std::wstring(L"nul") + L'\0' + L"x\x1b\x7f", "nul\\x00x\\x1B\\x7F"},
      {L"caf\u00e9 \u65e5\u672c", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac"},
  };
  // The NUL case is built by concatenation because a literal would end at L'\0'. Tab, CR, LF and
  // backslash become two-character escapes, other control bytes including NUL and DEL become \x
  // with two uppercase hex digits, and the rest is written as UTF-8.
  for (const Case& c : cases) EXPECT_EQ(ordalog::EscapeField(c.text), c.escaped);
  // EscapeMessageText first drops trailing CR, LF and spaces, then escapes what remains, so inner
  // line breaks still show as \r\n.
  EXPECT_EQ(ordalog::EscapeMessageText(L"Receive service paused\r\n"), "Receive service paused");
  EXPECT_EQ(ordalog::EscapeMessageText(L"two\r\nlines \r\n\r\n"), "two\\r\\nlines");
}

TEST(LogLineFormat, LogNamesStayInsideTheLogFolder) {
  struct Case {
    const wchar_t* name;
    const char* base;
  } cases[] = {
      {L"ReceiveLog", "ReceiveLog"},
      {L"C:\\Program Files\\Corvane\\Logs\\ReceiveLog.log", "ReceiveLog"},
      {L"smtp.TXT", "smtp"},
      {L"../../etc/passwd", "passwd"},
      {L"..", ""},
      {L".hidden", "hidden"},
      {L"my log:1", "my_log_1"},
      {L"dir/", ""},
      {L"", ""},
  };
  // LogFileBase keeps only what follows the last '/' or '\\', drops the extension and leading
  // dots, and turns space and ':' into '_', so "../../etc/passwd" gives "passwd" while ".." and
  // "dir/" give an empty base.
  for (const Case& c : cases) {
    EXPECT_EQ(ordalog::LogFileBase(c.name), c.base) << CStringA(c.name).GetString();
  }
  // The date comes in as a YYYYMMDD integer and is joined as folder/base-date.log.
  EXPECT_EQ(ordalog::DailyLogPath("/var/log", "ReceiveLog", 20260501), "/var/log/ReceiveLog-20260501.log");
}

}  // namespace
