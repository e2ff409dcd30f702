// The installer's log: line layout, UTF-16LE bytes without a mark, appending across opens.
#include <gtest/gtest.h>

#include <string>

#include "Tools/hotfix_setup/HotfixLog.h"
#include "Tools/hotfix_setup/tests/HotfixTestSupport.h"
#include "tests/harness/TempFolder.h"

namespace {

TEST(HotfixLog, LinesAreGoldenUtf16LeBytes) {
  harness::TempFolder dir("hotfixlog");
  {
    HotfixLog log(dir.Path());
    ASSERT_TRUE(log.IsOpen());
    log.Write(L"A", L"\u00e9", nullptr, 5);
    log.Write(L"\U0001D11E");
  }
  static const char kBytes[] =
      "A\0 \0:\0 \0\xE9\0.\0 \0C\0o\0d\0e\0:\0" "5\0\r\0\n\0"
      "\x34\xD8\x1E\xDD\r\0\n\0";
  const std::string expected(kBytes, sizeof kBytes - 1);
  EXPECT_EQ(harness::ReadTextFile(dir.Path() + "/Hotfix.log"), expected);
}

TEST(HotfixLog, LayoutOfEveryArgumentMixReadsBackWithIconv) {
  harness::TempFolder dir("hotfixlog");
  {
    HotfixLog log(dir.Path());
    log.Write(L"Start Update..");
    log.Write(L"CopyDirectory succeed.", L"/opt/amgate/web", L"/opt/backup/web");
    log.Write(L"Failed to CreateDirectory.", nullptr, nullptr, 5);
    log.Write(L"Run command", L"amsc stop ORDARCV", nullptr, 0);
    log.Write(L"Run command", L"false", nullptr, 1);
  }
  {
    HotfixLog again(dir.Path());  // a second run appends
    again.Write(L"Install complete.");
  }
  EXPECT_EQ(hotfixtest::ReadLogAsUtf8(dir.Path()),
            "Start Update..\r\n"
            "CopyDirectory succeed. : /opt/amgate/web : /opt/backup/web\r\n"
            "Failed to CreateDirectory.. Code:5\r\n"
            "Run command : amsc stop ORDARCV\r\n"
            "Run command : false. Code:1\r\n"
            "Install complete.\r\n");
}

TEST(HotfixLog, UnopenableLogWritesNothing) {
  HotfixLog log("/nonexistent/folder");
  EXPECT_FALSE(log.IsOpen());
  log.Write(L"ignored", L"x", L"y", 3);  // must not crash
}

}  // namespace
