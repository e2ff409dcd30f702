// The shipped default configuration loads through the file form and gives a working receive service:
// SMTP on 2525, implicit TLS on 4650, the protected domain example.test, the receive and pick-up folders
// under the installation root, no directory lookups, no dashboard broker, and the service log switched on
// for the warnings an administrator must see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "family/propstore/DataManager.h"
#include "family/sysconfig/DashBoardConfig.h"
#include "family/sysconfig/ReceiveServiceConfig.h"
#include "family/sysconfig/SendServiceConfig.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"

namespace {

TEST(DefaultConfigTest, ShippedConfigurationGivesAWorkingReceiveService) {
  const char* sourceDir = std::getenv("AM_SOURCE_DIR");
  ASSERT_NE(sourceDir, nullptr) << "AM_SOURCE_DIR not set";
  const std::wstring path = amwin::FromUtf8(std::string(sourceDir) + "/resources/config/default-config.txt");
  DataManager manager(false);
  ASSERT_NE(manager.LoadConfigData(path.c_str(), L"[ConfigData]", L"[ConfigDataMap]", 270), 0)
      << amwin::ToUtf8(manager.GetLastErrorText().GetStdString());

  ReceiveServiceConfig receive;
  receive.readConfigData(&manager);
  const std::wstring root = amwin::FromUtf8(amwin::InstallRoot());
  EXPECT_EQ(receive.getSMTPPort(), 2525u);
  EXPECT_TRUE(receive.isSMTPSEnabled());
  EXPECT_EQ(receive.getSMTPSPort(), 4650u);
  EXPECT_TRUE(receive.isTLSEnabled());
  ASSERT_EQ(receive.getProtectedDomains().size(), 1u);
  EXPECT_EQ(receive.getProtectedDomains()[0].getDomain(), L"example.test");
  EXPECT_EQ(receive.getProtectedDomains()[0].getAdminEmail(), L"postmaster@example.test");
  EXPECT_TRUE(receive.getMailRelays().empty());
  EXPECT_EQ(receive.getRecievedPath(), root + L"/queue/received/");
  EXPECT_FALSE(receive.isDHADetectionEnabled());
  EXPECT_TRUE(receive.getThresholdAlertParams().isEnabled());

  SendServiceConfig send;
  send.readConfigData(&manager);
  EXPECT_EQ(send.getProcessedPath(), root + L"/queue/processed/");
  EXPECT_TRUE(send.isMXLookupEnabled());

  DashBoardConfig dashboard;
  dashboard.readConfigData(&manager);
  EXPECT_TRUE(dashboard.getBrokers().empty());

  // The receive service's first log object takes the warning category (8) of its records, among them the
  // refusal of AUTH to an address that guessed too often (categories 0xC).
  IDataStore* log = nullptr;
  ASSERT_TRUE(manager.GetDataStore(L"ReceiveLogObject1", log));
  ASSERT_NE(log, nullptr);
  auto readInt = [log](LPCWSTR key) {
    IDataStoreData* value = nullptr;
    int result = -1;
    POSITION pos = nullptr;
    if (!log->GetData(key, value) || value == nullptr || value->GetInt(pos, result) <= 0) return -1;
    return result;
  };
  EXPECT_EQ(readInt(L"Enable"), 1);
  EXPECT_NE(readInt(L"LogMask") & 0x8, 0);
}

}  // namespace
