// The message object over a received message file: header reading, envelope fields, the message identifier,
// the content-type boundary, the empty message's date and the property store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "family/propstore/IDataStore.h"
#include "mimeletter/CFileMsg.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/CZmlException.h"
#include "mimeletter/IAttachment.h"
#include "mimeletter/IPropertyDataSource.h"
#include "mimeletter/MimeWriter.h"
#include "platform/com/ComError.h"
#include "platform/afx/CFileException.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

// The envelope block the tests build on: a sender on the From line, two envelope recipients
// separated by ';', and a 36-character X-KYR-MessageID that GetMessageGUID hands back unchanged.
const std::string kEnvelope =
    "From <sender@example.org> Sat, 12 Dec 2026 10:00:00 +0000\r\n"
    "X-Connect-IP: 127.0.0.2\r\n"
    "X-Envelope-To: <one@example.test>; <two@example.test>\r\n"
    "X-KYR-MessageID: 0123ABCD-0000-1111-2222-333344445555\r\n"
    "X-KYR-TRUESOURCEIP: 127.0.0.2\r\n"
    "X-KYR-MessageStatus: 1\r\n"
    "Return-Path: <sender@example.org>\r\n"
    "Received: from client [127.0.0.2] by gateway - Corvane QEL ; Sat, 12 Dec 2026 10:00:00 +0000\r\n";

// Each test gets a fresh temporary folder. The message files are written into it, and the work
// folder is "work" under it.
class MessageTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = m_folder.Path() + "/" + name;
    harness::WriteTextFile(path, bytes);
    return path;
  }
  // Widens the path one byte to one wide character, which keeps an ASCII temporary path as it is;
  // Wide below does the same.
  CStringW Work() const { return CStringW((std::wstring(m_folder.Path().begin(), m_folder.Path().end()) + L"/work").c_str()); }
  static CStringW Wide(const std::string& text) { return CStringW(std::wstring(text.begin(), text.end()).c_str()); }

  harness::TempFolder m_folder{"mimeletter-msg-"};
};

// The header ends with "\r\n\r\n", so the body starts at header.size(). The body "body\r\n" is 6
// bytes, so the file is header.size() + 6 and the message size is 6. The 4-byte header delimiter
// is that blank line.
TEST_F(MessageTest, OpensTheHeaderAndCountsItsBytes) {
  const std::string header = kEnvelope + "Subject: hi\r\nTo: a@b\r\n\r\n";
  const std::string path = Write("m.eml", header + "body\r\n");
  CMimeLetter2 message(Wide(path), Work(), nullptr, 0, 0);
  EXPECT_EQ(message.GetBodyOffset(), header.size());
  EXPECT_EQ(message.GetFileSize(), header.size() + 6);
  EXPECT_EQ(message.GetMessageSize(), 6u);
  EXPECT_EQ(message.GetHeadDelSize(), 4);
  EXPECT_EQ(message.GetMimeLetterType(), 2);
  EXPECT_EQ(std::string(message.GetSubject().GetData()), "hi");
  EXPECT_EQ(CStringW(message.GetSenderAddress().GetData()), CStringW(L"sender@example.org"));
  EXPECT_EQ(std::string(message.GetXIPAddress().GetData()), "127.0.0.2");
  // A header closed by a blank line leaves no BAD_ZML_HEADER key in the store.
  CString bad;
  EXPECT_FALSE(ReadDataStoreString(message.GetDataStore(), L"BAD_ZML_HEADER", bad, L""));
}

// With no blank line the header never ends. The store gets BAD_ZML_HEADER = "Bad_Zml_Header", and
// the delimiter size stays 0.
TEST_F(MessageTest, HeaderWithoutBlankLineIsMarkedBad) {
  const std::string path = Write("m.eml", kEnvelope + "Subject: hi");
  CMimeLetter2 message(Wide(path), Work(), nullptr, 0, 0);
  CString bad;
  EXPECT_TRUE(ReadDataStoreString(message.GetDataStore(), L"BAD_ZML_HEADER", bad, L""));
  EXPECT_EQ(bad, CString(L"Bad_Zml_Header"));
  EXPECT_EQ(message.GetHeadDelSize(), 0);
}

// The 250000-byte header is taken in by the first read. The second header runs 150000 bytes past
// kReadWholeLimit, so it must span more reads. Each filler line is about 85 bytes, and lines are
// appended until the length is reached. The Subject after all of them shows the parse reached the
// end.
TEST_F(MessageTest, HeaderLongerThanOneChunkIsReadWhole) {
  // A message read whole by its first read, and one whose header goes on past what that read brings.
  for (const size_t length : {size_t{250000}, static_cast<size_t>(CFileMsg::kReadWholeLimit) + 150000}) {
    std::string header = kEnvelope;
    for (int i = 0; header.size() < length; ++i) header += "X-Filler-" + std::to_string(i) + ": " + std::string(70, 'f') + "\r\n";
    header += "Subject: far\r\n\r\n";
    const std::string path = Write("m.eml", header + "body");
    CMimeLetter2 message(Wide(path), Work(), nullptr, 0, 0);
    EXPECT_EQ(message.GetBodyOffset(), header.size()) << length;
    // The body "body" has no line end, hence + 4.
    EXPECT_EQ(message.GetFileSize(), header.size() + 4) << length;
    EXPECT_EQ(std::string(message.GetSubject().GetData()), "far") << length;
  }
}

// The constructor opens the file at once, so a missing file throws from construction.
TEST_F(MessageTest, MissingFileThrows) {
  EXPECT_THROW(CMimeLetter2(Wide(m_folder.Path() + "/none.eml"), Work(), nullptr, 0, 0), CFileException);
}

// The second X-Envelope-To line, below the envelope block, is not counted: the two recipients are
// the ones from kEnvelope.
TEST_F(MessageTest, EnvelopeRecipientsComeFromTheEnvelopeOnly) {
  const std::string path = Write("m.eml", kEnvelope + "X-Envelope-To:<x@y>\r\nSubject: s\r\n\r\nbody");
  CMimeLetter2 message(Wide(path), Work(), nullptr, 0, 0);
  ASSERT_EQ(message.NumRecips(), 2);
  CRecipient recip;
  // Indexes start at 0, so 1 is the second recipient and 2 is out of range.
  ASSERT_TRUE(message.GetToRecip(1, recip));
  EXPECT_EQ(std::string(recip.GetAddress().GetData()), "two@example.test");
  EXPECT_FALSE(message.GetToRecip(2, recip));
  EXPECT_FALSE(message.IsTo(CRecipient("x@y")));
  EXPECT_FALSE(message.IsTo(CRecipient("ONE@example.test")));  // exact
  CRecipient upper("ONE@example.test");
  message.RemoveRecipient(upper);  // without regard to case
  EXPECT_EQ(message.NumRecips(), 1);
  CRecipient added("three@example.test");
  message.AddRecipient(added);
  ASSERT_EQ(message.NumRecips(), 2);
  // Recipient 0 carries ';', the separator used on the envelope line.
  EXPECT_EQ(message.GetToRecip(0)->GetRecipientDelimiter(), ';');
}

// Asking for the identifier of a message without one (or with one of another length) leaves the message as it
// was; each call makes a new one.
TEST_F(MessageTest, MessageGuidIsNotStoredWhenMissing) {
  // Three cases: no identifier line, a 35-character one and a 37-character one. None has the
  // required 36 characters.
  for (const char* stored : {"", "X-KYR-MessageID: 0123ABCD-0000-1111-2222-33334444555\r\n",
                             "X-KYR-MessageID: 0123ABCD-0000-1111-2222-3333444455556\r\n"}) {
    SCOPED_TRACE(stored);
    const std::string path = Write("m.eml", "From <s@e.org> x\r\n" + std::string(stored) + "Subject: s\r\n\r\nbody");
    CMimeLetter2 message(Wide(path), Work(), nullptr, 0, 0);
    CBufferEx<char> before;
    // The header is written out before and after the two calls, to show that asking adds no header
    // line.
    message.GetHeaderParser()->Write(before, true, true);
    CStringW first;
    CStringW second;
    message.GetMessageGUID(first);
    message.GetMessageGUID(second);
    EXPECT_EQ(first.GetLength(), 36);
    EXPECT_EQ(second.GetLength(), 36);
    EXPECT_NE(first, second);
    CBufferEx<char> after;
    message.GetHeaderParser()->Write(after, true, true);
    EXPECT_EQ(std::string(after.GetData(), after.GetLength()), std::string(before.GetData(), before.GetLength()));
  }
}

TEST_F(MessageTest, MessageGuidOfTheEnvelopeIsReturned) {
  const std::string path = Write("m.eml", kEnvelope + "Subject: s\r\n\r\nbody");
  CMimeLetter2 message(Wide(path), Work(), nullptr, 0, 0);
  CStringW guid;
  message.GetMessageGUID(guid);
  EXPECT_EQ(guid, CStringW(L"0123ABCD-0000-1111-2222-333344445555"));
}

// SetBoundary drops two leading dashes ("--new" becomes new, "---b" becomes -b) and quotes the
// value. The value is spliced where the old one stood, keeping spaces around '=' and any
// parameters after it. With no boundary parameter it appends ";boundary=" with no space.
TEST_F(MessageTest, SetBoundarySplicesAtTheParsedValue) {
  const struct {
    const char* type;
    const char* boundary;
    const char* result;
  } cases[] = {
      {"multipart/mixed; boundary=\"x\"", "--new", "multipart/mixed; boundary=\"new\""},
      {"multipart/mixed; boundary=x; charset=a", "---b", "multipart/mixed; boundary=\"-b\"; charset=a"},
      {"multipart/mixed; boundary = old", "n", "multipart/mixed; boundary = \"n\""},
      {"multipart/mixed", "n", "multipart/mixed;boundary=\"n\""},
  };
  for (const auto& c : cases) {
    const std::string path = Write("b.eml", kEnvelope + "Content-Type: " + c.type + "\r\n\r\nbody");
    CMimeLetter2 message(Wide(path), Work(), nullptr, 0, 0);
    message.SetBoundary(CBufferEx<char>(c.boundary));
    CContField* field = message.GetContentType();
    EXPECT_EQ(std::string(field->GetData()), c.result) << c.type;
  }
}

// One message is reused, each SetMessageID replacing the last. An ID already in brackets is stored
// as is; "ab<c@d", with a '<' only inside, is wrapped again.
TEST_F(MessageTest, SetMessageIdWrapsInAngleBrackets) {
  const std::string path = Write("m.eml", kEnvelope + "Message-ID: old\r\n\r\nbody");
  CMimeLetter2 message(Wide(path), Work(), nullptr, 0, 0);
  const struct {
    const wchar_t* id;
    const char* stored;
  } cases[] = {{L"abc@d", "<abc@d>"}, {L"<abc@d>", "<abc@d>"}, {L"ab<c@d", "<ab<c@d>"}};
  for (const auto& c : cases) {
    message.SetMessageID(CBufferEx<wchar_t>(c.id));
    EXPECT_EQ(std::string(message.GetMessageID().GetData()), c.stored);
  }
}

// The one-argument constructor makes an empty message dated in the local zone, so TZ is set and
// tzset called before each one. St John's is -0330 or -0230 by season, so only " -0" is checked;
// Kolkata is always +0530.
TEST_F(MessageTest, EmptyMessageDateCarriesTheLocalZone) {
  const struct {
    const char* zone;
    const char* suffix;
  } cases[] = {{"Asia/Kolkata", " +0530"}, {"UTC", " +0000"}, {"America/St_Johns", " -0"}};
  const char* saved = std::getenv("TZ");
  const std::string before = saved != nullptr ? saved : "";
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    CMimeLetter2 message(Work().GetString());
    const std::string date = message.GetDate().GetData();
    EXPECT_NE(date.find(c.suffix), std::string::npos) << c.zone << ": " << date;
  }
  // Auckland is +1200 or +1300 by season; either way a plus and four digits at the end.
  setenv("TZ", "Pacific/Auckland", 1);
  tzset();
  CMimeLetter2 auckland(Work().GetString());
  const std::string date = auckland.GetDate().GetData();
  EXPECT_TRUE(date.ends_with("+1200") || date.ends_with("+1300")) << date;
  // Puts TZ back as it was, or unsets it, so later tests in the process see the original zone.
  if (saved != nullptr) setenv("TZ", before.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// Counts how often the message asks for its data and answers by storing Supplied = "yes"; it
// supplies nothing for parts.
class CountingSource : public IPropertyDataSource {
 public:
  BOOL SupplyMessageData(CMimeLetter2*, IDataStore* store) override {
    ++asked;
    return store->SetData(L"Supplied", L"yes");
  }
  BOOL SupplyPartData(CAttachment*, IDataStore*) override { return FALSE; }
  int asked = 0;
};

// The first read of "Supplied" asks the source, which stores the value. The second read finds it
// stored, so asked stays 1. A key takes one source: the second registration is refused.
TEST_F(MessageTest, DataSourcesSupplyMissingValuesOnce) {
  const std::string path = Write("m.eml", kEnvelope + "\r\nbody");
  CMimeLetter2 message(Wide(path), Work(), nullptr, 0, 0);
  CountingSource source;
  CountingSource other;
  EXPECT_TRUE(message.RegisterDataSource(L"Supplied", &source));
  EXPECT_FALSE(message.RegisterDataSource(L"Supplied", &other));
  CString value;
  EXPECT_TRUE(ReadDataStoreString(message.GetDataStore(), L"Supplied", value, L""));
  EXPECT_TRUE(ReadDataStoreString(message.GetDataStore(), L"Supplied", value, L""));
  EXPECT_EQ(source.asked, 1);
  // Unregistering needs the source that was registered.
  EXPECT_FALSE(message.UnregisterDataSource(L"Supplied", &other));
  EXPECT_TRUE(message.UnregisterDataSource(L"Supplied", &source));
  EXPECT_FALSE(message.RegisterDataSource(L"Supplied", &source));
  int number = 0;
  // A message opened from a file reads ProcessMarked as 1.
  EXPECT_TRUE(ReadDataStoreInt(message.GetDataStore(), L"ProcessMarked", number, 0));
  EXPECT_EQ(number, 1);
}

// A rule name or a second copy's offsets given to the message change nothing of what is written.
TEST_F(MessageTest, RuleNameAndSecondaryOffsetsLeaveTheMessageAsItWas) {
  const std::string path = Write("m.eml", kEnvelope + "Subject: s\r\n\r\nbody\r\n");
  CMimeLetter2 message(Wide(path), Work(), nullptr, 0, 0);
  CBufferEx<char> before;
  // operator< writes the message without its envelope lines. The output before and after the calls
  // must match byte for byte.
  before < message;
  IAttachment* head = message.GetAttachmentHead();
  ASSERT_NE(head, nullptr);
  IAttachment* body = head->GetNextAttachment();
  ASSERT_NE(body, nullptr);
  // The offsets are copied by value, so they can be compared after SetSecondaryOffsets.
  const AttachmentOffsets offsets = *body->GetAttachmentOffsets();
  message.SetRuleName(L"Footers");
  message.SetSecondaryOffsets(body, 12);
  CBufferEx<char> after;
  after < message;
  EXPECT_EQ(std::string(after.GetData(), after.GetLength()), std::string(before.GetData(), before.GetLength()));
  EXPECT_EQ(body->GetAttachmentOffsets()->start, offsets.start);
  EXPECT_EQ(body->GetAttachmentOffsets()->length, offsets.length);
}

// DATE counts days from 1899-12-30 (day 0). 2024-02-29 is day 45351, and 12:30:15 adds 45015 /
// 86400. 2000-01-01 23:59:59 is 36526 + 86399 / 86400. Refused are 29 February of 2023 (not a leap
// year), 30 February, 31 April, month 13 and hour 24.
TEST(PropertyStore, CheckedDatesRefuseWhatTheCalendarLacks) {
  const struct {
    WORD year, month, day, hour, minute, second;
    BOOL accepted;
    double date;  // when accepted
  } cases[] = {
      {2024, 2, 29, 12, 30, 15, TRUE, 45351.0 + (12 * 3600 + 30 * 60 + 15) / 86400.0},
      {2023, 2, 29, 0, 0, 0, FALSE, 0},
      {2023, 2, 30, 0, 0, 0, FALSE, 0},
      {2023, 4, 31, 0, 0, 0, FALSE, 0},
      {2023, 13, 1, 0, 0, 0, FALSE, 0},
      {2023, 1, 1, 24, 0, 0, FALSE, 0},
      {1899, 12, 30, 0, 0, 0, TRUE, 0.0},
      {2000, 1, 1, 23, 59, 59, TRUE, 36526.0 + 86399 / 86400.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    // The SYSTEMTIME fields run year, month, day of week, day, hour, minute, second, milliseconds.
    // The 500 ms would add about 5.8e-6 days, well beyond the 1e-9 tolerance, so the expected
    // dates show they are dropped.
    const SYSTEMTIME time{c.year, c.month, 0, c.day, c.hour, c.minute, c.second, 500};
    DATE date = -1;
    EXPECT_EQ(SystemTimeToCheckedDate(&time, &date), c.accepted);
    if (c.accepted) {
      EXPECT_NEAR(date, c.date, 1e-9);
    }
  }
  // With a null output pointer the call throws a _com_error carrying E_FAIL instead of returning a
  // result.
  const SYSTEMTIME time{2024, 1, 0, 1, 0, 0, 0, 0};
  try {
    SystemTimeToCheckedDate(&time, nullptr);
    ADD_FAILURE() << "no COM error";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_FAIL);
  }
}

// A default-made exception has no message: GetErrorMessage returns false and leaves the buffer
// holding "keep".
TEST(ZmlException, DefaultHasNoMessage) {
  struct Default : CZmlException {
    Default() = default;
  } empty;
  wchar_t buffer[8] = L"keep";
  EXPECT_FALSE(empty.GetErrorMessage(buffer, 8));
  EXPECT_EQ(std::wstring(buffer), L"keep");
  const CZmlException made = CZmlException::CreateMsgException(2, L"PlugInRemovedThisAttachment");
  // With a message set, the call returns true even though the text is longer than the 8-character
  // buffer. The full text is still read back through the no-argument overload.
  EXPECT_TRUE(made.GetErrorMessage(buffer, 8));
  EXPECT_EQ(made.GetErrorMessage(), CStringW(L"PlugInRemovedThisAttachment"));
}

}  // namespace AM_UNITY_ID
}  // namespace
