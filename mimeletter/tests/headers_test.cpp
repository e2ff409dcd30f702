// The header classes over one header parser: body address fields, resent information, envelope recipients and
// the "From " line, subjects and extension fields, the recipient array operators, and the look-ahead read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>

#include "mimeletter/CFileMsg.h"
#include "mimeletter/CHalskHeader.h"
#include "mimeletter/CHeader.h"
#include "mimeletter/CRecipArray.h"
#include "mimeletter/tests/LetterTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/TempFolder.h"

namespace {

// A header bound to its own parser holding `text`.
struct Bound {
  explicit Bound(const std::string& text) {
    parser.Read(text.data(), static_cast<int>(text.size()));
    header.SetHeaderParser(&parser, 0);
    header.InitialiseHeader();
    envelope.SetHalskHeaderParser(&parser, 0);
    envelope.InitialiseHalskHeader();
  }
  ~Bound() {
    header.SetHeaderParser(nullptr, 0);
    envelope.SetHalskHeaderParser(nullptr, 0);
  }
  std::string Written() {
    CBufferEx<char> out;
    parser.Write(out, true, true);
    return out.GetData();
  }
  CKYRHeaderParser parser{1};
  CHeader header;
  CHalskHeader envelope;
};

TEST(Headers, BodyAddressFields) {
  Bound b("To: a@x, b@x\r\nTo: c@x, d@x\r\nCc: e@x\r\n\r\n");
  EXPECT_EQ(b.header.NumBodyToRecips(), 4);
  CRecipient recip;
  EXPECT_TRUE(b.header.GetBodyTo(1, recip));
  EXPECT_EQ(std::string(recip.GetAddress().GetData()), "b@x");
  EXPECT_FALSE(b.header.GetBodyTo(2, recip));  // only the first field is reached by index
  CArray<CRecipient, CRecipient> all;
  b.header.GetBodyTo(all);
  EXPECT_EQ(all.GetSize(), 2);
  b.header.SetBodyCc(CRecipient("f@x"));
  EXPECT_EQ(b.header.NumBodyCcRecips(), 2);
  EXPECT_NE(b.Written().find("f@x"), std::string::npos) << b.Written();
  CRecipient second;
  EXPECT_TRUE(b.header.GetBodyCc(1, second));
  EXPECT_EQ(std::string(second.GetAddress().GetData()), "f@x");
  CRecipient first;
  EXPECT_TRUE(b.header.GetBodyCc(0, first));
  EXPECT_EQ(first.GetRecipientDelimiter(), ',');
  b.header.SetBodyBcc(CRecipient("g@x"));  // a header without the field gets one
  EXPECT_EQ(b.header.NumBodyBccRecips(), 1);
  b.header.ClearBodyToRecips();
  EXPECT_EQ(b.header.NumBodyToRecips(), 0);
  EXPECT_EQ(b.header.GetResentDetails().GetRecip().size(), 0u);
}

TEST(Headers, ResentInformation) {
  Bound b("Resent-To: r1@x, r2@x\r\nResent-Date: Mon, 1 Jan 2024 00:00:00 +0000\r\n\r\n");
  ResentInfo& resent = b.header.GetResentDetails();
  EXPECT_EQ(resent.GetRecip().size(), 2u);
  EXPECT_EQ(std::string(resent.GetDate().GetData()), "Mon, 1 Jan 2024 00:00:00 +0000");
  EXPECT_TRUE(resent.GetMessageID().IsEmpty());
  EXPECT_TRUE(resent.GetCc().empty());
}

TEST(Headers, EnvelopeFromLineAndRecipients) {
  Bound b("From <old@x> rest of line\r\nX-Envelope-To: <a@x>; <b@x>\r\nReturn-Path: <old@x>\r\n"
          "Received: from h\r\nSubject: s\r\n\r\n");
  EXPECT_EQ(std::string(b.envelope.GetFromRecip().GetAddress().GetData()), "old@x");
  b.envelope.SetFrom(CRecipient("new@x"));
  EXPECT_NE(b.Written().find("From <new@x> rest of line\r\n"), std::string::npos) << b.Written();
  CRecipient named("n@x", "Name");
  b.envelope.SetFrom(named);
  EXPECT_NE(b.Written().find("From \"Name\" <n@x> rest of line\r\n"), std::string::npos) << b.Written();
  // Removing the last of two recipients clears the delimiter of the one left.
  CRecipient last("B@X");
  b.envelope.RemoveRecipient(last);
  ASSERT_EQ(b.envelope.NumRecips(), 1);
  EXPECT_EQ(b.envelope.GetToRecip(0)->GetRecipientDelimiter(), 0);
  CRecipArray array;
  CRecipient one("1@x");
  CRecipient two("2@x");
  CRecipArray copy = array + one;  // operator+ changes its left operand too
  EXPECT_EQ(array.GetSize(), 1);
  EXPECT_EQ(copy.GetSize(), 1);
  array += two;
  EXPECT_EQ(array[0].GetRecipientDelimiter(), ';');
  b.envelope = array;
  EXPECT_EQ(b.envelope.NumRecips(), 2);
  EXPECT_EQ(CStringW(b.envelope.GetReturnPath().GetData()), CStringW(L"<old@x>"));
  CArray<CBufferEx<char>> received;
  b.envelope.GetReceivedInfoArray(received);
  ASSERT_EQ(received.GetSize(), 1);
  EXPECT_EQ(std::string(received[0].GetData()), "from h");
}

// Of two envelope recipient fields the recipient array fills both, a plain array and one recipient only the
// first; a "From " line set where there was none becomes the first envelope line.
TEST(Headers, EnvelopeAssignmentsReachTheirFields) {
  Bound b("X-Envelope-To: <a@x>\r\nX-Envelope-To: <b@x>\r\nSubject: s\r\n\r\n");
  CRecipient one("1@x");
  CRecipient two("2@x");
  CRecipArray array;
  array += one;
  array += two;
  CArray<CRecipient> plain;
  plain.Add(one);
  plain.Add(two);
  b.envelope = array;
  EXPECT_EQ(b.envelope.NumRecips(), 4);
  b.envelope = plain;
  ASSERT_EQ(b.envelope.NumRecips(), 2);
  EXPECT_EQ(std::string(b.envelope.GetToRecip(1)->GetAddress().GetData()), "2@x");
  b.envelope = one;
  EXPECT_EQ(b.envelope.NumRecips(), 1);
  b.envelope.SetFrom(CRecipient("s@x"));
  EXPECT_EQ(b.Written().rfind("From <s@x>\r\nX-Envelope-To: <1@x>\r\n", 0), 0u) << b.Written();
}

TEST(Headers, SubjectAndExtensionFields) {
  Bound b("Subject: plain\r\nX-One: 1\r\nx-two: 2\r\nContent-Type: text/plain\r\n\r\n");
  // The text goes in as a UTF-8 encoded word, whatever its characters.
  b.header.AddSubject(L"\u00fcber");
  EXPECT_NE(std::string(b.header.GetSubject().GetData()).find("=?utf-8?B?w7xiZXI=?="), std::string::npos)
      << b.header.GetSubject().GetData();
  b.header.SetSubject(L"new");
  EXPECT_EQ(std::string(b.header.GetSubject().GetData()), "new");
  CList<CBufferEx<wchar_t>> all;
  b.header.GetAllXtentionValues(all);
  ASSERT_EQ(all.GetCount(), 2);
  EXPECT_EQ(CStringW(all.GetHead().GetData()), CStringW(L"X-One:1"));
  b.header.AddXtention(L"X-Three", L"3");
  CList<CBufferEx<wchar_t>> three;
  b.header.GetXtentionValues(L"X-Three", three);
  ASSERT_EQ(three.GetCount(), 1);
  b.header.DeleteXtention(L"X-One");
  CList<CBufferEx<wchar_t>> none;
  b.header.GetXtentionValues(L"X-One", none);
  EXPECT_EQ(none.GetCount(), 0);
  EXPECT_TRUE(b.header.GetDate().IsEmpty());
  EXPECT_TRUE(b.header.GetDate().IsEmpty());
}

TEST(Headers, TwoContentTypesAreReported) {
  Bound b("Content-Type: text/plain\r\nContent-Type: text/html\r\n\r\n");
  EXPECT_FALSE(b.header.InitialiseHeader());
  EXPECT_TRUE(b.header.GetAttType().IsSubType(IAttType::plain));
  EXPECT_EQ(std::string(b.header.GetContentType()->GetData()), "text/html");
}

// The parsed Content-Type always follows its field: a boundary or type set anew is parsed again, and a change
// made only to the value handed out gives way to the field's.
TEST(Headers, ContentTypeFollowsItsField) {
  Bound b("Content-Type: multipart/mixed; boundary=a\r\n\r\n");
  auto boundary = [&b] { return std::string(b.header.GetContentType()->GetBoundaryValue().View()); };
  EXPECT_EQ(boundary(), "a");
  EXPECT_EQ(boundary(), "a");
  b.header.SetBoundary(CBufferEx<char>("b"));
  EXPECT_EQ(boundary(), "b");
  static_cast<CBufferEx<char>&>(*b.header.GetContentType()) = "text/plain";
  EXPECT_EQ(std::string(b.header.GetContentType()->GetData()), "multipart/mixed; boundary=\"b\"");
  EXPECT_EQ(boundary(), "b");
  b.header.SetContentType("multipart/related; boundary=c");
  EXPECT_EQ(boundary(), "c");
}

// A boundary whose quote was left open is replaced whole, not followed by a second boundary parameter.
TEST(Headers, SetBoundaryReplacesAValueLeftOpen) {
  Bound b("Content-Type: multipart/mixed; boundary=\"open \r\n\r\n");
  EXPECT_EQ(std::string(b.header.GetContentType()->GetBoundaryValue().View()), "open");
  b.header.SetBoundary(CBufferEx<char>("new"));
  EXPECT_EQ(std::string(b.header.GetContentType()->GetData()), "multipart/mixed; boundary=\"new\"");
}

// Assignment between headers is not offered: Equals leaves this header as it is and hands back itself, so a
// caller never goes on with the other header (or its parser) by mistake.
TEST(Headers, EqualsKeepsThisHeader) {
  struct Exposed : CHeader {
    using CHeader::Equals;
  };
  Exposed mine;
  CKYRHeaderParser parser(1);
  const std::string text = "Subject: mine\r\n\r\n";
  parser.Read(text.data(), static_cast<int>(text.size()));
  mine.SetHeaderParser(&parser, 0);
  mine.InitialiseHeader();
  Bound other("Subject: other\r\n\r\n");
  EXPECT_EQ(&mine.Equals(other.header), &mine);
  EXPECT_EQ(std::string(mine.GetSubject().GetData()), "mine");
  mine.SetHeaderParser(nullptr, 0);
}

// Plug-ins call the header through its table: every operation keeps its slot (slot 0 the destructor, slots 2-6
// the address fields of the base).
TEST(Headers, SlotOrder) {
  struct Exposed : CHeader {
    static auto EqualsSlot() { return &Exposed::Equals; }
  };
  const auto slot = [](auto member) { return lettertest::VirtualSlot(member); };
  // Counted from Serialize, slot 1: the destructor takes two entries of the table here.
  const int first = slot(&CHeader::Serialize);
  EXPECT_EQ(slot(&CHeader::SetReplyTo) - first, 6 - 1);
  EXPECT_EQ(slot(&CHeader::SetSubject) - first, 7 - 1);
  EXPECT_EQ(slot(&CHeader::AddSubject) - first, 12 - 1);
  EXPECT_EQ(slot(&CHeader::PrependSubject) - first, 13 - 1);
  EXPECT_EQ(slot(&CHeader::FindReplaceSubject) - first, 14 - 1);
  EXPECT_EQ(slot(&CHeader::SetBoundary) - first, 15 - 1);
  EXPECT_EQ(slot(&CHeader::GetAllXtentionValues) - first, 21 - 1);
  EXPECT_EQ(slot(&CHeader::SetContentType) - first, 24 - 1);
  EXPECT_EQ(slot(&CHeader::SetContentDisp) - first, 25 - 1);
  EXPECT_EQ(slot(Exposed::EqualsSlot()) - first, 26 - 1);
}

TEST(FileMsg, ReadAheadReportsWhatFollows) {
  harness::TempFolder folder("mimeletter-readahead-");
  const std::string path = folder.Path() + "/f";
  harness::WriteTextFile(path, "0123456789");
  CFileMsg file(CStringW(amwin::FromUtf8(path).c_str()), CFile::modeRead);
  CBufferEx<char> buf;
  EXPECT_EQ(file.ReadAhead(buf, 4, 20), 6);  // 10 bytes before the end
  EXPECT_EQ(std::string(buf.GetData()), "0123");
  EXPECT_EQ(file.GetPosition(), 4u);
  file.Seek(8, CFile::begin);
  EXPECT_EQ(file.ReadAhead(buf, 4, 20), -2);  // 2 bytes before the end
  EXPECT_EQ(std::string(buf.GetData()), "89");
  EXPECT_EQ(file.GetPosition(), 10u);
  EXPECT_EQ(file.ReadAhead(buf, 4, 1), -4);
  EXPECT_TRUE(buf.IsEmpty());
}

// Every read and write goes to the position kept beside the descriptor, after every kind of move (a recorded
// move leaves the descriptor's own position behind until a write needs it).
TEST(FileMsg, KeptPositionFollowsEveryMove) {
  harness::TempFolder folder("mimeletter-position-");
  const std::string path = folder.Path() + "/f";
  harness::WriteTextFile(path, "0123456789");
  CFileMsg file(CStringW(amwin::FromUtf8(path).c_str()), CFile::modeReadWrite);
  const auto content = [&file] {
    CBufferEx<char> all;
    file.ReadAt(0, all, 64);
    return std::string(all.GetData(), static_cast<size_t>(all.GetLength()));
  };
  char area[4];
  EXPECT_EQ(file.Read(area, 3), 3u);
  EXPECT_EQ(file.GetPosition(), 3u);
  file.Write("ab", 2);
  EXPECT_EQ(file.GetPosition(), 5u);
  CBufferEx<char> buf;
  EXPECT_EQ(file.ReadAt(1, buf, 6), 6);
  EXPECT_EQ(std::string(buf.GetData()), "12ab56");
  EXPECT_EQ(file.GetPosition(), 5u);  // reading at an offset leaves the position
  file.Seek(-1, CFile::end);
  EXPECT_EQ(file.Read(area, 4), 1u);  // a short read is the end
  EXPECT_EQ(file.GetPosition(), 10u);
  EXPECT_EQ(file.Read(area, 4), 0u);
  file.SeekToBegin();
  EXPECT_EQ(file.GetPosition(), 0u);
  EXPECT_EQ(file.Read(area, 2), 2u);
  EXPECT_EQ(std::string(area, 2), "01");
  file.Seek(2, CFile::begin);  // where it stands already
  EXPECT_EQ(file.Read(area, 1), 1u);
  EXPECT_EQ(area[0], '2');
  EXPECT_EQ(file.GetPosition(), 3u);
  file.Write("Z", 1);  // a write after reads goes where they ended
  EXPECT_EQ(content(), "012Zb56789");
  file.Seek(-3, CFile::current);
  EXPECT_EQ(file.GetPosition(), 1u);
  file.Write("Y", 1);  // a write after a recorded move goes there
  EXPECT_EQ(content(), "0Y2Zb56789");
  file.Seek(6, CFile::current);
  EXPECT_EQ(file.Read(area, 4), 2u);
  EXPECT_EQ(std::string(area, 2), "89");
  file.Seek(12, CFile::begin);  // past the end: a write there leaves a hole, as on the descriptor
  file.Write("E", 1);
  EXPECT_EQ(content(), std::string("0Y2Zb56789\0\0E", 13));
  EXPECT_THROW(file.Seek(-20, CFile::current), CFileException);
  file.SetLength(4);
  EXPECT_EQ(file.GetPosition(), 4u);
  file.Write("!", 1);
  EXPECT_EQ(content(), "0Y2Z!");
  file.Close();
  file.Open(CStringW(amwin::FromUtf8(path).c_str()), CFile::modeRead);
  EXPECT_EQ(file.GetPosition(), 0u);
  EXPECT_EQ(file.ReadAhead(buf, 4, 2), 1);
  EXPECT_EQ(std::string(buf.GetData()), "0Y2Z");
  EXPECT_EQ(file.GetPosition(), 4u);
  EXPECT_EQ(file.Read(area, 4), 1u);
  EXPECT_EQ(area[0], '!');
}

}  // namespace
