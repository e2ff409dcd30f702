// Entry texts read as IP addresses: each "." ends a field, empty and missing fields are 0.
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

TEST(DottedAddress, OnlyDigitsAndDotsMakeAnAddress) {
  EXPECT_TRUE(OnlyDigitsAndDots(L"10..5"));
  EXPECT_TRUE(OnlyDigitsAndDots(L""));
  EXPECT_FALSE(OnlyDigitsAndDots(L"10.0.0.1/8"));
  EXPECT_FALSE(OnlyDigitsAndDots(L"mail.example.test"));
}

}  // namespace
