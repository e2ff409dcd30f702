// Entry texts read as IP addresses: each "." ends a field, empty and missing fields are 0; an IP form's
// fields written back as an address or prefix.
#include <gtest/gtest.h>

#include "monitor/connections/DottedAddress.h"

namespace {

TEST(DottedAddress, FieldsAreCutAtEveryDot) {
  struct Case {
    const wchar_t* text;
    std::array<BYTE, 4> fields;
  };
  const Case cases[] = {
      {L"10.1.2.3", {10, 1, 2, 3}},
      {L"10..5", {10, 0, 5, 0}},
      {L".7", {0, 7, 0, 0}},
      {L"192.168", {192, 168, 0, 0}},
      {L"1.2.3.4.5", {1, 2, 3, 4}},
      {L"256.300.0.1", {0, 44, 0, 1}},
      {L"...9", {0, 0, 0, 9}},
      {L"", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(DottedFields(c.text), c.fields) << c.text;
}

// An IP form's fields as an entry: a blank field before a typed one is a 0 of the address, never the end of
// a shorter (wider) prefix; trailing zero fields make the prefix.
TEST(DottedAddress, TypedFieldsMakeTheAddressOrPrefix) {
  struct Case {
    std::array<BYTE, 4> fields;
    int typed;
    const wchar_t* address;
  };
  const Case cases[] = {
      {{10, 20, 30, 40}, 4, L"10.20.30.40"}, {{10, 20, 0, 0}, 4, L"10.20"}, {{10, 0, 0, 5}, 4, L"10.0.0.5"},
      {{10, 0, 30, 0}, 3, L"10.0.30"},       {{0, 0, 0, 7}, 4, L"0.0.0.7"}, {{10, 0, 0, 0}, 1, L"10"},
      {{0, 0, 0, 0}, 4, L""},                {{0, 0, 0, 0}, 0, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(DottedPrefix(c.fields, c.typed), CString(c.address)) << c.address;
}

TEST(DottedAddress, OnlyDigitsAndDotsMakeAnAddress) {
  EXPECT_TRUE(OnlyDigitsAndDots(L"10..5"));
  EXPECT_TRUE(OnlyDigitsAndDots(L""));
  EXPECT_FALSE(OnlyDigitsAndDots(L"10.0.0.1/8"));
  EXPECT_FALSE(OnlyDigitsAndDots(L"mail.example.test"));
}

}  // namespace
