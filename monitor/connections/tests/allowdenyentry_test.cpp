// The archived allow/deny entry against bytes written out by hand, both ways, and its expiry text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/harness/RepositoryBundles.h"
#include "monitor/connections/CAllowDenyEntry.h"
#include "platform/afx/CFile.h"
#include "platform/win/Utf8.h"

namespace {

// Each test reads AM_ROOT from the environment and passes the result of std::getenv straight into
// a std::string, so the variable must be set before these tests run. Both round-trip tests use
// this same file name, and each one overwrites whatever the previous test left there.
std::string Path() { return std::string(std::getenv("AM_ROOT")) + "/entry.bin"; }

// Action 2, "10.1", expiry 0x0000000165E6F0A0, "5:3:2024", "Caf\u00e9": each text as the class library
// writes Unicode strings (FF FE FF, a length byte, UTF-16LE units).
const std::vector<uint8_t> kGolden = {
    0x02, 0x00,                                                                    // action
    0xFF, 0xFE, 0xFF, 0x04, '1', 0, '0', 0, '.', 0, '1', 0,                        // first text
    0xA0, 0xF0, 0xE6, 0x65, 0x01, 0x00, 0x00, 0x00,                                // expiry, low word first
    0xFF, 0xFE, 0xFF, 0x08, '5', 0, ':', 0, '3', 0, ':', 0, '2', 0, '0', 0, '2', 0, '4', 0,  // expiry text
    0xFF, 0xFE, 0xFF, 0x04, 'C', 0, 'a', 0, 'f', 0, 0xE9, 0,                       // second text
};

// Serializes an entry set to exactly the values kGolden encodes, then compares every byte of the
// written file with the table. Any extra, missing or reordered byte fails the test, including the
// low-word-first order of the 64-bit expiry.
TEST(CAllowDenyEntry, StoresTheGoldenBytes) {
  UseRepositoryBundles();
  CAllowDenyEntry entry;
  entry.m_nAction = CAllowDenyEntry::ACTION_TARPIT;
  entry.m_strFirst = L"10.1";
  entry.m_expiry = 0x0000000165E6F0A0LL;
  entry.m_strExpiry = L"5:3:2024";
  entry.m_strSecond = L"Caf\u00e9";
  {
    // The CFile and CArchive live in an inner scope: ar.Close() flushes the archive's buffer, and
    // leaving the scope closes the file, both before the ifstream below reads it.
    CFile file(amwin::FromUtf8(Path()).c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    entry.Serialize(ar);
    ar.Close();
  }
  std::ifstream in(Path(), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, kGolden);
}

TEST(CAllowDenyEntry, LoadsTheGoldenBytes) {
  UseRepositoryBundles();
  // The temporary ofstream closes at the end of this statement, so kGolden is fully on disk before
  // CFile opens the same path for loading.
  std::ofstream(Path(), std::ios::binary).write(reinterpret_cast<const char*>(kGolden.data()), kGolden.size());
  CAllowDenyEntry entry;
  CFile file(amwin::FromUtf8(Path()).c_str(), CFile::modeRead);
  CArchive ar(&file, CArchive::load);
  entry.Serialize(ar);
  EXPECT_EQ(entry.m_nAction, CAllowDenyEntry::ACTION_TARPIT);
  EXPECT_EQ(entry.m_strFirst, L"10.1");
  EXPECT_EQ(entry.m_expiry, 0x0000000165E6F0A0LL);
  EXPECT_EQ(entry.m_strExpiry, L"5:3:2024");
  EXPECT_EQ(entry.m_strSecond, L"Caf\u00e9");
}

// A default-constructed entry denies, has expiry 0 and has no first text; its four display words
// must match these English texts exactly.
TEST(CAllowDenyEntry, DefaultsAndDisplayTextsFromTheStringTable) {
  UseRepositoryBundles();
  CAllowDenyEntry entry;
  EXPECT_EQ(entry.m_nAction, CAllowDenyEntry::ACTION_DENY);
  EXPECT_EQ(entry.m_expiry, 0);
  EXPECT_TRUE(entry.m_strFirst.IsEmpty());
  EXPECT_EQ(entry.m_strAllow, L"Allow");
  EXPECT_EQ(entry.m_strDeny, L"Deny");
  EXPECT_EQ(entry.m_strTarpit, L"Tarpit");
  EXPECT_EQ(entry.m_strNeverExpire, L"Never Expire");
}

TEST(CAllowDenyEntry, ExpiryTextIsDayMonthYearOrMinusOnes) {
  UseRepositoryBundles();
  // A fixed zone makes mktime independent of the machine. At UTC+13, 00:30 local time on 5 March
  // is 11:30 UTC on 4 March, so the expected "5:3:2024" shows that the text is built from local
  // time, not UTC.
  setenv("TZ", "Pacific/Tongatapu", 1);
  tzset();
  struct tm day {};
  day.tm_year = 2024 - 1900;
  day.tm_mon = 2;
  day.tm_mday = 5;
  day.tm_hour = 0;
  day.tm_min = 30;
  // -1 lets mktime decide itself whether daylight time applies to this date.
  day.tm_isdst = -1;
  const int64_t fifthOfMarch = mktime(&day);
  CAllowDenyEntry entry;
  entry.SetExpiryText(fifthOfMarch, false);
  EXPECT_EQ(entry.m_strExpiry, L"5:3:2024");
  // With the flag true, the same time gives "-1:-1:-1"; INT64_MAX with the flag false gives that
  // same text.
  entry.SetExpiryText(fifthOfMarch, true);
  EXPECT_EQ(entry.m_strExpiry, L"-1:-1:-1");
  entry.SetExpiryText(INT64_MAX, false);
  EXPECT_EQ(entry.m_strExpiry, L"-1:-1:-1");
}

}  // namespace
