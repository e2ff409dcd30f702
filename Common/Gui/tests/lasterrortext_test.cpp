// The last error's system text: the system's sentence for a known code, nothing for 0 or an unknown one.
#include <gtest/gtest.h>

#include "Common/Gui/LastErrorText.h"
#include "platform/win/WinError.h"

TEST(LastErrorText, TheSystemsTextForTheThreadsLastError) {
  struct Case {
    DWORD code;
    const wchar_t* text;
  };
  const Case cases[] = {
      {ERROR_ACCESS_DENIED, L"Access is denied.\r\n"},
      {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified.\r\n"},
      {0, L""},
      {0x2345678, L""},
  };
  for (const Case& c : cases) {
    SetLastError(c.code);
    EXPECT_EQ(GetLastErrorText(), CString(c.text)) << c.code;
  }
}
