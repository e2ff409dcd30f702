// The DATA body walk: dot-unstuffing from the first line on, the end-of-data line, pipelined bytes after it,
// sequences cut by read boundaries, and the renaming of the sender's X-Envelope-To fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receiveservice/smtp/amSMTP_DataUnstuffer.h"

namespace {

struct Walk {
  std::string out;
  std::string left;  // input not consumed
  bool end = false;
  size_t removed = 0;
};

// Feeds the chunks one after another, as reads would deliver them, keeping what was not consumed.
Walk Feed(const std::vector<std::string>& chunks) {
  amSMTP_DataUnstuffer unstuffer;
  Walk walk;
  for (const std::string& chunk : chunks) {
    walk.left += chunk;
    const size_t consumed = unstuffer.Process(walk.left.data(), walk.left.size(), walk.out, walk.removed);
    walk.left.erase(0, consumed);
  }
  walk.end = unstuffer.IsEndSeen();
  return walk;
}

struct Case {
  const char* name;
  std::string input;
  std::string out;
  std::string left;
  bool end;
};

const Case kCases[] = {
    {"plain", "Subject: x\r\n\r\nbody\r\n.\r\n", "Subject: x\r\n\r\nbody\r\n", "", true},
    {"end right after 354", ".\r\n", "", "", true},
    {"stuffed first line", "..x\r\n.\r\n", ".x\r\n", "", true},
    {"stuffed body lines", "a\r\n..\r\n.x\r\n...\r\n.\r\n", "a\r\n.\r\n.x\r\n..\r\n", "", true},
    {"commands after the end stay", "a\r\n.\r\nMAIL FROM:<a@b>\r\nQUIT\r\n", "a\r\n", "MAIL FROM:<a@b>\r\nQUIT\r\n", true},
    {"dot CR without LF is data", "\r\n.\rx\r\n.\r\n", "\r\n.\rx\r\n", "", true},
    {"dot inside a line", "a.\r\nb\r\n.\r\n", "a.\r\nb\r\n", "", true},
    {"bare CR and LF are data", "a\rb\nc\r\n.\r\n", "a\rb\nc\r\n", "", true},
    {"no end yet keeps the dot", "abc\r\n.", "abc\r\n", ".", false},
    {"no end yet keeps the CR", "abc\r", "abc", "\r", false},
    {"dot CR at the input end waits", "abc\r\n.\r", "abc\r\n", ".\r", false},
    {"8-bit bytes pass", "\xC3\xA9t\xE9\r\n.\r\n", "\xC3\xA9t\xE9\r\n", "", true},
};

TEST(DataUnstufferTest, WalksBodies) {
  for (const Case& c : kCases) {
    const Walk walk = Feed({c.input});
    EXPECT_EQ(walk.out, c.out) << c.name;
    EXPECT_EQ(walk.left, c.left) << c.name;
    EXPECT_EQ(walk.end, c.end) << c.name;
  }
}

// Every read boundary gives the same message: partial sequences wait for the next read.
TEST(DataUnstufferTest, AnySplitGivesTheSameMessage) {
  const std::string message =
      "X-Envelope-To: <x@y>\r\nSubject: s\r\n\r\n..a\r\n.\rb\r\nX-Envelope-To: kept\r\n..\r\n.\r\nNOOP\r\n";
  const Walk whole = Feed({message});
  ASSERT_TRUE(whole.end);
  ASSERT_EQ(whole.left, "NOOP\r\n");
  for (size_t split = 1; split < message.size(); ++split) {
    const Walk parts = Feed({message.substr(0, split), message.substr(split)});
    EXPECT_EQ(parts.out, whole.out) << "split at " << split;
    EXPECT_EQ(parts.left, whole.left) << "split at " << split;
    EXPECT_TRUE(parts.end) << "split at " << split;
  }
  std::vector<std::string> bytes;
  for (char c : message) bytes.emplace_back(1, c);
  EXPECT_EQ(Feed(bytes).out, whole.out) << "one byte per read";
}

TEST(DataUnstufferTest, CountsRemovedBytes) {
  const Walk walk = Feed({"..a\r\n..\r\n.\r\n"});
  EXPECT_EQ(walk.removed, 2u + 3u) << "two stuffing dots and the end line";
}

// Every header field named X-Envelope-To is renamed, whatever follows the name; the body is left alone.
TEST(DataUnstufferTest, RenamesEnvelopeFieldsOfTheHeaderOnly) {
  const Walk walk = Feed({
      "X-Envelope-To: <a@b>\r\n"
      "x-envelope-to:<c@d>\r\n"
      "X-ENVELOPE-TO\t : e\r\n"
      "X-Envelope-Tox: not this\r\n"
      "Subject: X-Envelope-To: not this either\r\n"
      "\r\n"
      "X-Envelope-To: body line\r\n"
      ".\r\n"});
  EXPECT_EQ(walk.out,
            "X-Old-Envelope-To: <a@b>\r\n"
            "x-Old-envelope-to:<c@d>\r\n"
            "X-Old-ENVELOPE-TO\t : e\r\n"
            "X-Envelope-Tox: not this\r\n"
            "Subject: X-Envelope-To: not this either\r\n"
            "\r\n"
            "X-Envelope-To: body line\r\n");
}

TEST(DataUnstufferTest, RenamesAFieldNameCutByAReadBoundary) {
  const Walk walk = Feed({"Subject: a\r\nX-Enve", "lope-To", ": <a@b>\r\n\r\n.\r\n"});
  EXPECT_EQ(walk.out, "Subject: a\r\nX-Old-Envelope-To: <a@b>\r\n\r\n");
}

// Blanks after the name are not held back without bound while the colon is awaited.
TEST(DataUnstufferTest, HoldsBackLittleInput) {
  const Walk walk = Feed({"X-Envelope-To" + std::string(5000, ' ')});
  EXPECT_LT(walk.left.size(), 1000u);
  EXPECT_EQ(walk.out.substr(0, 17), "X-Old-Envelope-To");
}

}  // namespace
