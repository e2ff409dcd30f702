// The header block: chunked reading, lossless writing, envelope lines and reserved orders, field lookup and
// change, decoded writing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "family/headerdocreader/CHeaderStringParser.h"
#include "family/headerdocreader/CKYRHeaderParser.h"
#include "family/headerdocreader/CRecipientArrayWrapper.h"
#include "family/headerdocreader/EncodedWords.h"
#include "family/textcodec/CharsetConvert.h"

namespace {

struct ReadResult {
  std::vector<int> returns;
  int taken = 0;
};

ReadResult Feed(CKYRHeaderParser& p, const std::string& text, size_t chunk) {
  ReadResult r;
  for (size_t pos = 0; pos < text.size(); pos += chunk) {
    int n = static_cast<int>(std::min(chunk, text.size() - pos));
    int got = p.Read(text.data() + pos, n);
    r.returns.push_back(got);
    r.taken += got;
    if (got < n) break;
  }
  return r;
}

std::string Written(CKYRHeaderParser& p, bool envelope = true, bool stored = true) {
  CBufferEx<char> out;
  p.Write(out, envelope, stored);
  return std::string(out.View());
}

std::string Unfolded(std::string text) {
  for (size_t at; (at = text.find("\r\n ")) != std::string::npos;) text.erase(at, 2);
  return text;
}

std::vector<std::string> Names(CKYRHeaderParser& p) {
  std::vector<std::string> names;
  for (auto it = p.GetBeginIterator(); it != p.GetEndIterator(); ++it)
    names.push_back((*it)->GetKind() == Field::Normal ? std::string((*it)->GetName().View())
                                                      : "<" + std::to_string((*it)->GetKind()) + ">");
  return names;
}

std::string StringValue(CKYRHeaderParser& p, const char* name, size_t index = 0) {
  auto values = p.GetVariable(name, CHeaderTextManagerBase::String, 0, Field::kNoOrder);
  return index < values.size() ? std::string(static_cast<CBufferEx<char>*>(values[index])->View()) : "<none>";
}

std::vector<CRecipient>& List(CKYRHeaderParser& p, const char* name, int create = 0, uint32_t order = Field::kNoOrder) {
  auto values = p.GetVariable(name, CHeaderTextManagerBase::RecipientList, create, order);
  EXPECT_FALSE(values.empty()) << name;
  return static_cast<CRecipientArrayWrapper*>(values.at(0))->GetRecipientData().GetRecipients();
}

const std::string kReceived =
    "From <sender@example.org> BODY=8BITMIME Mon, 15 Jan 2024 10:00:00 +0100\r\n"
    "X-Connect-IP: 192.0.2.7\r\n"
    "X-Envelope-To: <a@example.com>; <b@example.com>\r\n"
    "X-KYR-MessageID: 0A1B2C3D-0000-1111-2222-333344445555\r\n"
    "X-KYR-TRUESOURCEIP: 192.0.2.7\r\n"
    "X-KYR-MessageStatus: 1\r\n"
    "Return-Path: <sender@example.org>\r\n"
    "Received: from mail [192.0.2.7] by gate - Corvane QEL ; Mon, 15 Jan 2024 10:00:00 +0100\r\n"
    "From: Sender <sender@example.org>\r\n"
    "To: a@example.com, b@example.com\r\n"
    "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?= and\r\n more\r\n"
    "\r\n"
    "Body line\r\n";
const size_t kReceivedHeader = kReceived.find("\r\n\r\n") + 4;

void MarkEnvelope(CKYRHeaderParser& p) {
  const std::pair<const char*, uint32_t> marks[] = {
      {"X-Connect-IP", 1},        {"X-Envelope-To", 2},       {"X-KYR-RouteVia", 30}, {"X-KYR-MessageID", 3},
      {"X-KYR-TRUESOURCEIP", 4},  {"X-KYR-MessageStatus", 5}, {"X-KYR-SPF", 6},       {"Return-Path", 20}};
  for (const auto& m : marks) p.MarkFieldAsReserved(m.first, m.second);
}

// Reading in chunks of any size gives the same fields, the same header length and the same bytes back; Read
// takes whole chunks while the block goes on, the rest of the chunk that ends it, and nothing after.
TEST(HeaderBlockRead, ChunkSizesAgree) {
  struct Case {
    const char* what;
    std::string text;
    size_t header;     // bytes of header
    bool terminator;
    size_t straddling = 0;  // the header when a line that is no field straddles two chunks: that line stays in
  };
  const std::string longValue(150000, 'x');
  const Case cases[] = {
      {"envelope and CRLF", kReceived, kReceivedHeader, true},
      {"LF lines", "A: 1\nB: 2\n folded\n\nbody\n", 19, true},
      {"no-field line ends it", "A: 1\r\nnot a field line\r\nB: 2\r\n", 6, false, 24},
      {"ends without blank line", "A: 1\r\nB: 2", 10, false},
      {"8-bit, NUL and lone CR", std::string("X: a\0b\xe9\rc\r\nY:\r\n\r\n", 17), 17, true},
      {"value longer than a chunk", "Long: " + longValue + "\r\nNext: 1\r\n\r\nbody", longValue.size() + 19, true},
      {"empty name and obsolete blank before colon", ":x\r\nSubject : y\r\n\r\n", 19, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKYRHeaderParser whole(1);
    ReadResult w = Feed(whole, c.text, c.text.size());
    EXPECT_EQ(w.taken, static_cast<int>(c.header));
    EXPECT_EQ(whole.GetEndOfHeaderOffset(), static_cast<int>(c.header));
    EXPECT_EQ(whole.HasTerminator(), c.terminator);
    EXPECT_EQ(Written(whole), c.text.substr(0, c.header));
    for (size_t chunk : {1u, 2u, 3u, 5u, 64u, 102400u}) {
      SCOPED_TRACE(chunk);
      CKYRHeaderParser p(1);
      ReadResult r = Feed(p, c.text, chunk);
      bool straddled = c.straddling != 0 && r.taken == static_cast<int>(c.straddling);
      EXPECT_EQ(r.taken, static_cast<int>(straddled ? c.straddling : c.header));
      for (size_t i = 0; i + 1 < r.returns.size(); ++i) EXPECT_EQ(r.returns[i], static_cast<int>(chunk));
      std::vector<std::string> names = Names(whole);
      if (straddled) names.push_back("<2>");
      EXPECT_EQ(Names(p), names);
      EXPECT_EQ(p.Read("more", 4), p.IsComplete() ? 0 : 4);
      EXPECT_EQ(Written(p), c.text.substr(0, static_cast<size_t>(r.taken)) + (p.IsComplete() ? "" : "more"));
    }
  }
}

// The fields keep what they were read from: each chunk comes from its own copy, overwritten and freed once read
// (and, asked between chunks, the block settles its pending bytes into a field and reopens it).
TEST(HeaderBlockRead, FieldsOutliveTheChunksTheyCameFrom) {
  struct Case {
    const char* what;
    std::string text;
    size_t header;
  };
  const Case cases[] = {
      {"envelope and CRLF", kReceived, kReceivedHeader},
      {"LF lines and a fold", "A: 1\nB: 2\n folded\n\nbody\n", 19},
      {"no-field line ends it", "A: 1\r\nnot a field line\r\nB: 2\r\n", 6},
      {"ends without blank line", "A: 1\r\nB: 2", 10},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {1u, 3u, 64u, 102400u}) {
      for (bool askBetween : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + ", chunk " + std::to_string(chunk) + (askBetween ? ", asked" : ""));
        auto p = std::make_unique<CKYRHeaderParser>(1);
        MarkEnvelope(*p);
        int taken = 0;
        for (size_t pos = 0; pos < c.text.size(); pos += chunk) {
          auto copy = std::make_unique<std::string>(c.text.substr(pos, chunk));
          const int got = p->Read(copy->data(), static_cast<int>(copy->size()));
          copy->assign(copy->size(), '#');
          copy.reset();
          taken += got;
          if (askBetween) Names(*p);
          if (got < static_cast<int>(std::min(chunk, c.text.size() - pos))) break;
        }
        const std::string header = c.text.substr(0, static_cast<size_t>(taken));
        std::string raws;
        for (auto it = p->GetBeginIterator(); it != p->GetEndIterator(); ++it) raws += (*it)->GetRawdata().View();
        if (p->HasTerminator()) raws += p->GetFieldTerminator()->GetRawdata().View();
        EXPECT_EQ(raws, header);
        EXPECT_EQ(Written(*p), header);
        EXPECT_EQ(StringValue(*p, "A"), c.text[0] == 'A' ? "1" : "<none>");
        std::unique_ptr<CKYRHeaderParser> clone(p->Clone());
        p.reset();
        EXPECT_EQ(Written(*clone), header);
      }
    }
  }
}

// A field's name runs up to a blank, a colon or a byte outside printable ASCII, wherever that stands in the line;
// blanks may stand between the name and its colon. A line whose name is cut short by another byte is no field.
TEST(HeaderBlockRead, NamesEndWhereverTheirEndStands) {
  const struct {
    std::string after;  // the bytes behind the name
    bool field;         // a field, when the name is not empty
  } ends[] = {{":", true},      {" :", true},     {"\t \t:", true}, {"\x7f:", false}, {"\x80:", false},
              {"\xff:", false}, {"\x01:", false}, {" x:", false},   {"\r\n", false}};
  for (size_t length = 0; length <= 40; ++length) {
    for (const auto& e : ends) {
      if (length == 0 && e.after[0] == '\r') continue;  // the blank line that ends the block
      std::string name;
      for (size_t i = 0; i < length; ++i) name += "Ab-9!~_"[i % 7];
      const std::string block = name + e.after + " value\r\nNext: 1\r\n\r\n";
      CKYRHeaderParser p(1);
      const int taken = p.Read(block.data(), static_cast<int>(block.size()));
      const bool field = e.field && (length > 0 || e.after == ":");
      SCOPED_TRACE(block);
      EXPECT_EQ(taken, field ? static_cast<int>(block.size()) : 0);
      const std::vector<std::string> names = field ? std::vector<std::string>{name, "Next"} : std::vector<std::string>{};
      EXPECT_EQ(Names(p), names);
    }
  }
}

TEST(HeaderBlockRead, TerminatorAndOffsets) {
  const std::pair<std::string, std::string> cases[] = {{"A: 1\r\n\r\nx", "\r\n"}, {"A: 1\n\nx", "\n"}};
  for (const auto& [text, eol] : cases) {
    CKYRHeaderParser p(1);
    EXPECT_EQ(p.Read(text.data(), static_cast<int>(text.size())), static_cast<int>(text.size() - 1));
    ASSERT_NE(p.GetFieldTerminator(), nullptr);
    EXPECT_EQ(std::string(p.GetFieldTerminator()->GetRawdata().View()), eol);
    EXPECT_EQ(p.Read("y", 1), 0);
    EXPECT_EQ(p.Read("", 0), 0);  // the empty chunk that follows a block of exactly one chunk
  }
}

// A line that is no field and straddles two chunks was already reported as header: it stays in the block as a
// line of its own, so the caller's header length and the bytes written back still agree.
TEST(HeaderBlockRead, StraddlingLineThatIsNoField) {
  const std::string text = "A: 1\r\nno field here\r\nB: 2\r\n\r\n";
  CKYRHeaderParser p(1);
  EXPECT_EQ(p.Read(text.data(), 9), 9);  // "A: 1\r\nno "
  int rest = p.Read(text.data() + 9, static_cast<int>(text.size() - 9));
  EXPECT_EQ(rest, 12);  // up to the end of the line that is no field
  EXPECT_TRUE(p.IsComplete());
  EXPECT_FALSE(p.HasTerminator());
  EXPECT_EQ(Written(p), text.substr(0, 21));
  EXPECT_EQ(Names(p), (std::vector<std::string>{"A", "<2>"}));
}

// Asking for fields before the block ended takes the pending bytes as the last field; more input reopens it.
TEST(HeaderBlockRead, AskingEarlyThenReadingOn) {
  CKYRHeaderParser p(1);
  p.Read("Subject: hel", 12);
  EXPECT_EQ(StringValue(p, "Subject"), "hel");
  p.Read("lo\r\n world\r\n\r\n", 15);
  EXPECT_EQ(StringValue(p, "Subject"), "hello\r\n world");
  EXPECT_TRUE(p.HasTerminator());
  EXPECT_EQ(Written(p), "Subject: hello\r\n world\r\n\r\n");
}

TEST(HeaderBlockEnvelope, FromDetails) {
  struct Case {
    const char* line;
    const char* address;
    const char* name;
    const char* details;
  };
  const Case cases[] = {
      {"From <a@b.example> SIZE=10 Mon, 1 Jan 2024", "a@b.example", "", " SIZE=10 Mon, 1 Jan 2024"},
      {"From a@b.example  Mon Jan  1 00:00:00 2024", "a@b.example", "", "  Mon Jan  1 00:00:00 2024"},
      {"From <> Mon, 1 Jan 2024", "", "", " Mon, 1 Jan 2024"},
      {"From \"Doe, J\" <j@x.example> rest", "j@x.example", "Doe, J", " rest"},
      {"From <\"odd >\"@x.example> rest", "\"odd >\"@x.example", "", " rest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string text = std::string(c.line) + "\r\nA: 1\r\n\r\n";
    CKYRHeaderParser p(1);
    p.Read(text.data(), static_cast<int>(text.size()));
    CRecipient from;
    CBufferEx<char> details;
    ASSERT_TRUE(p.GetFromDetails(from, details));
    EXPECT_EQ(std::string(from.GetAddress().View()), c.address);
    EXPECT_EQ(std::string(from.GetDisplayName().View()), c.name);
    EXPECT_EQ(std::string(details.View()), c.details);
  }
  CKYRHeaderParser none(1);
  none.Read("A: 1\r\n\r\n", 8);
  CRecipient from;
  CBufferEx<char> details;
  EXPECT_FALSE(none.GetFromDetails(from, details));
  CKYRHeaderParser part(0);  // a MIME part header has no envelope line: "From " there is body text
  EXPECT_EQ(part.Read("From x y\r\nA: 1\r\n\r\n", 18), 0);
}

// Without the envelope, the "From " line and the reserved fields are left out; fields added later find their
// place among the envelope lines by order.
TEST(HeaderBlockEnvelope, ReservedOrdersPlaceAndHideEnvelopeLines) {
  CKYRHeaderParser p(1);
  p.Read(kReceived.data(), static_cast<int>(kReceived.size()));
  MarkEnvelope(p);
  EXPECT_EQ(Written(p), kReceived.substr(0, kReceivedHeader));
  std::string body = Written(p, false);
  EXPECT_EQ(body.rfind("Received: ", 0), 0u) << body;
  EXPECT_EQ(body.find("X-Connect-IP"), std::string::npos);
  EXPECT_EQ(body.find("Return-Path"), std::string::npos);

  auto* via = new Field("X-KYR-RouteVia");  // reserved by name: order 30, after Return-Path
  *via->GetBody()->GetStringBuffer() = "relay.example";
  p.AppendField(via);
  auto* xtra = new Field("X-Added");
  *xtra->GetBody()->GetStringBuffer() = "1";
  p.PrependField(xtra);  // before the first field that is not an envelope line
  p.GetVariable("X-KYR-SPF", CHeaderTextManagerBase::String, 1, 6);
  std::vector<std::string> names = Names(p);
  std::vector<std::string> expected = {"<1>", "X-Connect-IP", "X-Envelope-To", "X-KYR-MessageID",
                                       "X-KYR-TRUESOURCEIP", "X-KYR-MessageStatus", "X-KYR-SPF", "Return-Path",
                                       "X-KYR-RouteVia", "X-Added", "Received", "From", "To", "Subject"};
  EXPECT_EQ(names, expected);
  EXPECT_NE(Written(p).find("X-KYR-RouteVia: relay.example\r\nX-Added: 1\r\nReceived:"), std::string::npos);
}

// Marking several names at once orders the fields as marking them one after the other: a name marked twice
// keeps its later order, names match without regard to case, and fields added later find the same places.
TEST(HeaderBlockEnvelope, MarksAtOnceAgreeWithMarksOneByOne) {
  const CKYRHeaderParser::ReservedMark marks[] = {
      {"x-connect-ip", 7}, {"Return-Path", 20}, {"X-ENVELOPE-TO", 2}, {"X-Connect-IP", 1}, {"Missing", 9},
      {"X-KYR-MessageID", 3}, {"Return-Path", 21}};
  CKYRHeaderParser oneByOne(1);
  CKYRHeaderParser atOnce(1);
  for (CKYRHeaderParser* p : {&oneByOne, &atOnce}) p->Read(kReceived.data(), static_cast<int>(kReceived.size()));
  for (const auto& m : marks) oneByOne.MarkFieldAsReserved(std::string(m.name).c_str(), m.order);
  atOnce.MarkFieldsAsReserved(marks);
  const auto orders = [](CKYRHeaderParser& p) {
    std::vector<std::pair<std::string, uint32_t>> out;
    for (auto it = p.GetBeginIterator(); it != p.GetEndIterator(); ++it)
      out.emplace_back((*it)->GetName().View(), (*it)->GetOrderForHalskHeader());
    return out;
  };
  EXPECT_EQ(orders(atOnce), orders(oneByOne));
  EXPECT_EQ(orders(atOnce)[1], (std::pair<std::string, uint32_t>("X-Connect-IP", 1)));
  for (CKYRHeaderParser* p : {&oneByOne, &atOnce}) {
    p->AppendField(new Field("missing"));
    p->AppendField(new Field("RETURN-PATH"));
  }
  EXPECT_EQ(Names(atOnce), Names(oneByOne));
  EXPECT_EQ(Written(atOnce, false), Written(oneByOne, false));
  EXPECT_EQ(orders(atOnce), orders(oneByOne));
}

// Names of any length are marked, long ones too: names whose lengths share no mark are passed over, the rest
// compared in full.
TEST(HeaderBlockEnvelope, MarksFindNamesOfEveryLength) {
  const std::string n63(63, 'a');
  const std::string n64 = std::string(63, 'a') + "b";
  const std::string n70(70, 'c');
  const std::string block = n63 + ": 1\r\n" + n64 + ": 2\r\n" + n70 + ": 3\r\nX: 4\r\nXY: 5\r\n\r\n";
  CKYRHeaderParser p(1);
  p.Read(block.data(), static_cast<int>(block.size()));
  const std::string wanted70 = std::string(70, 'C');
  const CKYRHeaderParser::ReservedMark marks[] = {{n63, 5}, {wanted70, 6}, {"x", 7}};
  p.MarkFieldsAsReserved(marks);
  std::vector<uint32_t> orders;
  for (auto it = p.GetBeginIterator(); it != p.GetEndIterator(); ++it) orders.push_back((*it)->GetOrderForHalskHeader());
  EXPECT_EQ(orders, (std::vector<uint32_t>{5, Field::kNoOrder, 6, 7, Field::kNoOrder}));
}

// The envelope line's name is "From " however it was made: read with the block, read by the field itself, or
// borrowed from bytes that do not begin with it.
TEST(HeaderBlockEnvelope, EnvelopeLineIsNamedFrom) {
  CKYRHeaderParser p(1);
  p.Read("From <a@b.example> x\r\nA: 1\r\n\r\n", 32);
  Field& read = **p.GetBeginIterator();
  ASSERT_EQ(read.GetKind(), Field::EnvelopeFrom);
  Field byItself;
  byItself.Read("From <c@d.example>\r\n", 20);
  byItself.FinaliseDataEntry();
  Field borrowed("<e@f.example>\r\n", Field::EnvelopeFrom, 0, 0);
  for (Field* f : {&read, &byItself, &borrowed}) {
    EXPECT_EQ(f->NameView(), "From ");
    EXPECT_EQ(std::string(f->GetName().View()), "From ");
    EXPECT_FALSE(f->IsNamed("From "));  // the envelope line is no field of that name
  }
  EXPECT_EQ(Written(p), "From <a@b.example> x\r\nA: 1\r\n\r\n");
}

// A "From " line added by the envelope header's SetFrom: read from a text line, appended with order 0, written
// first.
TEST(HeaderBlockEnvelope, FromLineReadFromTextGoesFirst) {
  CKYRHeaderParser p(1);
  p.Read("A: 1\r\n\r\n", 8);
  auto* from = new Field;
  const char line[] = "From <new@x.example> details\r\n";
  EXPECT_EQ(from->Read(line, sizeof line - 1), static_cast<int>(sizeof line - 1));
  from->FinaliseDataEntry();
  from->SetIsModified(true);
  from->SetOrderForHalskHeader(0);
  p.AppendField(from);
  EXPECT_EQ(Written(p), "From <new@x.example> details\r\nA: 1\r\n\r\n");
  CRecipient sender;
  CBufferEx<char> details;
  ASSERT_TRUE(p.GetFromDetails(sender, details));
  EXPECT_EQ(std::string(sender.GetAddress().View()), "new@x.example");

  // Rewritten in place: cleared, read again, finalised; its order stays.
  from->Clear();
  const char again[] = "From \"N\" <n@x.example> details\r\n";
  from->Read(again, sizeof again - 1);
  from->FinaliseDataEntry();
  EXPECT_EQ(from->GetOrderForHalskHeader(), 0u);
  EXPECT_EQ(Written(p), "From \"N\" <n@x.example> details\r\nA: 1\r\n\r\n");
}

TEST(HeaderBlockValues, KindsOfOneField) {
  CKYRHeaderParser p(1);
  p.Read(kReceived.data(), static_cast<int>(kReceived.size()));
  auto one = p.GetVariable("from", CHeaderTextManagerBase::Recipient, 0, Field::kNoOrder);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(std::string(static_cast<CRecipient*>(one[0])->GetAddress().View()), "sender@example.org");
  auto subject = p.GetVariable("SUBJECT", CHeaderTextManagerBase::HeaderString, 0, Field::kNoOrder);
  ASSERT_EQ(subject.size(), 1u);
  EXPECT_EQ(std::string(static_cast<CHeaderStringParser*>(subject[0])->GetDecodedDataAsUTF8().View()),
            "Grüße and more");
  EXPECT_TRUE(p.GetVariable("Missing", CHeaderTextManagerBase::String, 0, Field::kNoOrder).empty());
  EXPECT_TRUE(p.GetVariable("To", 7, 1, Field::kNoOrder).empty());
  // Asking in every kind changes nothing that is written.
  for (const char* name : {"From", "To", "Subject", "Received", "X-Envelope-To"})
    for (int kind = 0; kind < 4; ++kind) p.GetVariable(name, kind, 0, Field::kNoOrder);
  EXPECT_EQ(Written(p), kReceived.substr(0, kReceivedHeader));
}

// The recipient vector is live: changes made in it are written, with delimiters between the recipients.
TEST(HeaderBlockValues, LiveRecipientListsAreWritten) {
  CKYRHeaderParser p(1);
  p.Read(kReceived.data(), static_cast<int>(kReceived.size()));
  std::vector<CRecipient>& envelope = List(p, "X-Envelope-To");
  ASSERT_EQ(envelope.size(), 2u);
  EXPECT_EQ(envelope[0].GetRecipientDelimiter(), ';');
  EXPECT_EQ(envelope[1].GetRecipientDelimiter(), 0);
  envelope[1].SetRecipientDelimiter(';');
  envelope.push_back(CRecipient("c@example.com"));
  envelope.push_back(CRecipient("d@example.com"));  // no delimiter before it: the list's own is used
  std::vector<CRecipient>& to = List(p, "To");
  to.erase(to.begin());
  to.push_back(CRecipient("new@example.com", "New, Person"));
  auto* from = static_cast<CRecipient*>(p.GetVariable("From", 0, 0, Field::kNoOrder).at(0));
  *from = CRecipient("boss@example.com", "The Boss");
  std::string out = Unfolded(Written(p));
  EXPECT_NE(out.find("\r\nFrom: The Boss <boss@example.com>\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("X-Envelope-To: <a@example.com>; <b@example.com>; <c@example.com>; <d@example.com>\r\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("To: b@example.com, \"New, Person\" <new@example.com>\r\n"), std::string::npos) << out;
  // A missing field is made, with the order given, and holds what is put in it.
  CKYRHeaderParser empty(1);
  empty.Read("A: 1\r\n\r\n", 8);
  List(empty, "Cc", 1).push_back(CRecipient("x@example.com"));
  EXPECT_EQ(Written(empty), "A: 1\r\nCc: <x@example.com>\r\n\r\n");
}

TEST(HeaderBlockValues, ChangesCarryAcrossKindsAndFieldsAreRemoved) {
  CKYRHeaderParser p(1);
  p.Read("Subject: old\r\nX-A: 1\r\nX-a: 2\r\n\r\n", 33);
  *static_cast<CBufferEx<char>*>(p.GetVariable("Subject", 3, 0, Field::kNoOrder)[0]) = "=?utf-8?q?neu_=C3=A9?=";
  auto* text = static_cast<CHeaderStringParser*>(p.GetVariable("Subject", 2, 0, Field::kNoOrder)[0]);
  EXPECT_EQ(std::string(text->GetDecodedDataAsUTF8().View()), "neu é");
  EXPECT_EQ(p.DeleteField("x-a"), 2);
  EXPECT_EQ(Written(p), "Subject: =?utf-8?q?neu_=C3=A9?=\r\n\r\n");
  EXPECT_EQ(Written(p, true, false), "Subject: neu é\r\n\r\n");
  p.SetNoWriteTerminator(true);
  EXPECT_EQ(Written(p), "Subject: =?utf-8?q?neu_=C3=A9?=\r\n");
}

// FindText gives the text GetVariable gives in kind 3 (first or last field of the name), also for a value changed
// in another kind, and asking changes nothing that is written.
TEST(HeaderBlockValues, FindTextAgreesWithStringValues) {
  const std::string block = "X-A: one\r\nSubject: =?utf-8?q?a?=\r\n b\r\nx-a: two\r\n\r\n";
  CKYRHeaderParser p(1);
  p.Read(block.data(), static_cast<int>(block.size()));
  const auto found = [&p](const char* name, bool last) {
    std::string_view text;
    return p.FindText(name, last, text) ? std::string(text) : std::string("<none>");
  };
  const struct {
    const char* name;
    bool last;
    std::string text;
  } cases[] = {{"x-A", false, "one"}, {"X-A", true, "two"}, {"subject", true, "=?utf-8?q?a?=\r\n b"},
               {"Missing", false, "<none>"}};
  for (const auto& c : cases) EXPECT_EQ(found(c.name, c.last), c.text) << c.name;
  EXPECT_EQ(p.CountFields("X-A"), 2);
  EXPECT_EQ(p.CountFields("Missing"), 0);
  EXPECT_EQ(Written(p), block);
  auto* subject = static_cast<CHeaderStringParser*>(p.GetVariable("Subject", 2, 0, Field::kNoOrder)[0]);
  subject->ClearStrings();
  subject->GetEncodedStrings().emplace_back();
  subject->GetEncodedStrings().back().Add(L"new");
  *static_cast<CBufferEx<char>*>(p.GetVariable("X-A", 3, 0, Field::kNoOrder)[0]) = "changed";
  EXPECT_EQ(found("Subject", false), StringValue(p, "Subject"));
  EXPECT_EQ(found("Subject", false), "new");
  EXPECT_EQ(found("X-A", false), "changed");
  EXPECT_EQ(found("X-A", true), "two");
}

// Names match without regard to the case of ASCII letters only: bytes that differ by the case bit but are no
// letters ('@' and '`', '[' and '{', '0' and 'P') differ.
TEST(HeaderBlockValues, NamesMatchIgnoringLetterCaseOnly) {
  const std::string block = "Subject: a\r\nX-F@o: b\r\n[a]: c\r\n:d\r\nK0: e\r\n\r\n";
  CKYRHeaderParser p(1);
  p.Read(block.data(), static_cast<int>(block.size()));
  const std::pair<const char*, int> cases[] = {
      {"subject", 1}, {"SUBJECT", 1}, {"sUbJeCt", 1}, {"Subjec", 0}, {"Subjects", 0}, {"x-f@O", 1},
      {"X-F`O", 0},   {"[A]", 1},     {"{A]", 0},     {"", 1},       {"kP", 0},       {"k0", 1}};
  for (const auto& [name, count] : cases) {
    EXPECT_EQ(p.CountFields(name), count) << name;
    std::string_view text;
    EXPECT_EQ(p.FindText(name, true, text), count != 0) << name;
  }
}

// The same for long names, compared eight bytes at a time: a difference of case or of the case bit alone in any
// block of eight or in the bytes after the last whole block.
TEST(HeaderBlockValues, LongNamesMatchIgnoringLetterCaseOnly) {
  const std::string block = "Content-Transfer-Encoding: a\r\nX-Seventeen-Bytes: b\r\n\r\n";
  CKYRHeaderParser p(1);
  p.Read(block.data(), static_cast<int>(block.size()));
  const std::pair<const char*, int> cases[] = {
      {"content-transfer-encoding", 1}, {"CONTENT-TRANSFER-ENCODING", 1}, {"Content-Transfer-EncodinG", 1},
      {"Content-Transfer\rEncoding", 0}, {"Content\rTransfer-Encoding", 0}, {"Content-Transfer-Encodin@", 0},
      {"Content-Transfer-Encodinh", 0},  {"Dontent-Transfer-Encoding", 0},  {"x-seventeen-byteS", 1},
      {"X-Seventeen-Byte\x13", 0},        {"X-Seventeen-Bytes", 1},           {"X-Seventeen\rBytes", 0}};
  for (const auto& [name, count] : cases) EXPECT_EQ(p.CountFields(name), count) << name;
}

// A value a caller sets can neither end the block nor start a field of its own; long values are folded.
TEST(HeaderBlockValues, ValuesWrittenAnewStayInTheirField) {
  CKYRHeaderParser p(1);
  p.Read("A: 1\r\n\r\n", 8);
  *static_cast<CBufferEx<char>*>(p.GetVariable("A", 3, 0, Field::kNoOrder)[0]) = "x\r\n\r\nInjected: yes\ry\r\n";
  auto* list = &List(p, "To", 1);
  for (int i = 0; i < 8; ++i) list->push_back(CRecipient(("person" + std::to_string(i) + "@example.com").c_str()));
  std::string out = Written(p);
  CKYRHeaderParser again(1);
  EXPECT_EQ(again.Read(out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
  EXPECT_EQ(Names(again), (std::vector<std::string>{"A", "To"}));
  EXPECT_EQ(List(again, "To").size(), 8u);
  for (size_t start = 0, end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2)
    EXPECT_LE(end - start, 78u) << out.substr(start, end - start);
}

// A long value with a blank only near its start (a subject given a prefix) is folded in one pass: looking back
// for a blank at every byte once took minutes for a few hundred kilobytes.
TEST(HeaderBlockValues, LongValueWithOneBlankIsFoldedOnce) {
  CKYRHeaderParser p(1);
  p.Read("Subject: x\r\n\r\n", 14);
  const std::string value = "[EXT] " + std::string(300000, 'x') + " tail";
  *static_cast<CBufferEx<char>*>(p.GetVariable("Subject", 3, 0, Field::kNoOrder)[0]) = value.c_str();
  const std::string out = Written(p);
  EXPECT_EQ(out.substr(0, 16), "Subject: [EXT]\r\n");
  CKYRHeaderParser again(1);
  EXPECT_EQ(again.Read(out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
  EXPECT_EQ(Unfolded(StringValue(again, "Subject")), value);
}

TEST(HeaderBlockFields, SearchFieldAndClone) {
  CKYRHeaderParser p(1);
  p.Read("Received: one\r\nA: x\r\nreceived: two\r\n\r\n", 38);
  Field* search = p.GetDefaultField(Field::kNoOrder);
  search->SetName("Received");
  std::string bodies;
  Field* found = nullptr;
  for (int r = p.GetFieldFirst(found); r == 0; r = p.GetFieldNext(found))
    bodies += std::string(found->GetBody()->GetText().View()) + ";";
  EXPECT_EQ(bodies, "one;two;");

  std::unique_ptr<CKYRHeaderParser> copy(p.Clone());
  *static_cast<CBufferEx<char>*>(copy->GetVariable("A", 3, 0, Field::kNoOrder)[0]) = "changed";
  EXPECT_EQ(StringValue(p, "A"), "x");
  EXPECT_EQ(Written(*copy), "Received: one\r\nA: changed\r\nreceived: two\r\n\r\n");
  copy->DeleteField("A");
  EXPECT_EQ(Written(p), "Received: one\r\nA: x\r\nreceived: two\r\n\r\n");
}

TEST(HeaderBlockFields, NewBlockGetsItsTerminatorAndLineBreaks) {
  CKYRHeaderParser p(1);
  auto* f = new Field("Content-Type");
  *f->GetBody()->GetStringBuffer() = "text/plain";
  p.AppendField(f);
  EXPECT_EQ(Written(p), "Content-Type: text/plain\r\n");
  p.AddTerminator();
  EXPECT_TRUE(p.HasTerminator());
  EXPECT_EQ(Written(p), "Content-Type: text/plain\r\n\r\n");
  CKYRHeaderParser lf(1);
  lf.Read("A: 1\nB: 2", 9);  // ends without a line break; a field added after it gets one, in the block's style
  lf.AppendField(new Field("C"));
  EXPECT_EQ(Written(lf), "A: 1\nB: 2\nC:\n");
}

// The decoded form puts each field on one line: folds go, encoded words and 8-bit bytes become UTF-8, and any
// other line break inside a value becomes a blank.
TEST(HeaderBlockDecoded, EachFieldOnOneLineInUtf8) {
  struct Case {
    std::string read;
    std::string written;
  };
  const Case cases[] = {
      {"Subject: a\r\n b\r\n\r\n", "Subject: a b\r\n\r\n"},
      {"Subject: a\n\tb\n c\n\n", "Subject: a\tb c\n\n"},
      {"Subject: =?utf-8?q?caf=C3=A9?=\r\n =?utf-8?q?_x?= y\r\n\r\n", "Subject: café x y\r\n\r\n"},
      {"X-B: caf\xE9 \xC3\xA9t\xC3\xA9\r\n\r\n", "X-B: café été\r\n\r\n"},
      {"X-C: a\rb\r\n c\r\n\r\n", "X-C: a b c\r\n\r\n"},
      {"X-E:\r\nX-F:   v  \r\n\r\n", "X-E: \r\nX-F: v  \r\n\r\n"},
      {"X-G: =?x-none?q?a?= = ?b\r\n\r\n", "X-G: =?x-none?q?a?= = ?b\r\n\r\n"},
      {"From <a@b.example> Sat, 12 Dec\r\nA: 1\r\n\r\n", "From <a@b.example> Sat, 12 Dec\r\nA: 1\r\n\r\n"},
      {"From <\xE9@b.example>\r\nA: \x01x\r\n\r\n", "From <é@b.example>\r\nA: \x01x\r\n\r\n"},
      {"A: 1\r\n b", "A: 1 b\r\n"},
  };
  for (const Case& c : cases) {
    CKYRHeaderParser p(1);
    p.Read(c.read.data(), static_cast<int>(c.read.size()));
    EXPECT_EQ(Written(p, true, false), c.written) << c.read;
  }
  // Values a caller set: a line break that is no fold becomes a blank, a fold's goes.
  const Case set[] = {{"x\r\ny", "A: x  y\r\n\r\n"}, {"x\r\n y\rz\n", "A: x y z \r\n\r\n"},
                      {"=?utf-8?q?=C3=A9?=\r\nb", "A: é  b\r\n\r\n"}};
  for (const Case& c : set) {
    CKYRHeaderParser p(1);
    p.Read("A: 1\r\n\r\n", 8);
    *static_cast<CBufferEx<char>*>(p.GetVariable("A", 3, 0, Field::kNoOrder)[0]) = c.read.c_str();
    EXPECT_EQ(Written(p, true, false), c.written) << c.read;
  }
}

// The decoded line takes a short way for values that decode to themselves; it must agree with decoding the value
// the long way, wherever the first byte that needs a look stands (read with the block, or set by a caller).
TEST(HeaderBlockDecoded, ShortWayAgreesWithDecodingWherePlainRunsEnd) {
  const auto longWay = [](const std::string& value) {
    std::string line = textcodec::WideToUtf8(headerdoc::DecodeHeaderText(value));
    for (char& c : line)
      if (c == '\r' || c == '\n') c = ' ';
    return "X: " + line + "\r\n\r\n";
  };
  const std::string folds[] = {"\r\n ", "\r\n\t", "\r", "=", "=?utf-8?q?=C3=A9?=", "\x7f", "\xe9", "\x01", "\t"};
  const std::string breaks[] = {"\n", "\r\nX", "\n\t", "\r\n"};
  for (size_t at = 0; at <= 36; ++at) {
    for (const std::string& stop : folds) {
      const std::string value = std::string(at, 'v') + stop + " tail of the value " + std::string(at % 7, '~');
      const std::string block = "X: " + value + "\r\n\r\n";
      CKYRHeaderParser p(1);
      p.Read(block.data(), static_cast<int>(block.size()));
      std::string_view read;  // without the blanks and folds in front
      ASSERT_TRUE(p.FindText("X", false, read));
      EXPECT_EQ(Written(p, true, false), longWay(std::string(read))) << at << " " << stop;
    }
    for (const std::string& stop : breaks) {
      const std::string value = std::string(at, 'v') + stop + "after";
      CKYRHeaderParser p(1);
      p.Read("X: 1\r\n\r\n", 9);
      *static_cast<CBufferEx<char>*>(p.GetVariable("X", 3, 0, Field::kNoOrder)[0]) = value.c_str();
      EXPECT_EQ(Written(p, true, false), longWay(value)) << at << " " << stop;
    }
  }
}

// A block written decoded as a whole agrees with its fields written one by one, whatever mix of fields it holds:
// read and unchanged, with encoded words or 8-bit text, an envelope line, values and names a caller changed or
// made (longer than anything read), a value in use as a list, and a last line without its line break.
TEST(HeaderBlockDecoded, WholeBlockAgreesWithFieldsOneByOne) {
  const auto oneByOne = [](CKYRHeaderParser& p, bool withEnvelope, std::string_view eol) {
    CBufferEx<char> out;
    for (auto it = p.GetBeginIterator(); it != p.GetEndIterator(); ++it) {
      const Field& f = **it;
      if (!withEnvelope && (f.IsReservedForHalskHeader() || f.GetKind() == Field::EnvelopeFrom)) continue;
      if (out.GetLength() > 0 && out.GetAt(out.GetLength() - 1) != '\n') out.Append(eol.data(), static_cast<int>(eol.size()));
      f.Write(out, false, eol);
    }
    if (Field* end = p.GetFieldTerminator()) {
      if (out.GetLength() > 0 && out.GetAt(out.GetLength() - 1) != '\n') out.Append(eol.data(), static_cast<int>(eol.size()));
      end->Write(out, false, eol);
    }
    return std::string(out.View());
  };
  const std::string longValue(300, 'w');
  const struct {
    std::string read;
    std::string eol;
  } blocks[] = {
      {"From <a@b.example> x\r\nA: 1\r\nSubject: =?utf-8?q?caf=C3=A9?=\r\nX-B: caf\xE9\r\nTo: a@b.example\r\n"
       "C: 2\r\n folded\r\n\r\n", "\r\n"},
      {"A: 1\nS: =?utf-8?b?w6k=?=\nB:\n\n", "\n"},
      {"A: 1\r\nB: 2", "\r\n"},
      {"", "\r\n"},
  };
  for (const auto& b : blocks) {
    for (int change = 0; change < 4; ++change) {
      CKYRHeaderParser p(1);
      if (!b.read.empty()) p.Read(b.read.data(), static_cast<int>(b.read.size()));
      if (change >= 1) {  // a caller's field, made and handed over, with a value longer than the block
        auto* made = new Field(("X-Made-" + std::string(40, 'n')).c_str());
        *made->GetBody()->GetStringBuffer() = longValue.c_str();
        p.AppendField(made);
        p.PrependField(new Field("Y"));
      }
      if (change >= 2) {  // a read value changed longer, a read field renamed longer
        *static_cast<CBufferEx<char>*>(p.GetVariable("A", 3, 1, Field::kNoOrder)[0]) = longValue.c_str();
        for (auto it = p.GetBeginIterator(); it != p.GetEndIterator(); ++it)
          if ((*it)->IsNamed("B")) (*it)->SetName(("B-" + std::string(70, 'r')).c_str());
      }
      if (change >= 3) {  // values in use as lists are no plain text to peek at
        p.GetVariable("To", CHeaderTextManagerBase::RecipientList, 1, Field::kNoOrder);
        p.MarkFieldAsReserved("C", 4);
      }
      for (const bool withEnvelope : {true, false}) {
        const std::string whole = Written(p, withEnvelope, false);
        EXPECT_EQ(whole, oneByOne(p, withEnvelope, b.eol)) << b.read << " " << change << " " << withEnvelope;
        CBufferEx<char> behind("lead");
        p.Write(behind, withEnvelope, false);
        EXPECT_EQ(std::string(behind.View()), "lead" + whole) << b.read << " " << change;
      }
    }
  }
  CKYRHeaderParser p(1);
  p.Read(blocks[0].read.data(), static_cast<int>(blocks[0].read.size()));
  EXPECT_EQ(Written(p, true, false),
            "From <a@b.example> x\r\nA: 1\r\nSubject: café\r\nX-B: café\r\nTo: a@b.example\r\nC: 2 folded\r\n\r\n");
}

}  // namespace
