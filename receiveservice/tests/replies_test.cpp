// SMTP replies, their wire form and combination; the configuration snapshot's lifetime; the service
// statistics.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_Response.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"
#include "receiveservice/smtp/amSMTP_ServerConfigFactory.h"

namespace {

// Copies exactly GetLength bytes from the reply's buffer, so every comparison covers the whole
// wire form byte for byte and leaves out any terminating NUL.
std::string Wire(amSMTP_Response& reply) { return std::string(reply.GetBuffer(), reply.GetLength()); }

// Every test goes through the one shared factory instance.
amSMTP_ResponseFactory& Factory() { return amSMTP_ResponseFactory::Instance(); }

// One formatting case: the reply text, its code and the exact bytes expected on the wire.
struct FormatCase {
  const char* text;
  int code;
  const char* wire;
};

TEST(ReplyFormat, TextsBecomeMultiLineReplies) {
  // In the first case CRLF, a bare CR and a bare LF each end a line and the trailing breaks add no
  // empty line, giving a, b and c, where every line but the last takes "250-" and the last takes
  // "250 ". An empty text still makes one line, and an inner blank line such as the one in
  // "x\n\ny" is kept as "220-".
  const FormatCase cases[] = {
      {"a\r\nb\rc\n\n", 250, "250-a\r\n250-b\r\n250 c\r\n"},
      {"OK", 250, "250 OK\r\n"},
      {"", 354, "354 \r\n"},
      {"one\ntwo", 214, "214-one\r\n214 two\r\n"},
      {"x\n\ny", 220, "220-x\r\n220-\r\n220 y\r\n"},
  };
  for (const FormatCase& c : cases) {
    // Line breaks of the format itself make the lines (none of these texts has a '%').
    std::unique_ptr<amSMTP_Response> formatted = Factory().Create(c.code, c.text);
    ASSERT_NE(formatted, nullptr);
    // A reply built from a format reports itself as not formatted, yet its buffer already holds
    // the full wire form.
    EXPECT_FALSE(formatted->IsFormatted()) << c.text;
    EXPECT_EQ(Wire(*formatted), c.wire) << c.text;
    // The length counts the wire bytes only, with no terminator.
    EXPECT_EQ(formatted->GetLength(), std::string(c.wire).size());
    // A ready text gives the same wire form at once.
    std::unique_ptr<amSMTP_Response> ready = Factory().CreateText(c.code, CBufferEx<char>(c.text));
    EXPECT_TRUE(ready->IsFormatted());
    EXPECT_EQ(Wire(*ready), c.wire) << c.text;
  }
}

TEST(ReplyFormat, ArgumentsFillTheFormatButAreNeverFormatsThemselves) {
  // The argument's "%s" and "%n" come out literally because the argument is only substituted and
  // never read as a format.
  std::unique_ptr<amSMTP_Response> reply = Factory().Create(250, "%s Recipient OK", "<a%s%n@b>");
  EXPECT_EQ(Wire(*reply), "250 <a%s%n@b> Recipient OK\r\n");
  std::unique_ptr<amSMTP_Response> three = Factory().Create(421, "%s-%s-%s", "1", "2", "3");
  EXPECT_EQ(Wire(*three), "421 1-2-3\r\n");
  // Line breaks inside an argument (peer text) never make lines of their own.
  std::unique_ptr<amSMTP_Response> split = Factory().Create(250, "%s Sender OK", "<a\r\n250 b>\rc\n");
  // Each CR and each LF of the argument becomes one space: "\r\n" after "<a" gives two spaces, the
  // CR before "c" gives one, and the trailing LF gives the space before the format's own "
  // Sender".
  EXPECT_EQ(Wire(*split), "250 <a  250 b> c  Sender OK\r\n");
}

TEST(ReplyFormat, WireBytesAreTakenAsGiven) {
  const char bytes[] = "250 raw\r\n";
  // The length passed excludes the array's terminating NUL, so the reply holds the nine wire
  // bytes.
  amSMTP_Response reply(250, bytes, sizeof bytes - 1);
  EXPECT_TRUE(reply.IsFormatted());
  EXPECT_EQ(Wire(reply), bytes);
  // The buffer still ends in a NUL one past its length.
  EXPECT_EQ(reply.GetBuffer()[reply.GetLength()], '\0');
}

TEST(ReplyCombine, JoinedTextsMakeOneReplyWithTheFirstCode) {
  std::unique_ptr<amSMTP_Response> first = Factory().Create(220, "%s ready\r\n", "mx");
  std::unique_ptr<amSMTP_Response> second = Factory().Create(250, "second line\n");
  second->SetClose();
  // The first text's own trailing CRLF makes no empty line when joined. The code comes from the
  // first reply and the close flag comes from the second.
  std::unique_ptr<amSMTP_Response> joined = Factory().Combine(*first, *second, true);
  EXPECT_EQ(joined->GetCode(), 220);
  EXPECT_TRUE(joined->IsClose());
  EXPECT_EQ(Wire(*joined), "220-mx ready\r\n220 second line\r\n");
}

TEST(ReplyCombine, UnjoinedRepliesKeepTheirOwnLines) {
  std::unique_ptr<amSMTP_Response> first = Factory().Create(250, "OK");
  std::unique_ptr<amSMTP_Response> second = Factory().Create(550, "no");
  // Without joining, the two wire forms are simply written one after the other; neither reply
  // closes, so the result does not close.
  std::unique_ptr<amSMTP_Response> both = Factory().Combine(*first, *second, false);
  EXPECT_EQ(Wire(*both), "250 OK\r\n550 no\r\n");
  EXPECT_EQ(both->GetCode(), 250);
  EXPECT_FALSE(both->IsClose());
  // Joining a reply that is already on the wire falls back to sending both as they are.
  std::unique_ptr<amSMTP_Response> ready = Factory().CreateText(250, CBufferEx<char>("ready"));
  std::unique_ptr<amSMTP_Response> text = Factory().Create(251, "later");
  EXPECT_EQ(Wire(*Factory().Combine(*ready, *text, true)), "250 ready\r\n251 later\r\n");
}

TEST(ReplyCombine, ListIsOneWriteInOrderClosingWhenAnyCloses) {
  // Each pass builds a fresh list: once with no closing reply and once with the second one
  // closing.
  for (bool closeSecond : {false, true}) {
    amSMTP_ResponseList list;
    list.push_back(Factory().Create(250, "first"));
    list.push_back(Factory().Create(550, "second"));
    if (closeSecond) list.back()->SetClose();
    std::unique_ptr<amSMTP_Response> combined = Factory().Combine(list, false);
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(Wire(*combined), "250 first\r\n550 second\r\n");
    // The closing reply's code decides how the session ends (a 550 that closes leaves QUIT only), as it
    // would had it been written alone; without one, the first reply's code.
    EXPECT_EQ(combined->GetCode(), closeSecond ? 550 : 250);
    EXPECT_EQ(combined->IsClose(), closeSecond);
    EXPECT_EQ(list.size(), 2u);
    // Passing true consumes the list, while the false call above left both entries in place.
    Factory().Combine(list, true);
    EXPECT_TRUE(list.empty());
  }
  amSMTP_ResponseList empty;
  // An empty list gives no reply at all.
  EXPECT_EQ(Factory().Combine(empty, true), nullptr);
}

TEST(ServerConfigSnapshot, SessionsKeepTheirSnapshotUntilTheLastLetsGo) {
  amSMTP_ServerConfigFactory factory;
  // A new factory has no snapshot until one is set; the weak_ptr watches the old snapshot without
  // keeping it alive.
  EXPECT_EQ(factory.GetCurrent(), nullptr);
  auto old = std::make_shared<amSMTP_ServerConfig>();
  old->serverName = "old.example";
  std::weak_ptr<amSMTP_ServerConfig> watch = old;
  // After the move, the factory and later the session hold the only references to the old
  // snapshot.
  factory.SetCurrent(std::move(old));
  std::shared_ptr<amSMTP_ServerConfig> session = factory.GetCurrent();

  auto fresh = std::make_shared<amSMTP_ServerConfig>();
  fresh->serverName = "new.example";
  factory.SetCurrent(fresh);
  EXPECT_STREQ(session->serverName.GetData(), "old.example");
  EXPECT_STREQ(factory.GetCurrent()->serverName.GetData(), "new.example");
  // Replacing the current snapshot does not free the old one while a session still holds it.
  EXPECT_FALSE(watch.expired());
  session.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(ServerConfigSnapshot, CopiesCarryEveryField) {
  amSMTP_ServerConfig original;
  original.serverName = "mx.example";
  // The field is read back with load(), so the copy and the assignment must carry that atomic
  // field along with the plain ones.
  original.certificateInvalid = 1;
  original.certificateId = L"cert-7";
  original.config.setSMTPTimeout(42);
  amSMTP_ServerConfig copy(original);
  amSMTP_ServerConfig assigned;
  assigned = original;
  for (const amSMTP_ServerConfig* c : {&copy, &assigned}) {
    EXPECT_STREQ(c->serverName.GetData(), "mx.example");
    EXPECT_EQ(c->certificateInvalid.load(), 1);
    EXPECT_EQ(c->certificateId, L"cert-7");
    EXPECT_EQ(c->config.getSMTPTimeout(), 42u);
  }
}

TEST(ServiceStatistics, BytesAreCountedInMegabytesAndReset) {
  // The statistics are static and shared, so they are reset first to keep other tests' counts out.
  amSMTP_CommandParser::ResetStatistics();
  amSMTP_CommandParser::AddBytes(1048576);
  amSMTP_CommandParser::AddBytes(524288);
  amSMTP_CommandParser::AddMessage();
  amSMTP_CommandParser::AddMessage();
  double count = 0;
  double megabytes = 0;
  amSMTP_CommandParser::GetStatistics(count, megabytes);
  EXPECT_DOUBLE_EQ(count, 2.0);
  // One megabyte here is 1048576 bytes, so 1048576 + 524288 bytes give 1.5.
  EXPECT_DOUBLE_EQ(megabytes, 1.5);
  // Counts above 2 GiB are unsigned.
  amSMTP_CommandParser::AddBytes(0xC0000000u);
  amSMTP_CommandParser::GetStatistics(count, megabytes);
  // 0xC0000000 is 3221225472 bytes, which is 3072 × 1048576.
  EXPECT_DOUBLE_EQ(megabytes, 1.5 + 3072.0);
  amSMTP_CommandParser::ResetStatistics();
  amSMTP_CommandParser::GetStatistics(count, megabytes);
  EXPECT_EQ(count, 0.0);
  EXPECT_EQ(megabytes, 0.0);
}

}  // namespace
