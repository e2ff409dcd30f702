// FormatMessageW: message tables of a bundle, caller texts and system texts, inserts from a va_list and from an
// array, buffer rules, missing ids, and the severity bits of message ids.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "platform/resources/tests/BundleFixture.h"
#include "platform/resources/LibraryHandle.h"
#include "platform/resources/LocalMemory.h"
#include "platform/resources/MessageApi.h"
#include "platform/resources/MessageSeverity.h"
#include "platform/resources/ResourceApi.h"
#include "platform/win/WinError.h"

namespace {

// FormatMessageW with inserts from this call's variable arguments, as the log helpers call it.
DWORD FormatV(DWORD flags, LPCVOID source, DWORD id, LPWSTR buffer, DWORD size, ...) {
  // va_start anchors on size, the last named parameter, and FormatMessageW gets the address of
  // args, so it takes %1, %2 and so on in order from the arguments after size.
  va_list args;
  va_start(args, size);
  const DWORD n = FormatMessageW(flags, source, id, 0, buffer, size, &args);
  va_end(args);
  return n;
}

// With FORMAT_MESSAGE_ARGUMENT_ARRAY the last parameter is read as an array holding one DWORD_PTR
// per insert, %1 in element 0. The casts only fit that array to the va_list* parameter type.
DWORD FormatArray(DWORD flags, LPCVOID source, DWORD id, LPWSTR buffer, DWORD size, const DWORD_PTR* args) {
  return FormatMessageW(flags | FORMAT_MESSAGE_ARGUMENT_ARRAY, source, id, 0, buffer, size,
                        reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
}

class FormatMessage : public BundleFixture {
 protected:
  void SetUp() override {
    BundleFixture::SetUp();
    // Each table line is an id, decimal or 0x, and its text. The written \\r\\n is the table's
    // escape for CR LF, so ids 2 and 0x40000135 end in CR LF and 0x80000026 does not.
    Write("Log_res/messages.txt",
          "0x80000026 R[%1!d!] SYNTAX ERROR String: %2  word: %3\n"
          "2 RC[%1!d!] MimeLetter: Created Ferrin Header for message %2.\\r\\n\n"
          "0x40000135 Released the IP (%1) from the deny list\\r\\n\n");
    // LoadBundle turns the library name into the folder Log_res under root_, so the bundle read is
    // the one written just above.
    module_.Reset(amres::LoadBundle(L"\\Log_res.dll", root_));
    ASSERT_TRUE(module_);
  }

  amres::LibraryHandle module_;
};

TEST_F(FormatMessage, FromBundleWithVaList) {
  wchar_t buffer[256];
  // %1!d! takes 7 as an int and %2 and %3 take wide strings; the returned count is the text's
  // length without the terminator.
  DWORD n = FormatV(FORMAT_MESSAGE_FROM_HMODULE, module_.Get(), 0x80000026, buffer, 256, 7, L"MAIL FRM:x", L"from");
  EXPECT_EQ(std::wstring(buffer), L"R[7] SYNTAX ERROR String: MAIL FRM:x  word: from");
  EXPECT_EQ(n, std::wstring(buffer).size());
  // A negative int given to %1!d! prints with its sign, and the CR LF from the table's escape ends
  // the text.
  FormatV(FORMAT_MESSAGE_FROM_HMODULE, module_.Get(), 2, buffer, 256, -3, L"/q/msg.eml");
  EXPECT_STREQ(buffer, L"RC[-3] MimeLetter: Created Ferrin Header for message /q/msg.eml.\r\n");
}

TEST_F(FormatMessage, FromBundleWithArray) {
  wchar_t buffer[256];
  // Integers go in as values and strings as pointers cast to DWORD_PTR; the result matches the
  // va_list call above.
  const DWORD_PTR args[] = {7, reinterpret_cast<DWORD_PTR>(L"MAIL FRM:x"), reinterpret_cast<DWORD_PTR>(L"from")};
  FormatArray(FORMAT_MESSAGE_FROM_HMODULE, module_.Get(), 0x80000026, buffer, 256, args);
  EXPECT_STREQ(buffer, L"R[7] SYNTAX ERROR String: MAIL FRM:x  word: from");
}

TEST(FormatMessageArray, InsertKinds) {
  struct Case {
    const wchar_t* format;
    DWORD_PTR arg;
    const wchar_t* expected;
  };
  // Each case formats one argument, possibly used several times. !5d! pads on the left to width 5
  // and !-4u! pads on the right. 0xFFFFFFFF printed by d is -1 because values are 32-bit unless
  // I64 is given. S and hs read a narrow string, while a plain %1 reads a wide one. %% is a
  // percent sign, %n is CR LF and %t a tab. %0 ends the output, so " never" is dropped.
  const Case cases[] = {
      {L"[%1!5d!]", 255, L"[  255]"},
      {L"[%1!-4u!]", 7, L"[7   ]"},
      {L"%1!x!/%1!X!/%1!08x!", 0xBEEF, L"beef/BEEF/0000beef"},
      {L"%1!d!", 0xFFFFFFFFu, L"-1"},  // 32-bit unless the insert says otherwise
      {L"%1!I64d!", static_cast<DWORD_PTR>(-5000000000LL), L"-5000000000"},
      {L"%1!S!|%1!hs!", reinterpret_cast<DWORD_PTR>("narrow"), L"narrow|narrow"},
      {L"%1|%1!s!|%1!ls!", reinterpret_cast<DWORD_PTR>(L"wide"), L"wide|wide|wide"},
      {L"%1!c!%1!c!", L'Z', L"ZZ"},
      {L"100%% %1!d!%n%t.%0 never", 1, L"100% 1\r\n\t."},
      {L"%1!f! and %1!*d!", 1, L"%1!f! and %1!*d!"},  // an array cannot carry these
  };
  for (const Case& c : cases) {
    wchar_t buffer[128];
    const DWORD_PTR args[] = {c.arg};
    FormatArray(FORMAT_MESSAGE_FROM_STRING, c.format, 0, buffer, 128, args);
    EXPECT_STREQ(buffer, c.expected) << c.format;
  }
  wchar_t buffer[64];
  const DWORD_PTR two[] = {reinterpret_cast<DWORD_PTR>(L"%2 stays text"), 9};
  FormatArray(FORMAT_MESSAGE_FROM_STRING, L"%1 / %2!d!", 0, buffer, 64, two);
  EXPECT_STREQ(buffer, L"%2 stays text / 9");  // insert texts are not formatted again
}

TEST_F(FormatMessage, IgnoreInsertsAndMissingArguments) {
  wchar_t buffer[256];
  // FORMAT_MESSAGE_IGNORE_INSERTS returns the message with every insert marker exactly as written.
  FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, module_.Get(), 0x80000026, 0, buffer,
                 256, nullptr);
  EXPECT_STREQ(buffer, L"R[%1!d!] SYNTAX ERROR String: %2  word: %3");
  // Without that flag a null argument pointer is still accepted and %1 stays as written, with the
  // CR LF from the table's escape kept.
  FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE, module_.Get(), 0x40000135, 0, buffer, 256, nullptr);
  EXPECT_STREQ(buffer, L"Released the IP (%1) from the deny list\r\n");
}

TEST_F(FormatMessage, BufferRules) {
  const std::wstring expected = L"Released the IP (10.0.0.1) from the deny list\r\n";
  // length excludes the terminator, while the size argument must count it.
  const DWORD length = static_cast<DWORD>(expected.size());
  wchar_t buffer[128];
  SetLastError(0);
  // A size equal to the text length leaves no room for the terminator, so the call returns 0 with
  // ERROR_INSUFFICIENT_BUFFER. One more fits, and the call returns length.
  EXPECT_EQ(FormatV(FORMAT_MESSAGE_FROM_HMODULE, module_.Get(), 0x40000135, buffer, length, L"10.0.0.1"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(FormatV(FORMAT_MESSAGE_FROM_HMODULE, module_.Get(), 0x40000135, buffer, length + 1, L"10.0.0.1"), length);
  EXPECT_EQ(std::wstring(buffer), expected);

  wchar_t* allocated = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer that
  // receives a new buffer, and a size of 0 asks for no minimum. The caller frees it with
  // LocalFree, which returns null on success.
  EXPECT_EQ(FormatV(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER, module_.Get(), 0x40000135,
                    reinterpret_cast<LPWSTR>(&allocated), 0, L"10.0.0.1"),
            length);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::wstring(allocated), expected);
  EXPECT_EQ(LocalFree(allocated), nullptr);

  SetLastError(0);
  // Without that flag a null buffer is rejected with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(FormatV(FORMAT_MESSAGE_FROM_HMODULE, module_.Get(), 0x40000135, nullptr, 100, L"x"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FormatMessage, MissingMessagesAndSystemTexts) {
  struct Case {
    DWORD flags;
    LPCVOID source;
    DWORD id;
    const wchar_t* expected;  // null: the call fails
    DWORD error;
  };
  int bogus = 0;
  // An id missing from the bundle gives ERROR_MR_MID_NOT_FOUND, as does a null module, and a
  // pointer that is no opened bundle gives ERROR_INVALID_HANDLE. With FORMAT_MESSAGE_FROM_SYSTEM
  // an HRESULT such as E_ACCESSDENIED gets the text of its error number. With both source flags,
  // an id the bundle lacks falls back to the system text. A null string source, or no source flag
  // at all, is ERROR_INVALID_PARAMETER.
  const Case cases[] = {
      {FORMAT_MESSAGE_FROM_HMODULE, module_.Get(), 0x40000999, nullptr, ERROR_MR_MID_NOT_FOUND},
      {FORMAT_MESSAGE_FROM_HMODULE, nullptr, 2, nullptr, ERROR_MR_MID_NOT_FOUND},  // the program itself
      {FORMAT_MESSAGE_FROM_HMODULE, &bogus, 2, nullptr, ERROR_INVALID_HANDLE},
      {FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n", 0},
      {FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(E_ACCESSDENIED), L"Access is denied.\r\n", 0},
      {FORMAT_MESSAGE_FROM_SYSTEM, nullptr, static_cast<DWORD>(E_FAIL), L"Unspecified error\r\n", 0},
      {FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x12345, nullptr, ERROR_MR_MID_NOT_FOUND},
      {FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM, module_.Get(), ERROR_ACCESS_DENIED,
       L"Access is denied.\r\n", 0},
      {FORMAT_MESSAGE_FROM_STRING, nullptr, 0, nullptr, ERROR_INVALID_PARAMETER},
      {0, nullptr, 2, nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // The buffer starts non-empty, so a success case passes only if the call wrote the expected
    // text; failing cases check only the count and the error.
    wchar_t buffer[256] = L"untouched";
    SetLastError(0);
    // IGNORE_INSERTS is added to every case because the call passes no arguments.
    const DWORD n = FormatMessageW(c.flags | FORMAT_MESSAGE_IGNORE_INSERTS, c.source, c.id,
                                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 256, nullptr);
    if (c.expected == nullptr) {
      EXPECT_EQ(n, 0u) << std::hex << c.id;
      EXPECT_EQ(GetLastError(), c.error) << std::hex << c.id;
    } else {
      EXPECT_STREQ(buffer, c.expected) << std::hex << c.id;
    }
  }
}

// Severity is the id's top two bits: 00 success, 01 information, 10 warning and 11 error. So
// 0x7FFFFFFF is information and 0xBFFFFFFF a warning, whatever the lower bits hold.
TEST(MessageSeverity, FromTheTopBits) {
  struct Case {
    DWORD id;
    amres::MessageSeverity severity;
  };
  const Case cases[] = {
      {0x40000135, amres::MessageSeverity::kInformation}, {0x80000026, amres::MessageSeverity::kWarning},
      {0xC0000269, amres::MessageSeverity::kError},       {0x00000002, amres::MessageSeverity::kSuccess},
      {0x7FFFFFFF, amres::MessageSeverity::kInformation}, {0xBFFFFFFF, amres::MessageSeverity::kWarning},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(amres::SeverityOf(c.id), c.severity) << std::hex << c.id;
    EXPECT_EQ(amres::IsInformation(c.id), c.severity == amres::MessageSeverity::kInformation);
    EXPECT_EQ(amres::IsWarning(c.id), c.severity == amres::MessageSeverity::kWarning);
    EXPECT_EQ(amres::IsError(c.id), c.severity == amres::MessageSeverity::kError);
  }
  // 0xC0070005 gives facility 7, and code 5, the value in its low 16 bits.
  EXPECT_EQ(amres::FacilityOf(0xC0070005), 7);
  EXPECT_EQ(amres::CodeOf(0xC0070005), 5);
  // Bit 29 marks a customer code: 0xE0000001 has it set, while 0xC0000001 has only the two
  // severity bits.
  EXPECT_TRUE(amres::IsCustomerCode(0xE0000001));
  EXPECT_FALSE(amres::IsCustomerCode(0xC0000001));
}

}  // namespace
