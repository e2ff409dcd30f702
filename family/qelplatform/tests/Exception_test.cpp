// The base exception as the policy and dashboard libraries derive from it: the detail joined with the
// source position and expanded, copies through clone, and the virtual texts.
#include <gtest/gtest.h>

#include <memory>

#include "family/qelplatform/Exception.h"

namespace {

// Built the way the libraries' own exceptions are: (error, file, line, format, arguments...).
class PolicyException : public Exception {
 public:
  enum Error { kInvalid = 1 };
  PolicyException(Error error, const char* file, int line, const wchar_t* format, ...) : Exception(error, file, line) {
    va_list args;
    va_start(args, format);
    setDetailV(format, args);
    va_end(args);
  }
  PolicyException* clone() const override { return new PolicyException(*this); }
  std::wstring type() const override { return L"InboundGate"; }
  std::wstring errorAsString() const override { return getError() == kInvalid ? L"invalid" : Exception::errorAsString(); }
};

TEST(ExceptionTest, DetailJoinsTextWithPositionThenExpandsArguments) {
  struct Case {
    std::wstring expected;
    PolicyException thrown;
  };
  // The cases cover a plain text, two wide %s arguments, "%%" becoming one '%', and a '%' in the
  // file name that must stay literal.
  const Case cases[] = {
      {L"Peer IP and name not set at UNKNOWN, 0",
       PolicyException(PolicyException::kInvalid, "UNKNOWN", 0, L"Peer IP and name not set")},
      {L"Failed to send message to host:61616- Connection is bad at UNKNOWN, 0",
       PolicyException(PolicyException::kInvalid, "UNKNOWN", 0, L"Failed to send message to %s:%s- Connection is bad",
                       L"host", L"61616")},
      {L"50% of 7 at src.cpp, 12", PolicyException(PolicyException::kInvalid, "src.cpp", 12, L"%d%% of %d", 50, 7)},
      // A '%' in the file name is text, not a conversion reading an argument.
      {L"x at odd%sname.cpp, 3", PolicyException(PolicyException::kInvalid, "odd%sname.cpp", 3, L"x")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.thrown.getDetail(), c.expected);
    // toString gives the same text as getDetail for each of these cases.
    EXPECT_EQ(c.thrown.toString(), c.expected);
  }
  EXPECT_EQ(cases[2].thrown.getFile(), "src.cpp");
  EXPECT_EQ(cases[2].thrown.getLine(), 12);
}

TEST(ExceptionTest, BaseFormatsTheSameWay) {
  // In a wide format, %S takes a narrow string argument.
  const Exception e(7, "UNKNOWN", 0, L"code %d for %S", 9, "narrow");
  EXPECT_EQ(e.getDetail(), L"code 9 for narrow at UNKNOWN, 0");
  EXPECT_EQ(e.getError(), 7);
  EXPECT_EQ(e.type(), L"Exception");
  EXPECT_EQ(e.errorAsString(), L"7");
}

TEST(ExceptionTest, CaughtAsBaseKeepsItsKindAndClonesDeeply) {
  std::unique_ptr<Exception> copy;
  try {
    // Thrown as the derived class and caught by base reference, so type() and errorAsString() must
    // dispatch virtually.
    throw PolicyException(PolicyException::kInvalid, "UNKNOWN", 0, L"Cannot evaluate invalid address");
  } catch (const Exception& e) {
    EXPECT_EQ(e.type(), L"InboundGate");
    EXPECT_EQ(e.errorAsString(), L"invalid");
    // The copy is made inside the handler, because `e` ceases to exist once it ends.
    copy.reset(e.clone());
  }
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(dynamic_cast<PolicyException*>(copy.get()), nullptr);
  EXPECT_EQ(copy->type(), L"InboundGate");
  EXPECT_EQ(copy->getDetail(), L"Cannot evaluate invalid address at UNKNOWN, 0");

  const Exception base(3, "f", 1, L"plain");
  // The base class's clone keeps the detail and error code as well.
  std::unique_ptr<Exception> baseCopy(base.clone());
  EXPECT_EQ(baseCopy->type(), L"Exception");
  EXPECT_EQ(baseCopy->getDetail(), base.getDetail());
  EXPECT_EQ(baseCopy->getError(), 3);
}

}  // namespace
