// Structured exceptions: the translator maps codes to the recoverable and unrecoverable classes, each
// thread has its own translator, and a scope puts the previous one back.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "family/qel_system/CSEHException.h"

namespace {

// Each code is raised with the scope's translator in place. The catch clause that fires shows
// which class the code was sorted into; an exception of neither class escapes and fails the test.
TEST(StructuredExceptions, TranslatorSortsCodesIntoRecoverableAndNot) {
  struct Case {
    DWORD code;
    bool recoverable;
    const char* text;
  } cases[] = {
      {EXCEPTION_ACCESS_VIOLATION, true, "Access violation (0xC0000005)"},
      {EXCEPTION_INT_DIVIDE_BY_ZERO, true, "Integer divide by zero (0xC0000094)"},
      {EXCEPTION_FLT_DIVIDE_BY_ZERO, true, "Floating-point divide by zero (0xC000008E)"},
      {EXCEPTION_FLT_OVERFLOW, true, "Floating-point overflow (0xC0000091)"},
      {EXCEPTION_FLT_UNDERFLOW, true, "Floating-point underflow (0xC0000093)"},
      {EXCEPTION_STACK_OVERFLOW, false, "Stack overflow (0xC00000FD)"},
      {0xE06D7363u, false, "Structured exception 0xE06D7363"},
  };
  // Made with no translator given, the scope installs the translator that sorts codes into the two
  // classes, for this thread only, for the rest of the test.
  CSETranslatorScope translator;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      RaiseStructuredException(c.code);
    } catch (const CRecoverableSEHException& e) {
      EXPECT_TRUE(c.recoverable);
      EXPECT_EQ(c.code, e.GetExceptionCode());
      EXPECT_STREQ(c.text, e.what());
      EXPECT_GT(e.GetStackTrace().GetFrameCount(), 0u);
      continue;
    } catch (const CUnrecoverableSEHException& e) {
      EXPECT_FALSE(c.recoverable);
      EXPECT_EQ(c.code, e.GetExceptionCode());
      EXPECT_STREQ(c.text, e.what());
      continue;
    }
  }
  // Constructed directly, the base class returns the text it was given from what().
  EXPECT_STREQ("own text", CSEHException(1, "own text").what());
}

// g_calls counts the calls to CountingTranslator, so the test can tell which translator handled
// each raise.
int g_calls = 0;
void CountingTranslator(unsigned int code, SEExceptionPointers*) {
  ++g_calls;
  throw CSEHException(code, "counted");
}

TEST(StructuredExceptions, TranslatorIsPerThreadAndScoped) {
  // This thread starts with no translator; the call returns the previous one, which is null.
  EXPECT_EQ(nullptr, SetSETranslator(nullptr));
  {
    CSETranslatorScope outer(&CountingTranslator);
    {
      // The inner scope replaces the counting translator, so the raise inside it is not counted
      // and comes out as the recoverable class.
      CSETranslatorScope inner;
      EXPECT_THROW(RaiseStructuredException(EXCEPTION_ACCESS_VIOLATION), CRecoverableSEHException);
    }
    try {
      RaiseStructuredException(EXCEPTION_ACCESS_VIOLATION);
      ADD_FAILURE() << "no exception";
    } catch (const CSEHException& e) {
      EXPECT_STREQ("counted", e.what()) << "the outer translator is back";
    }
    EXPECT_EQ(1, g_calls);

    // Another thread has no translator of its own: the default classes come out there.
    bool recoverable = false;
    // A raise on another thread goes to that thread's translator, not this one's. It comes out
    // recoverable, and g_calls stays at 1.
    std::thread other([&recoverable] {
      try {
        RaiseStructuredException(EXCEPTION_INT_DIVIDE_BY_ZERO);
      } catch (const CRecoverableSEHException&) {
        recoverable = true;
      }
    });
    other.join();
    EXPECT_TRUE(recoverable);
    EXPECT_EQ(1, g_calls);
  }
  // After the outer scope ends, the thread is back to having no translator.
  EXPECT_EQ(nullptr, SetSETranslator(nullptr)) << "the scope removed its translator";
}

}  // namespace
