// The parser kit: the CPU budget with a replaced clock, and the parser base's buffer ownership.
#include <gtest/gtest.h>

#include "family/parsekit/CParserBase.h"
#include "family/parsekit/CThreadTime.h"

namespace {

int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

TEST(ThreadTime, TimedOutWhenElapsedReachesLimit) {
  g_now = 5'000'000'000;
  CThreadTime budget(&FakeClock);
  struct {
    int64_t elapsedMs;
    int32_t limit;
    bool timedOut;
  } cases[] = {{0, 0, true}, {0, 1, false}, {999, 1, false}, {1000, 1, true}, {8999, 9, false},
               {9000, 9, true}, {0, -1, true}};
  for (const auto& c : cases) {
    g_now = 5'000'000'000 + c.elapsedMs * 1'000'000;
    EXPECT_EQ(budget.CheckHasTimedOut(c.limit), c.timedOut) << c.elapsedMs << " ms, limit " << c.limit;
    EXPECT_EQ(budget.GetTimeUsedInMS(), c.elapsedMs);
  }
  budget.Reset();
  EXPECT_EQ(budget.GetTimeUsedInMS(), 0);
  EXPECT_FALSE(budget.CheckHasTimedOut(1));
}

TEST(ThreadTime, CountsOnlyThisThreadsCpu) {
  CThreadTime budget;
  int64_t before = CThreadTime::ThreadCpuNanoseconds();
  volatile uint64_t sink = 0;
  while (CThreadTime::ThreadCpuNanoseconds() - before < 30'000'000) sink = sink + 1;
  EXPECT_GE(budget.GetTimeUsedInMS(), 30);
  EXPECT_LT(budget.GetTimeUsedInMS(), 5000);
}

class Holder : public CParserBase {
 public:
  Holder() : CParserBase("holder") {}
  using CParserBase::BorrowBuffer;
  using CParserBase::CreateBuffer;
  using CParserBase::OwnsBuffer;
  using CParserBase::ResetBuffer;
};

TEST(ParserBase, OwnsOnlyWhatItCreates) {
  Holder h;
  EXPECT_STREQ(h.GetName(), "holder");
  EXPECT_EQ(h.GetBuffer(), nullptr);
  EXPECT_TRUE(h.CreateBuffer(4));
  EXPECT_TRUE(h.OwnsBuffer());
  EXPECT_EQ(h.GetLength(), 4);
  char data[] = "abc";
  h.BorrowBuffer(data, 3);
  EXPECT_FALSE(h.OwnsBuffer());
  EXPECT_EQ(h.GetBuffer(), data);
  h.ResetBuffer();
  EXPECT_EQ(h.GetBuffer(), nullptr);
  EXPECT_EQ(h.GetLength(), 0);
  EXPECT_FALSE(h.CreateBuffer(0));
  EXPECT_FALSE(h.CreateBuffer(int64_t(1) << 40));
  EXPECT_EQ(h.Parse(data, 3, nullptr), nullptr);
  EXPECT_EQ(h.ParseFile("x", nullptr), nullptr);
}

}  // namespace
