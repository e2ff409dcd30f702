// Computer name, ids, sleeping and interlocked arithmetic; also compiles the umbrella header.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win/Windows.h"

namespace {

// Cuts the host name at its first dot, so "ws1.lab" becomes "ws1". Passing one byte less than the
// zero-filled buffer keeps a terminator even if gethostname truncates.
std::string ShortHostName() {
  char name[256] = {};
  EXPECT_EQ(gethostname(name, sizeof name - 1), 0);
  const std::string full = name;
  return full.substr(0, full.find('.'));
}

TEST(WinSystem, ComputerNameWithItsSizeContract) {
  const std::string host = ShortHostName();
  ASSERT_FALSE(host.empty());
  wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(buf, &size));
  // On success the size is rewritten to the character count without the terminator, which the next
  // check shows.
  EXPECT_EQ(std::wstring(buf), amwin::FromUtf8(host));
  EXPECT_EQ(size, host.size());

  // Too small: ERROR_BUFFER_OVERFLOW and the size needed, terminator included.
  wchar_t tiny[1];
  // The name is asserted non-empty, so a one-character buffer can never hold it plus its
  // terminator, and the call must fail.
  size = 1;
  EXPECT_FALSE(GetComputerNameW(tiny, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, host.size() + 1);
  // The failed call left host.size() + 1 in size, and a buffer of exactly that length succeeds.
  ASSERT_TRUE(GetComputerNameW(buf, &size));  // exactly that much is enough

  char narrow[MAX_COMPUTERNAME_LENGTH + 1];
  size = sizeof narrow;
  ASSERT_TRUE(GetComputerNameA(narrow, &size));
  EXPECT_EQ(std::string(narrow), host);
  // A zero size with a null buffer works as a pure length query on the narrow call too.
  size = 0;
  EXPECT_FALSE(GetComputerNameA(nullptr, &size));
  EXPECT_EQ(size, host.size() + 1);
  // A null size pointer is refused with ERROR_INVALID_PARAMETER instead of being dereferenced.
  EXPECT_FALSE(GetComputerNameW(buf, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(WinSystem, Ids) {
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  // The thread id must equal the kernel thread id from gettid.
  EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(syscall(SYS_gettid)));
  DWORD other = 0;
  // The join comes before any read of other, so the write is visible. The starting value of 0 lets
  // the first check prove the thread really ran.
  std::thread t([&] { other = GetCurrentThreadId(); });
  t.join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, GetCurrentThreadId());
}

TEST(WinSystem, SleepReturns) {
  Sleep(0);
  Sleep(1);
  // A zero return means the full interval elapsed.
  EXPECT_EQ(SleepEx(1, TRUE), 0u);
}

TEST(WinSystem, InterlockedResults) {
  volatile LONG v = 5;
  // Increment and Decrement return the new value. Exchange, ExchangeAdd and CompareExchange return
  // the value held before the call.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 8), 9);  // no match: unchanged
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
  EXPECT_EQ(v, 1);
  // Returns the old value 1, and v becomes 1 + (-3) = -2.
  EXPECT_EQ(InterlockedExchangeAdd(&v, -3), 1);
  EXPECT_EQ(v, -2);
  volatile LONG top = INT32_MAX;
  EXPECT_EQ(InterlockedIncrement(&top), INT32_MIN);  // wraps as on Windows

  volatile LONGLONG w = 1LL << 40;
  EXPECT_EQ(InterlockedIncrement64(&w), (1LL << 40) + 1);
  EXPECT_EQ(InterlockedDecrement64(&w), 1LL << 40);
  // Returns the old 2^40 and leaves 2^40 + 2^33, which the Exchange64 below returns in turn.
  EXPECT_EQ(InterlockedExchangeAdd64(&w, 1LL << 33), 1LL << 40);
  EXPECT_EQ(InterlockedExchange64(&w, 7), (1LL << 40) + (1LL << 33));
  EXPECT_EQ(InterlockedCompareExchange64(&w, 8, 7), 7);
  EXPECT_EQ(w, 8);

  volatile DWORD u = 0xFFFFFFFFu;
  // The DWORD overload wraps 0xFFFFFFFF + 1 to 0 instead of going negative.
  EXPECT_EQ(InterlockedIncrement(&u), 0u);

  int a = 0, b = 0;
  void* volatile p = &a;
  // The comparand &b does not match the current &a, so nothing is swapped and &a comes back.
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &b), &a);
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  EXPECT_EQ(p, &b);
}

TEST(WinSystem, InterlockedCountsAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kEach = 20000;
  volatile LONG count = 0;
  volatile LONGLONG sum = 0;
  volatile LONG casCount = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        InterlockedIncrement(&count);
        InterlockedExchangeAdd64(&sum, 3);
        // This is a compare-and-swap retry loop: it only counts once the value it read is still in
        // place. The million-try bound keeps a livelocked run from hanging; if the bound is ever
        // exhausted, casCount falls short of 160000 and the last check fails.
        for (int tries = 0; tries < 1'000'000; ++tries) {
          const LONG seen = casCount;
          if (InterlockedCompareExchange(&casCount, seen + 1, seen) == seen) break;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // The expected totals are 8 × 20000 = 160000 for the counters and 3 × 160000 = 480000 for sum.
  EXPECT_EQ(count, kThreads * kEach);
  EXPECT_EQ(sum, 3LL * kThreads * kEach);
  EXPECT_EQ(casCount, kThreads * kEach);
}

}  // namespace
