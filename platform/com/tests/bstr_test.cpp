// BSTR allocation, lengths, embedded nulls and the RAII holder.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "platform/com/Bstr.h"
#include "platform/com/BstrPtr.h"

namespace {

// Reads the 32-bit length prefix stored just before the first character. It counts bytes, so 12
// characters give 12 * sizeof(OLECHAR). memcpy is used because the bytes are read through a char
// pointer.
uint32_t PrefixOf(BSTR text) {
  uint32_t prefix = 0;
  std::memcpy(&prefix, reinterpret_cast<const char*>(text) - sizeof(uint32_t), sizeof(prefix));
  return prefix;
}

struct LenCase {
  std::wstring text;
  UINT length;
};

class BstrLengthTest : public ::testing::TestWithParam<LenCase> {};

TEST_P(BstrLengthTest, KeepsCharactersPrefixAndTerminator) {
  const LenCase& c = GetParam();
  // Exactly `length` characters are copied, whatever the source holds: "prefix only" with 6 keeps
  // "prefix", embedded nulls are kept, and the last case keeps the first two wide units of its
  // text.
  BSTR text = SysAllocStringLen(c.text.data(), c.length);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), c.length);
  EXPECT_EQ(SysStringByteLen(text), c.length * sizeof(OLECHAR));
  EXPECT_EQ(PrefixOf(text), c.length * sizeof(OLECHAR));
  EXPECT_EQ(std::wstring(text, SysStringLen(text)), c.text.substr(0, c.length));
  // A terminator is written after the counted characters even when the copied text already
  // contains nulls.
  EXPECT_EQ(text[c.length], L'\0');
  SysFreeString(text);
}

INSTANTIATE_TEST_SUITE_P(Texts, BstrLengthTest,
                         ::testing::Values(LenCase{L"", 0}, LenCase{L"zone.example", 12},
                                           LenCase{std::wstring(L"a\0b\0", 4), 4},  // embedded nulls kept
                                           LenCase{L"prefix only", 6}, LenCase{L"\u00e9\U0001F600", 2}));

TEST(Bstr, AllocStringStopsAtTerminator) {
  BSTR text = SysAllocString(L"bl.test");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 7u);
  EXPECT_STREQ(text, L"bl.test");
  SysFreeString(text);
}

TEST(Bstr, NullAndEmptyCases) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);

  // A null source with a length makes a string of that many zero characters; the loop runs to
  // index 5 inclusive to check the terminator as well.
  BSTR zeroed = SysAllocStringLen(nullptr, 5);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(SysStringLen(zeroed), 5u);
  for (UINT i = 0; i <= 5; ++i) EXPECT_EQ(zeroed[i], L'\0') << i;
  SysFreeString(zeroed);
}

TEST(Bstr, LengthBeyondThePrefixIsRefused) {
  // For both lengths the byte count, together with the prefix and terminator, no longer fits in 32
  // bits, so no string is made.
  EXPECT_EQ(SysAllocStringLen(nullptr, std::numeric_limits<UINT>::max()), nullptr);
  EXPECT_EQ(SysAllocStringLen(nullptr, std::numeric_limits<UINT>::max() / sizeof(OLECHAR)), nullptr);
}

TEST(Bstr, ReAllocReplacesAndFreesTheOld) {
  BSTR text = SysAllocString(L"old");
  ASSERT_EQ(SysReAllocString(&text, L"newer text"), TRUE);
  EXPECT_EQ(SysStringLen(text), 10u);
  EXPECT_STREQ(text, L"newer text");
  // A null source frees the old string and leaves the slot null, yet still reports TRUE; only a
  // null slot pointer gives FALSE.
  ASSERT_EQ(SysReAllocString(&text, nullptr), TRUE);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(SysReAllocString(nullptr, L"x"), FALSE);
}

TEST(BstrPtr, OwnsMovesAndHandsOutTheSlot) {
  // Built from a std::wstring, so the embedded null is part of the three characters.
  amcom::BstrPtr first(std::wstring(L"a\0b", 3));
  EXPECT_EQ(first.str(), std::wstring(L"a\0b", 3));
  amcom::BstrPtr second(std::move(first));
  // The move leaves the source holding nothing, so only one holder frees the string.
  EXPECT_EQ(first.get(), nullptr);
  EXPECT_EQ(second.str().size(), 3u);

  // out() frees what was held before the callee writes the slot.
  BSTR* slot = second.out();
  ASSERT_EQ(*slot, nullptr);
  *slot = SysAllocString(L"written");
  EXPECT_EQ(second.str(), L"written");

  // release() hands ownership out and leaves the holder empty, so the test frees the string
  // itself; a default holder's str() is empty.
  BSTR released = second.release();
  EXPECT_EQ(second.get(), nullptr);
  EXPECT_EQ(amcom::BstrPtr().str(), L"");
  SysFreeString(released);
}

}  // namespace
