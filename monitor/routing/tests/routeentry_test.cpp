// The archived route record against bytes written out by hand, both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "monitor/routing/CRouteEntry.h"
#include "platform/afx/CFile.h"
#include "platform/win/Utf8.h"

namespace {

// Creates the AM_ROOT directory on every call and returns the path of the file route.bin in it,
// for both writing and reading.
std::string Path() {
  std::filesystem::create_directories(std::getenv("AM_ROOT"));
  return std::string(std::getenv("AM_ROOT")) + "/route.bin";
}

// Port 587, "ex.test", "mx.ex.test", preference 10, ignore 1, TLS 1, option 2, SMTPS 465, "u;1", "p\u00e9".
const std::vector<uint8_t> kGolden = {
    0x4B, 0x02,                                                                            // port (16 bits)
    0xFF, 0xFE, 0xFF, 0x07, 'e', 0, 'x', 0, '.', 0, 't', 0, 'e', 0, 's', 0, 't', 0,        // domain
    0xFF, 0xFE, 0xFF, 0x0A, 'm', 0, 'x', 0, '.', 0, 'e', 0, 'x', 0, '.', 0, 't', 0, 'e', 0, 's', 0, 't', 0,
    0x0A, 0, 0, 0,                                                                         // preference
    0x01, 0, 0, 0,                                                                         // ignore subdomains
    0x01, 0, 0, 0,                                                                         // TLS
    0x02, 0, 0, 0,                                                                         // TLS option
    0xD1, 0x01, 0, 0,                                                                      // SMTPS port
    0xFF, 0xFE, 0xFF, 0x03, 'u', 0, ';', 0, '1', 0,                                        // user name
    0xFF, 0xFE, 0xFF, 0x02, 'p', 0, 0xE9, 0,                                               // password
};

// Stores an entry with every field set away from its default and compares the file byte for byte
// with kGolden. It then loads the file into a fresh entry and checks each field.
TEST(CRouteEntry, StoresAndLoadsTheGoldenBytes) {
  CRouteEntry entry;
  entry.m_nPort = 587;
  entry.m_strDomain = L"ex.test";
  entry.m_strHostName = L"mx.ex.test";
  entry.m_nPreference = 10;
  entry.m_bIgnoreSubdomains = 1;
  entry.m_bTLSEnabled = 1;
  entry.m_nTLSOption = 2;
  entry.m_nSMTPSPort = 465;
  entry.m_strUserName = L"u;1";
  entry.m_strPassword = L"p\u00e9";
  {
    CFile file(amwin::FromUtf8(Path()).c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    entry.Serialize(ar);
    // Close flushes the archive's buffer into the file. Without it the file could be shorter than
    // kGolden.
    ar.Close();
  }
  std::ifstream in(Path(), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, kGolden);

  CRouteEntry back;
  {
    CFile file(amwin::FromUtf8(Path()).c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    back.Serialize(ar);
  }
  EXPECT_EQ(back.m_nPort, 587);
  EXPECT_EQ(back.m_strDomain, L"ex.test");
  EXPECT_EQ(back.m_strHostName, L"mx.ex.test");
  EXPECT_EQ(back.m_nPreference, 10);
  EXPECT_EQ(back.m_bIgnoreSubdomains, 1);
  EXPECT_EQ(back.m_bTLSEnabled, 1);
  EXPECT_EQ(back.m_nTLSOption, 2);
  EXPECT_EQ(back.m_nSMTPSPort, 465);
  EXPECT_EQ(back.m_strUserName, L"u;1");
  EXPECT_EQ(back.m_strPassword, L"p\u00e9");
}

// Checks the values a new entry starts with. It also checks that the class can be created through
// its runtime class, which loading by class name relies on.
TEST(CRouteEntry, Defaults) {
  CRouteEntry entry;
  EXPECT_EQ(entry.m_nPort, 25);
  EXPECT_EQ(entry.m_nPreference, 5);
  EXPECT_EQ(entry.m_bTLSEnabled, 0);
  EXPECT_EQ(entry.m_nTLSOption, 1);
  EXPECT_EQ(entry.m_nSMTPSPort, 465);
  EXPECT_EQ(entry.m_bIgnoreSubdomains, 0);
  // The object that CreateObject makes is owned by the test and is deleted below.
  CObject* made = RUNTIME_CLASS(CRouteEntry)->CreateObject();
  EXPECT_NE(dynamic_cast<CRouteEntry*>(made), nullptr) << "creatable by class name";
  delete made;
}

}  // namespace
