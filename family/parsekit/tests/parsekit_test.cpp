// The parser kit: the CPU budget with a replaced clock, the parser base's buffer ownership and large blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "family/parsekit/CLargeBlock.h"
#include "family/parsekit/CParserBase.h"
#include "family/parsekit/CThreadTime.h"

namespace {

// The fake clock's time. Each test sets it before the budget reads it.
int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

TEST(ThreadTime, TimedOutWhenElapsedReachesLimit) {
  g_now = 5'000'000'000;
  // The budget starts at 5,000,000,000 ns. With a replaced clock every check reads the clock.
  CThreadTime budget(&FakeClock);
  struct {
    int64_t elapsedMs;
    int32_t limit;
    bool timedOut;
  } cases[] = {{0, 0, true}, {0, 1, false}, {999, 1, false}, {1000, 1, true}, {8999, 9, false},
               {9000, 9, true}, {0, -1, true}};
  // {999, 1}: 999,000,000 ns is below the 1,000,000,000 ns limit, so the budget has not timed out.
  // {1000, 1} reaches the limit, so it has timed out. {0, -1} times out because the limit is not
  // positive.
  for (const auto& c : cases) {
    g_now = 5'000'000'000 + c.elapsedMs * 1'000'000;
    EXPECT_EQ(budget.CheckHasTimedOut(c.limit), c.timedOut) << c.elapsedMs << " ms, limit " << c.limit;
    EXPECT_EQ(budget.GetTimeUsedInMS(), c.elapsedMs);
  }
  // The start moves to the last case's time, so the time used is 0 again.
  budget.Reset();
  EXPECT_EQ(budget.GetTimeUsedInMS(), 0);
  EXPECT_FALSE(budget.CheckHasTimedOut(1));
}

// The default clock: the loop spins until this thread's own CPU clock has moved 30 ms. The upper
// bound is deliberately loose.
TEST(ThreadTime, CountsOnlyThisThreadsCpu) {
  CThreadTime budget;
  int64_t before = CThreadTime::ThreadCpuNanoseconds();
  volatile uint64_t sink = 0;
  while (CThreadTime::ThreadCpuNanoseconds() - before < 30'000'000) sink = sink + 1;
  EXPECT_GE(budget.GetTimeUsedInMS(), 30);
  EXPECT_LT(budget.GetTimeUsedInMS(), 5000);
}

// Exposes the protected buffer operations to the tests.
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
  // 4 bytes is below the 1 MiB threshold, so the buffer comes from the heap.
  EXPECT_TRUE(h.CreateBuffer(4));
  EXPECT_TRUE(h.OwnsBuffer());
  EXPECT_EQ(h.GetLength(), 4);
  char data[] = "abc";
  // Borrowing first frees the owned buffer.
  h.BorrowBuffer(data, 3);
  EXPECT_FALSE(h.OwnsBuffer());
  EXPECT_EQ(h.GetBuffer(), data);
  h.ResetBuffer();
  EXPECT_EQ(h.GetBuffer(), nullptr);
  EXPECT_EQ(h.GetLength(), 0);
  EXPECT_FALSE(h.CreateBuffer(0));
  // 2^40 exceeds INT_MAX, so it is refused before any allocation is tried.
  EXPECT_FALSE(h.CreateBuffer(int64_t(1) << 40));
  EXPECT_EQ(h.Parse(data, 3, nullptr), nullptr);
  EXPECT_EQ(h.ParseFile("x", nullptr), nullptr);
}

// Sizes 1 and step - 1 round up to one step. A size of exactly step stays as it is. step + 1 gives
// (2·step)/step·step = 2 steps.
TEST(LargeBlock, WholeAlignedHugePagesThatMove) {
  const size_t step = CLargeBlock::kStep;
  for (size_t size : {size_t(1), step - 1, step, step + 1}) {
    CLargeBlock block(size);
    ASSERT_NE(block.Data(), nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.Data()) % step, 0u) << size;
    EXPECT_EQ(block.Size(), (size + step - 1) / step * step) << size;
    block.Data()[0] = 'a';
    block.Data()[block.Size() - 1] = 'z';  // the whole rounded size is usable
    CLargeBlock moved(std::move(block));
    EXPECT_EQ(block.Data(), nullptr);
    EXPECT_EQ(block.Size(), 0u);
    // After the move block.Size() is 0, so this reads the first byte.
    EXPECT_EQ(moved.Data()[block.Size()], 'a');
    EXPECT_EQ(moved.Data()[moved.Size() - 1], 'z');
  }
  EXPECT_EQ(CLargeBlock(0).Data(), nullptr);
}

TEST(ParserBase, LargeBufferIsOwnedAndWhole) {
  Holder h;
  // 3 MiB is at or above the threshold, so the buffer is a large block. That block is rounded to 4
  // MiB, while the length stays 3 MiB.
  const int64_t size = int64_t(3) << 20;
  ASSERT_TRUE(h.CreateBuffer(size));
  EXPECT_TRUE(h.OwnsBuffer());
  EXPECT_EQ(h.GetLength(), size);
  h.GetBuffer()[0] = 'a';
  h.GetBuffer()[size - 1] = 'z';
  EXPECT_EQ(h.GetBuffer()[0] + h.GetBuffer()[size - 1], 'a' + 'z');
  // CreateBuffer resets first, so the large block is unmapped before the small buffer is made.
  ASSERT_TRUE(h.CreateBuffer(5));  // replacing the large buffer frees it
  EXPECT_EQ(h.GetLength(), 5);
  h.ResetBuffer();
  EXPECT_FALSE(h.OwnsBuffer());
}

}  // namespace
